// The plugin: the vlmdemux element and the video/x-vlm typefinder.
#include <gst/gst.h>

#include "gst/gstvlmdemux.h"

// Registers the element, then the typefinder, when GStreamer loads the plugin; if the first
// registration fails, the second is not tried and loading fails.
#define PACKAGE "velmora"

namespace {

gboolean PluginInit(GstPlugin* plugin) {
  return gst_element_register(plugin, "vlmdemux", GST_RANK_PRIMARY, GST_TYPE_VLM_DEMUX) &&
         gst_vlm_type_find_register(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velmora,
                  "Velmora: .vlm clips (palette video, G.726 and IMA ADPCM sound)", PluginInit,
                  "1.0", GST_LICENSE_UNKNOWN, "Velmora", "https://velmora.invalid/")
