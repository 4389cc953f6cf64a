// The snapshot list's row icons: SVG files recoloured with interface colours, drawn once into
// 24 by 24 images.
#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/jsvg_juce.h"
#include "kiv/symbol.h"
#include "snapshotlist/snapshotlistview.h"

namespace kiv::controls::snapshotlist {
namespace {

// How one icon is made: black and white name the interface colours that replace those two colours
// in the file, and divisor sets how much smaller than the image the drawing is.
struct IconSpec {
    const char* file;
    const char* black;
    const char* white;
    double divisor;
};

// SnapshotIcons::load stores the images in this order and the list model picks them by enumerator,
// so entries and enumerators have to stay in step.
constexpr IconSpec kIcons[SnapshotIcons::count] = {
    {"cp_triangle_fill.svg", "kivwindow_posttext", "kivwindow_posttext", 2.25},
    {"cp_triangle_fill.svg", "toolbar_disabled_inactive", "toolbar_disabled_inactive", 2.25},
    {"cp_triangle_fill.svg", "toolbar_enabled_modified", "toolbar_enabled_modified", 2.25},
    {"filledcircle.svg", "kivwindow_posttext", "refbar_stripe2", 3.0},
    {"filledcircle.svg", "kivwindow_posttext", "inspector_background", 3.0},
    {"circle.svg", "kivwindow_posttext", "refbar_stripe2", 3.0},
    {"circle.svg", "kivwindow_posttext", "inspector_background", 3.0},
};

constexpr int kImageSize = 24;

t_jrgba theme_rgba(const char* name)
{
    // Opaque black is what remains if the lookup writes nothing.
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return c;
}

juce::Colour to_colour(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

juce::Image make_icon(const IconSpec& spec)
{
    t_jsvg* source = nullptr;
    jsvg_load_cached(gensym(spec.file), &source);
    if (!source)
        return {};
    t_jsvg_remap* remap = jsvg_remap_create(source);
    if (!remap)
        return {};
    t_jrgba black{0, 0, 0, 1}, white{1, 1, 1, 1};
    t_jrgba first = theme_rgba(spec.black), second = theme_rgba(spec.white);
    jsvg_remap_addcolor(remap, &black, &first);
    jsvg_remap_addcolor(remap, &white, &second);
    t_jsvg* coloured = nullptr;
    jsvg_remap_perform(remap, &coloured);
    jsvg_remap_destroy(remap);
    const std::shared_ptr<juce::Drawable> drawable = jsvg_get_drawable(coloured);
    juce::Image image(juce::Image::ARGB, kImageSize, kImageSize, true);
    if (drawable) {
        // A divisor of 2.25 gives a size of 10 (24 / 2.25 = 10.67, rounded down), drawn at x = 7
        // and y = 3. A divisor of 3 gives 8, drawn at x = 8 and y = 4. The drawing is centred
        // across and sits four pixels above the middle.
        const int size = static_cast<int>(std::floor(kImageSize / spec.divisor));
        const int x = static_cast<int>(std::floor(kImageSize / 2.0 - size / 2.0));
        juce::Graphics g(image);
        g.setColour(to_colour(first));
        drawable->drawWithin(g, juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(x - 4),
                                                       static_cast<float>(size), static_cast<float>(size)),
                             juce::RectanglePlacement::centred, 1.0f);
    }
    jsvg_destroy(coloured);
    // A failed icon comes back as an invalid image rather than an empty transparent one, so that
    // the list model can test isValid and fall back.
    return drawable ? image : juce::Image();
}

}  // namespace

SnapshotIcons SnapshotIcons::load()
{
    // The colours are looked up now and drawn into the images, so a later change of the interface
    // colours shows only in a newly loaded set.
    SnapshotIcons icons;
    for (int i = 0; i < count; ++i)
        icons.images[static_cast<std::size_t>(i)] = make_icon(kIcons[i]);
    return icons;
}

juce::Colour theme_colour(const char* name)
{
    return to_colour(theme_rgba(name));
}

}  // namespace kiv::controls::snapshotlist
