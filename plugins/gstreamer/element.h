// The element korvex: a video filter that sharpens each frame in place, in
// the format it arrives in, through the shared core (in_place/).
#pragma once

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_KORVEX (gst_korvex_get_type())
G_DECLARE_FINAL_TYPE(GstKorvex, gst_korvex, GST, KORVEX, GstVideoFilter)

G_END_DECLS
