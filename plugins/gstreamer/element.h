// The element korvex: a video filter that sharpens each frame in place, in
// the format it arrives in, through the shared core (in_place/).
#pragma once

#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define KORVEX_TYPE_ELEMENT (korvex_element_get_type())
G_DECLARE_FINAL_TYPE(KorvexElement, korvex_element, KORVEX, ELEMENT, GstVideoFilter)

G_END_DECLS
