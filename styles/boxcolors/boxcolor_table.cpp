// The sixteen box colours and the fixed palette: lookups by index and by colour, and the
// application object's messages that change and read the box colours.
#include <algorithm>
#include <array>

#include "kiv/jboxcolor.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::styles {
namespace {

// boxcolor_init reads this file and boxcolor_saveprefs writes it, so both must use the same name.
constexpr const char* kFileName = "kivboxcolors.txt";

// The position is the box colour index, and channels have 16 bits. Reordering entries would change
// the colour of everything that stores an index.
constexpr std::array<t_rgbcolor, BOXCOLOR_COUNT> kFactoryBoxColors{{
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
}};

// Indexed separately from the box colours: palette index 1 is black, box colour 1 is not. Nothing
// here changes it at run time.
constexpr std::array<t_rgbcolor, PALETTE_COUNT> kPalette{{
    {0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000}, {0xCE00, 0x9C00, 0x6300}, {0xFFFF, 0x6666, 0x3333},
    {0x2900, 0xCC00, 0x8D00}, {0x0000, 0xBBBB, 0x0000}, {0x3100, 0x9C00, 0x6300}, {0x3333, 0x6666, 0x6666},
    {0x9999, 0xFFFF, 0xFFFF}, {0x0000, 0x9999, 0xFFFF}, {0x0000, 0x0000, 0xDDDD}, {0x3333, 0x0000, 0x9999},
    {0xC300, 0xB600, 0xD100}, {0x9999, 0x9999, 0xFFFF}, {0x6666, 0x6666, 0xCCCC}, {0x3333, 0x3333, 0x6666},
    {0xFFFF, 0x5D00, 0xD700}, {0x9999, 0x0000, 0x6666}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0xFFFF, 0xCCCC},
    {0xEEEE, 0xEEEE, 0xEEEE}, {0xDDDD, 0xDDDD, 0xDDDD}, {0xCCCC, 0xCCCC, 0xCCCC}, {0xBBBB, 0xBBBB, 0xBBBB},
    {0xAAAA, 0xAAAA, 0xAAAA}, {0x8888, 0x8888, 0x8888}, {0x7777, 0x7777, 0x7777}, {0x5555, 0x5555, 0x5555},
    {0x4444, 0x4444, 0x4444}, {0x2222, 0x2222, 0x2222}, {0x1111, 0x1111, 0x1111}, {0xFFFF, 0xBE00, 0x9D00},
    {0xFFFF, 0xE500, 0x1800}, {0xDDDD, 0x0000, 0x0000}, {0xFFFF, 0x9999, 0x9999}, {0x9C00, 0xB500, 0xFFFF},
    {0xFFFF, 0x8B00, 0xD700}, {0x6300, 0x9C00, 0x9C00}, {0xCE00, 0x8E00, 0x8E00}, {0x7000, 0x1C69, 0x4D6B},
    {0x8000, 0x3F6E, 0x394F}, {0x7657, 0x8DDD, 0x6C79}, {0x534F, 0x5900, 0x2AB8}, {0x5586, 0x8653, 0x9000},
    {0xD000, 0x8F22, 0x26B0}, {0x8E00, 0x6DBF, 0xCDDD}, {0xBDDD, 0xA37C, 0xB0C9}, {0x5EB3, 0xCDDD, 0xCDDD},
}};

// Main thread only.
std::array<t_rgbcolor, BOXCOLOR_COUNT> g_boxcolors = kFactoryBoxColors;

// Index 0 is readable but never changed, so it keeps its factory colour.
bool changeable(t_atom_long index)
{
    return index >= 1 && index < BOXCOLOR_COUNT;
}

// 0x9C28 gives 0x9C, which is 156; the low byte is dropped.
long high_byte(unsigned short channel)
{
    return channel >> 8;
}

// An 8-bit channel of a message as the 16-bit channel it stands for.
unsigned short from_byte(const atom* a)
{
    // 156 becomes 0x9C00 and 300 is clamped to 255, giving 0xFF00 rather than 0xFFFF. high_byte
    // returns the same byte again, so a channel in bytes survives saving and reading, but the low
    // byte of a factory colour does not.
    return static_cast<unsigned short>(std::clamp<t_atom_long>(atom_getlong(a), 0, 255) * 256);
}

// On a bad index or any null pointer it returns -1 before writing, so the outputs are either all
// set or all untouched.
t_kiv_err hook_palette_getcolor(t_atom_long index, unsigned short* red, unsigned short* green, unsigned short* blue)
{
    if (index < 0 || index >= PALETTE_COUNT || !red || !green || !blue)
        return -1;
    const t_rgbcolor& c = kPalette[static_cast<size_t>(index)];
    *red = c.red;
    *green = c.green;
    *blue = c.blue;
    return 0;
}

