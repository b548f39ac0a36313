#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

// vlmdemux: a .vlm file in (pull mode from a seekable source, push mode from a stream), raw
// pictures (RGB, or 8-bit indices with their palette where downstream takes them) and S16 mono
// sound out, decoded by the decoding core exactly as `vlm decode` decodes them.
#define GST_TYPE_VLM_DEMUX (gst_vlm_demux_get_type())
G_DECLARE_FINAL_TYPE(GstVlmDemux, gst_vlm_demux, GST, VLM_DEMUX, GstElement)

// The typefinder for video/x-vlm: a first chunk that is a file header of this format.
gboolean gst_vlm_type_find_register(GstPlugin* plugin);

G_END_DECLS
