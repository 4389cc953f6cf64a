// Colour arithmetic on 8-bit colours through the toolkit's colour operations.
#include <juce_graphics/juce_graphics.h>

#include "kiv/jrgba.h"
#include "kiv/jrgba_juce.h"

namespace {

using kiv::graphics::from_juce_colour;
using kiv::graphics::to_juce_colour;

// The text of the last jgraphics_jrgba_tohexstring call on this thread.
thread_local char t_hexbuffer[16];

// NaN fails both comparisons and comes back as NaN, while jrgba_channel_to_byte turns it into 0.
double clip(double c)
{
    return c < 0 ? 0.0 : (c > 1 ? 1.0 : c);
}

// The toolkit's darker/brighter take amounts from 0 up (below that their bytes wrap); NaN is 0.
float toolkit_amount(double amount)
{
    // The cap keeps the cast defined: a double beyond float's range, about 3.4e38, has no defined
    // float value.
    return amount > 0 ? static_cast<float>(amount < 1e30 ? amount : 1e30) : 0.0f;
}

}  // namespace

extern "C" {

// The colour makes a round trip through bytes, so even an unchanged channel may shift: 0.5 becomes
// byte 128 and returns as about 0.50196. The result is written last and may be the input itself.
void jgraphics_jrgba_contrasting(t_jrgba* result, const t_jrgba* color, double amount)
{
    if (result && color)
        *result = from_juce_colour(to_juce_colour(*color).contrasting(static_cast<float>(amount)));
}

void jgraphics_jrgba_contrastwith(t_jrgba* result, const t_jrgba* color1, const t_jrgba* color2)
{
    if (result && color1 && color2)
        *result = from_juce_colour(juce::Colour::contrasting(to_juce_colour(*color1), to_juce_colour(*color2)));
}

void jgraphics_jrgba_darker(t_jrgba* result, const t_jrgba* color, double amount)
{
    if (result && color)
        *result = from_juce_colour(to_juce_colour(*color).darker(toolkit_amount(amount)));
}

void jgraphics_jrgba_brighter(t_jrgba* result, const t_jrgba* color, double amount)
{
    if (result && color)
        *result = from_juce_colour(to_juce_colour(*color).brighter(toolkit_amount(amount)));
}

void jgraphics_jrgba_overlay(t_jrgba* result, const t_jrgba* bottom, const t_jrgba* top)
{
    if (!result || !bottom || !top)
        return;
    // A fully clear top copies the bottom in its exact doubles, where the toolkit's path would
    // round it to steps of 1/255. The test is for exactly 0: an alpha of 0.001 also becomes byte 0
    // but takes the rounding path.
    if (top->alpha == 0) {
        *result = *bottom;
        return;
    }
    *result = from_juce_colour(to_juce_colour(*bottom).overlaidWith(to_juce_colour(*top)));
}

void jgraphics_jrgba_interpolate(t_jrgba* result, const t_jrgba* color1, const t_jrgba* color2, double proportion)
{
    if (result && color1 && color2)
        *result = from_juce_colour(
            to_juce_colour(*color1).interpolatedWith(to_juce_colour(*color2), static_cast<float>(proportion)));
}

// Each output may be null when the caller doesn't want it; a null colour leaves them all
// untouched.
void jgraphics_jrgba_gethsb(const t_jrgba* color, double* hue, double* saturation, double* brightness)
{
    if (!color)
        return;
    float h = 0, s = 0, b = 0;
    to_juce_colour(*color).getHSB(h, s, b);
    if (hue)
        *hue = h;
    if (saturation)
        *saturation = s;
    if (brightness)
        *brightness = b;
}

void jgraphics_jrgba_fromhsb(t_jrgba* result, double hue, double saturation, double brightness, double alpha)
{
    if (result)
        *result = from_juce_colour(juce::Colour::fromHSV(static_cast<float>(hue), static_cast<float>(saturation),
                                                         static_cast<float>(brightness), static_cast<float>(alpha)));
}

// Changes the colour in place. The sign picks the direction and the size the strength: 0.5 calls
// brighter(0.5), -0.5 calls darker(0.5), and 0 goes through darker, which still rounds the
// channels to bytes.
void jgraphics_jrgba_set_brightness(t_jrgba* color, double amount)
{
    if (!color)
        return;
    const juce::Colour c = to_juce_colour(*color);
    *color = from_juce_colour(amount > 0 ? c.brighter(static_cast<float>(amount))
                                         : c.darker(static_cast<float>(-amount)));
}

// Calls on one thread return the same pointer, so a caller needing two texts must copy the first
// before asking for the second.
const char* jgraphics_jrgba_tohexstring(const t_jrgba* color, t_atom_long includealpha)
{
    // Emptied first, so a null colour gives an empty string and not the previous call's text.
    t_hexbuffer[0] = 0;
    if (color)
        to_juce_colour(*color).toDisplayString(includealpha != 0).copyToUTF8(t_hexbuffer, sizeof t_hexbuffer);
    return t_hexbuffer;
}

void jgraphics_clip_rgba(t_jrgba* color)
{
    if (color)
        *color = t_jrgba{clip(color->red), clip(color->green), clip(color->blue), clip(color->alpha)};
}

}