// The hook passes three channels, the public lookup takes a struct; this only packs them.
t_atom_long hook_rgb2index(unsigned short red, unsigned short green, unsigned short blue)
{
    const t_rgbcolor c{red, green, blue};
    return boxcolor_rgb2index(&c);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void boxcolor_init(void)
{
    // The reset must come before the file is read, or it would wipe out the colours just loaded.
    g_boxcolors = kFactoryBoxColors;
    // Starts from a copy of the current hooks, so setting these two leaves the others as they
    // were.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.palette_getcolor = &hook_palette_getcolor;
    hooks.boxcolor_rgb2index = &hook_rgb2index;
    jpatcher_sethooks(&hooks);
    // A missing file leaves the factory colours.
    textpreferences_read(kFileName, 0, 0);
}

void boxcolor_setcolor(t_atom_long index, const t_rgbcolor* rgb, t_atom_long save)
{
    if (!changeable(index) || !rgb)
        return;
    g_boxcolors[static_cast<size_t>(index)] = *rgb;
    if (save)
        boxcolor_saveprefs();
}

void boxcolor_saveprefs(void)
{
    short settings = 0;
    // Without a settings folder nothing is written, and the caller is not told.
    if (preferences_path(nullptr, 1, &settings) != 0 || !settings)
        return;
    binbuf* b = textpreferences_open();
    if (!b)
        return;
    symbol* selector = gensym("boxcolor");
    // Writes the whole table, including index 0, which boxcolor_message ignores as unchangeable.
    for (long i = 0; i < BOXCOLOR_COUNT; ++i) {
        const t_rgbcolor& c = g_boxcolors[static_cast<size_t>(i)];
        // After the selector come the arguments in the order boxcolor_message takes them: index,
        // red, green, blue, save. The final 0 is the save flag, so replaying a line changes a
        // colour without writing the file again.
        textpreferences_add(b, "slllll", selector, i, high_byte(c.red), high_byte(c.green), high_byte(c.blue), 0L);
    }
    textpreferences_close(b, kFileName, settings);
}

void palette_getcolor(void*, t_atom_long index, t_rgbcolor* rgb)
{
    // An index out of range leaves the caller's colour as it was.
    if (rgb)
        hook_palette_getcolor(index, &rgb->red, &rgb->green, &rgb->blue);
}

void box_getcolor(void*, t_atom_long index, t_rgbcolor* rgb)
{
    bug("box_getcolor: we need a simple way to do this.");
    if (rgb && index >= 0 && index < BOXCOLOR_COUNT)
        *rgb = g_boxcolors[static_cast<size_t>(index)];
}

// Compares all 16 bits of each channel, so 0x9C00 does not match 0x9C28. The lowest index wins
// when two box colours are equal, and -1 means no match.
t_atom_long boxcolor_rgb2index(const t_rgbcolor* rgb)
{
    if (!rgb)
        return -1;
    for (t_atom_long i = 0; i < BOXCOLOR_COUNT; ++i) {
        const t_rgbcolor& c = g_boxcolors[static_cast<size_t>(i)];
        if (c.red == rgb->red && c.green == rgb->green && c.blue == rgb->blue)
            return i;
    }
    return -1;
}

void boxcolor_message(t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    const t_atom_long index = atom_getlong(av);
    if (!changeable(index))
        return;
    t_rgbcolor c{0, 0, 0};
    unsigned short* channels[3] = {&c.red, &c.green, &c.blue};
    // `ac` counts the index too. With three atoms, red and green are set and blue stays 0.
    for (t_atom_long i = 0; i < 3; ++i)
        if (i + 1 < ac)
            *channels[i] = from_byte(av + i + 1);
    // The save flag is the fifth atom; without it the change lasts only until the table is next
    // reset.
    const t_atom_long save = ac > 4 ? atom_getlong(av + 4) : 0;
    boxcolor_setcolor(index, &c, save != 0);
}

// Gives channels as bytes from 0 to 255, unlike box_getcolor, which copies the 16-bit values. On
// failure `out` is not written.
t_kiv_err boxcolor_getbytes(t_atom_long index, t_atom_long out[3])
{
    if (!out || index < 0 || index >= BOXCOLOR_COUNT)
        return -1;
    const t_rgbcolor& c = g_boxcolors[static_cast<size_t>(index)];
    out[0] = high_byte(c.red);
    out[1] = high_byte(c.green);
    out[2] = high_byte(c.blue);
    return 0;
}

}  // extern "C"
