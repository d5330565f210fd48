// libgstkorvex.so, the GStreamer plug-in korvex: one element, also korvex.
#include <gst/gst.h>

#include "plugins/gstreamer/element.h"

static gboolean korvex_plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "korvex", GST_RANK_NONE, GST_TYPE_KORVEX);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, korvex,
                  "Sharpening by unsharp masking of the video's own luma", korvex_plugin_init, KORVEX_VERSION,
                  "MIT/X11", PACKAGE, "korvex")
