// The sixteen-colour box palette of the older file format, and the palette service's colours.
#include "kiv/jconvert.h"
#include "kiv/jpatcher_hooks.h"

namespace {

// Turns colour indexes into t_jrgba values and back. The table serves
// set_jrgba_from_boxcolor_index; the other two functions ask the hooks, which work in 16-bit
// channels, so values are scaled between 0..65535 and 0..1.
struct Rgb8 {
    unsigned char red, green, blue;
};

// Colours 1 to 16.
constexpr Rgb8 kPalette[16] = {
    {255, 255, 255}, {204, 156, 97},  {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
    {40, 204, 140},  {74, 156, 97},   {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174},  {255, 138, 215},
};

unsigned short to16(double channel)
{
    // The 0.5 rounds to nearest, and the limits are tested before the cast: 0.5 gives 32768, 1.2
    // gives 65535.
    const double scaled = channel * 65535.0 + 0.5;
    return scaled <= 0 ? 0 : scaled >= 65535 ? 65535 : static_cast<unsigned short>(scaled);
}

}  // namespace

extern "C" {

void set_jrgba_from_boxcolor_index(t_atom_long index, t_jrgba* c)
{
    if (!c)
        return;
    // An index outside 1 to 16 takes the first entry, so 0 and 17 both give white.
    const Rgb8& e = kPalette[(index >= 1 && index <= 16) ? index - 1 : 0];
    *c = t_jrgba{e.red / 255.0, e.green / 255.0, e.blue / 255.0, 1.0};
}

void set_jrgba_from_palette_index(t_atom_long index, t_jrgba* c)
{
    if (!c)
        return;
    // Stays opaque black when no hook is installed.
    unsigned short rgb[3] = {0, 0, 0};
    if (auto get = jpatcher_hooks()->palette_getcolor)
        get(index, rgb, rgb + 1, rgb + 2);
    *c = t_jrgba{rgb[0] / 65535.0, rgb[1] / 65535.0, rgb[2] / 65535.0, 1.0};
}

t_atom_long get_boxcolor_index_from_jrgba(const t_jrgba* c)
{
    auto lookup = jpatcher_hooks()->boxcolor_rgb2index;
    if (!c || !lookup)
        return 0;
    return lookup(to16(c->red), to16(c->green), to16(c->blue));
}

}
