// video/x-vlm: the first chunk of a .vlm file is a short-form file header (type 0) of at most
// 2048 bytes whose payload starts with "VLMA", a format version and the reader version needed.
#include <gst/gst.h>

#include "gst/gstvlmdemux.h"

namespace {

constexpr guint kHeaderBytes = 6 + 6;  // chunk header, magic and the two versions
constexpr guint kLargestFirstChunk = 2048;
constexpr guint8 kNewestVersion = 3;

void FindVlm(GstTypeFind* find, gpointer) {
  const guint8* data = gst_type_find_peek(find, 0, kHeaderBytes);
  if (data == nullptr || data[0] != 0) return;
  const guint length = (guint{data[4]} << 8) | data[5];
  if (length < 14 || length > kLargestFirstChunk) return;
  if (data[6] != 'V' || data[7] != 'L' || data[8] != 'M' || data[9] != 'A') return;
  const guint8 version = data[10];
  const guint8 required = data[11];
  if (version == 0) return;
  // A file this player cannot play is still this format: the element says why it refuses it.
  const bool known = version <= kNewestVersion && required <= kNewestVersion;
  GstCaps* caps = gst_caps_new_empty_simple("video/x-vlm");
  gst_type_find_suggest(find, known ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_LIKELY, caps);
  gst_caps_unref(caps);
}

}  // namespace

gboolean gst_vlm_type_find_register(GstPlugin* plugin) {
  GstCaps* caps = gst_caps_new_empty_simple("video/x-vlm");
  const gboolean registered = gst_type_find_register(plugin, "video/x-vlm", GST_RANK_PRIMARY,
                                                     FindVlm, "vlm", caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return registered;
}
