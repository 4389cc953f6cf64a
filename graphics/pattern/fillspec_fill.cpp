// Sources and fills made from a fillspec.
#include <algorithm>
#include <cmath>

#include "common/juce_convert.h"
#include "kiv/jgraphics_juce.h"
#include "pattern/pattern.h"

using namespace kiv::graphics;

namespace {

constexpr double kFillPi = 3.14159265358979323846;

// Moves the gradient's mid colour to the proportion (limited to the gradient).
void place_mid_colour(juce::ColourGradient& gradient, double proportion)
{
    // An even gradient already has its mid colour at 0.5 and needs no extra stop. For black to
    // white with proportion 0.25, mid grey is added at 0.25: the first quarter runs from black to
    // grey and the rest from grey to white. The mid colour is taken before the stop is inserted.
    if (proportion != 0.5)
        gradient.addColour(std::clamp(proportion, 0.0, 1.0), gradient.getColourAtPosition(0.5));
}

}  // namespace

// The points are proportions of the rectangle: x2 = 1 with a width of 200 gives 200. The
// rectangle's x and y are not used, so the caller must have moved the origin to its corner. The
// caller owns the pattern stored in *pattern.
void jgraphics_gradient_with_points(void*, t_jrgba* color1, t_jrgba* color2, t_rect* rect, t_jpattern** pattern,
                                    double x1, double y1, double x2, double y2, double proportion)
{
    t_jpattern* p = jgraphics_pattern_create_linear(x1 * rect->width, y1 * rect->height, x2 * rect->width,
                                                    y2 * rect->height);
    jgraphics_pattern_add_color_stop_rgba(p, 0, color1->red, color1->green, color1->blue, color1->alpha);
    jgraphics_pattern_add_color_stop_rgba(p, 1, color2->red, color2->green, color2->blue, color2->alpha);
    // The cast holds because jgraphics_pattern_create_linear makes a GradientPattern. Adding to
    // its gradient directly leaves kept_fill alone, which is enough here because no fill has been
    // built yet.
    place_mid_colour(static_cast<GradientPattern*>(p)->gradient, proportion);
    *pattern = p;
}

// With a null g no source is set and a gradient is just built and returned. Null comes back for a
// solid fill.
t_jpattern* jgraphics_setfill_fromfillspec(t_jgraphics* g, t_fillspec* spec, t_rect* rect)
{
    if (spec->type == 0) {
        if (g != nullptr)
            jgraphics_set_source_jrgba(g, &spec->color);
        return nullptr;
    }
    t_jrgba end = spec->color2;
    // autogradient is a factor on color1: a red of 0.8 with 0.5 ends at 0.4. The alpha is carried
    // over unscaled.
    if (spec->autogradient != 0)
        end = {spec->color1.red * spec->autogradient, spec->color1.green * spec->autogradient,
               spec->color1.blue * spec->autogradient, spec->color1.alpha};
    double x1 = spec->pt1_x, y1 = spec->pt1_y, x2 = spec->pt2_x, y2 = spec->pt2_y;
    if (!spec->pointsgiven) {
        // The two ends lie opposite each other on the circle inside the unit square. Angle 0 gives
        // (0, 0.5) to (1, 0.5), left to right; angle 90 gives (0.5, 1) to (0.5, 0), which is
        // upwards because y grows downwards.
        const double theta = -std::fmod(spec->angle, 360.0) / 360.0 * 2.0 * kFillPi;
        x1 = 0.5 + 0.5 * std::cos(theta - kFillPi);
        y1 = 0.5 + 0.5 * std::sin(theta - kFillPi);
        x2 = 0.5 + 0.5 * std::cos(theta);
        y2 = 0.5 + 0.5 * std::sin(theta);
    }
    t_jpattern* pattern = nullptr;
    jgraphics_gradient_with_points(nullptr, &spec->color1, &end, rect, &pattern, x1, y1, x2, y2, spec->proportion);
    if (g != nullptr)
        jgraphics_set_source(g, pattern);
    return pattern;
}

void jgraphics_filltype_from_fillspec(const t_fillspec* spec, double x, double y, double width, double height,
                                      juce::FillType& fill)
{
    if (spec->type == 0) {
        fill = juce::FillType(colour_from_jrgba(spec->color));
        return;
    }
    // Here x and y are added to the points, so the fill lies in the coordinates of the rectangle
    // itself and needs no translation by the caller.
    juce::ColourGradient gradient(colour_from_jrgba(spec->color1), static_cast<float>(x + spec->pt1_x * width),
                                  static_cast<float>(y + spec->pt1_y * height), colour_from_jrgba(spec->color2),
                                  static_cast<float>(x + spec->pt2_x * width),
                                  static_cast<float>(y + spec->pt2_y * height), false);
    place_mid_colour(gradient, spec->proportion);
    fill = juce::FillType(gradient);
}
