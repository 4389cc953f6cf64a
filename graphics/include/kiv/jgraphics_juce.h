// The drawing interface's meeting points with JUCE, for the program's own layers (those that
// link JUCE): contexts around a component's Graphics, surfaces over JUCE images, and fills.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"
#include "kiv/jgraphics.h"

// A context that draws through the caller's Graphics (not owned) for one paint call, with the
// transform as base transform; width and height (in base units) size its groups.
t_jgraphics* jgraphics_create_internal(juce::Graphics& graphics, const juce::AffineTransform& transform,
                                       double width, double height);

// A new surface sharing the image's pixels; the surface viewed as its image.
t_jsurface* jgraphics_image_surface_create_from_juce_image(const juce::Image& image);
juce::Image& jgraphics_image_from_surface(t_jsurface* surface);

// A colour as channels from 0 to 1.
t_jrgba jrgba_from_juce_color(juce::Colour colour);

// The fill of a fillspec for the box (x, y, width, height).
void jgraphics_filltype_from_fillspec(const t_fillspec* spec, double x, double y, double width, double height,
                                      juce::FillType& fill);

// The toolkit font a font holds (the default font for null).
juce::Font jfont_get_juce_font(t_jfont* font);

// A path object viewed as the JUCE path it holds.
juce::Path& jgraphics_juce_path_from_path(t_jpath* path);

namespace kiv::graphics {
// Sets up the system's fonts for the toolkit's font list (each font the toolkit makes does so):
// call it before reading that list directly. Thread-safe; later calls do nothing.
void init_system_fonts();
// The face (null for null) with each use of its glyphs under a lock all faces share, so that any
// thread may measure with it while another draws: a face the program makes for a font passes
// through here. A face already guarded is given back as it is.
juce::Typeface::Ptr guarded_typeface(juce::Typeface::Ptr face);
}  // namespace kiv::graphics
