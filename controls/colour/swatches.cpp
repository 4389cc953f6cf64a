// The process-wide palette of 56 colour swatches and its file: read from the preferences
// folder on first use, written back at shutdown only when a swatch changed.
#include <array>

#include "colour/colorpanel_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jrgba.h"
#include "kiv/json.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::controls::colour {
namespace {

// The name used for writing, and the first one tried when reading.
constexpr const char* kFileName = "swatches.kivswatches";
// Read only when the file above can't be. Changes then go into the file with the newer name.
constexpr const char* kOlderFileName = "swatches.kivpref";

constexpr std::array<t_jrgba, SWATCHES_COUNT> kDefaultPalette{{
    {0.0, 0.0, 0.0, 1.0}, {1.0, 1.0, 1.0, 1.0},  // 0, 1
    {0.858824, 0.858824, 0.858824, 1.0}, {0.827451, 0.827451, 0.827451, 1.0},  // 2, 3
    {0.694118, 0.694118, 0.694118, 1.0}, {0.537255, 0.537255, 0.537255, 1.0},  // 4, 5
    {0.360784, 0.360784, 0.360784, 1.0}, {0.258824, 0.258824, 0.258824, 1.0},  // 6, 7
    {0.811765, 0.372549, 0.372549, 1.0}, {0.827451, 0.364706, 0.541176, 1.0},  // 8, 9
    {0.592157, 0.278431, 0.486275, 1.0}, {0.87451, 0.25098, 0.717647, 1.0},  // 10, 11
    {0.929412, 0.360784, 0.866667, 1.0}, {0.756863, 0.329412, 0.843137, 1.0},  // 12, 13
    {0.145098, 0.07451, 0.376471, 1.0}, {0.615686, 0.552941, 0.827451, 1.0},  // 14, 15
    {0.403922, 0.109804, 0.701961, 1.0}, {0.321569, 0.184314, 0.454902, 1.0},  // 16, 17
    {0.082353, 0.25098, 0.431373, 1.0}, {0.082353, 0.431373, 0.411765, 1.0},  // 18, 19
    {0.501961, 0.717647, 0.764706, 1.0}, {0.047059, 0.913725, 0.913725, 1.0},  // 20, 21
    {0.239216, 0.643137, 0.709804, 1.0}, {0.678431, 0.819608, 0.819608, 1.0},  // 22, 23
    {0.533333, 0.74902, 0.533333, 1.0}, {0.545098, 0.85098, 0.592157, 1.0},  // 24, 25
    {0.317647, 0.709804, 0.321569, 1.0}, {0.478431, 0.709804, 0.317647, 1.0},  // 26, 27
    {0.67451, 0.819608, 0.572549, 1.0}, {0.764706, 0.819608, 0.572549, 1.0},  // 28, 29
    {0.835294, 0.858824, 0.541176, 1.0}, {0.917647, 0.937255, 0.670588, 1.0},  // 30, 31
    {0.843137, 0.741176, 0.431373, 1.0}, {0.501961, 0.360784, 0.262745, 1.0},  // 32, 33
    {0.415686, 0.239216, 0.109804, 1.0}, {0.407843, 0.360784, 0.043137, 1.0},  // 34, 35
    {0.470588, 0.113725, 0.545098, 1.0}, {0.392157, 0.278431, 0.376471, 1.0},  // 36, 37
    {0.584314, 0.403922, 0.533333, 1.0}, {0.513726, 0.435294, 0.490196, 1.0},  // 38, 39
    {0.419608, 0.435294, 0.521569, 1.0}, {0.419608, 0.521569, 0.521569, 1.0},  // 40, 41
    {0.372549, 0.439216, 0.352941, 1.0}, {0.141176, 0.25098, 0.109804, 1.0},  // 42, 43
    {0.494118, 0.423529, 0.505882, 1.0}, {0.929412, 0.584314, 1.0, 1.0},  // 44, 45
    {0.352941, 0.337255, 0.521569, 1.0}, {0.945098, 0.913725, 0.407843, 1.0},  // 46, 47
    {1.0, 0.337255, 0.619608, 1.0}, {0.211765, 0.066667, 0.12549, 1.0},  // 48, 49
    {0.192157, 0.282353, 0.098039, 1.0}, {0.211765, 0.133333, 0.066667, 1.0},  // 50, 51
    {0.96, 0.44, 0.48, 1.0}, {0.28, 0.92, 0.64, 1.0},  // 52, 53
    {0.827451, 0.737255, 0.835294, 1.0}, {0.741176, 0.184314, 0.756863, 1.0},  // 54, 55
}};

// The state shared by the functions below. `dirty` means the palette should be written at
// shutdown, and `read` means that loading from the preferences has been tried, whether or not it
// worked.
struct Swatches {
    std::array<t_jrgba, SWATCHES_COUNT> palette = kDefaultPalette;
    char dirty = 0;
    char read = 0;
};

Swatches& swatches()
{
    static Swatches s;
    return s;
}

bool preferences_folder(short* path)
{
    return preferences_path(nullptr, 1, path) == 0;
}

}  // namespace
}  // namespace kiv::controls::colour

extern "C" {

// Overlays the file's colours on the current palette. The failures return -1 before the first
// swatch is touched. An entry that is not a dictionary or has fewer than four colour values is
// passed over, and its swatch keeps its colour. `dirty` is left to the caller.
long swatches_read(const char* filename, short path)
{
    using namespace kiv::controls::colour;
    t_dictionary* d = nullptr;
    if (!filename || dictionary_read(filename, path, &d) != 0 || !d)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    if (!dictionary_hasentry(d, gensym("swatches")) || dictionary_getatoms(d, gensym("swatches"), &ac, &av) != 0 ||
        ac <= 0) {
        object_free(d);
        return -1;
    }
    static symbol* const s_color = gensym("color");
    // Entries beyond the palette's size are ignored. A shorter list leaves the remaining swatches
    // as they are.
    for (long i = 0; i < ac && i < SWATCHES_COUNT; ++i) {
        if (atom_gettype(av + i) != atomtype_object)
            continue;
        auto* entry = static_cast<t_dictionary*>(atom_getobj(av + i));
        if (!entry || !object_classname_compare(entry, gensym("dictionary")))
            continue;
        long cc = 0;
        atom* cv = nullptr;
        // All four values, red, green, blue and alpha, have to be there.
        if (dictionary_getatoms(entry, s_color, &cc, &cv) != 0 || cc <= 3)
            continue;
        swatches().palette[static_cast<size_t>(i)] =
            t_jrgba{atom_getfloat(cv), atom_getfloat(cv + 1), atom_getfloat(cv + 2), atom_getfloat(cv + 3)};
    }
    object_free(d);
    return 0;
}

// Writes a "swatches" list with one dictionary per swatch, each holding its four values under
// "color", which is the form swatches_read() expects. A position in the list is a swatch's index.
// `dirty` stays as it is, so saving a copy elsewhere does not cancel the write at shutdown.
long swatches_write(const char* filename, short path)
{
    using namespace kiv::controls::colour;
    if (!filename)
        return -1;
    t_dictionary* d = dictionary_new();
    if (!d)
        return -1;
    std::array<atom, SWATCHES_COUNT> entries;
    for (size_t i = 0; i < SWATCHES_COUNT; ++i) {
        t_dictionary* entry = dictionary_new();
        atom color[4];
        jrgba_to_atoms(&swatches().palette[i], color);
        dictionary_appendatoms(entry, gensym("color"), 4, color);
        atom_setobj(&entries[i], entry);
    }
    dictionary_appendatoms(d, gensym("swatches"), SWATCHES_COUNT, entries.data());
    const t_kiv_err err = dictionary_write(d, filename, path);
    object_free(d);
    // A failed write is reported here as well as returned, since callers such as
    // swatches_shutdown() do not look at the result.
    if (err != 0)
        error("swatches: could not write %s (error %ld)", filename, static_cast<long>(err));
    return err;
}

void swatches_shutdown(void)
{
    using namespace kiv::controls::colour;
    short path = 0;
    if (swatches().dirty && preferences_folder(&path))
        swatches_write(kFileName, path);
}

// Besides giving the count, this loads the palette on its first call. swatches_getcolor() and
// swatches_setcolor() do not load it, so call this before them: a colour set earlier could be
// replaced by the one from the file.
long swatches_getcount(void)
{
    using namespace kiv::controls::colour;
    if (!swatches().read) {
        short path = 0;
        if (preferences_folder(&path) && swatches_read(kFileName, path) != 0)
            swatches_read(kOlderFileName, path);
        // Set even if neither file could be read, so the files are tried once and the default
        // palette stays in use.
        swatches().read = 1;
    }
    return SWATCHES_COUNT;
}

// An index outside the palette gives opaque black.
t_jrgba swatches_getcolor(long index)
{
    using namespace kiv::controls::colour;
    if (index < 0 || index >= SWATCHES_COUNT)
        return t_jrgba{0, 0, 0, 1};
    return swatches().palette[static_cast<size_t>(index)];
}

// Copies the colour, so the caller's variable need not outlive the call. An index outside the
// palette or a null colour changes nothing, and the palette is not marked.
void swatches_setcolor(long index, const t_jrgba* color)
{
    using namespace kiv::controls::colour;
    if (index < 0 || index >= SWATCHES_COUNT || !color)
        return;
    swatches().palette[static_cast<size_t>(index)] = *color;
    swatches().dirty = 1;
}

char swatches_isdirty(void)
{
    return kiv::controls::colour::swatches().dirty;
}

void swatches_setdirty(char dirty)
{
    kiv::controls::colour::swatches().dirty = dirty;
}

// Restores the default colours and clears both marks. Changes not yet written are dropped, and the
// next swatches_getcount() reads the preferences again.
void swatches_reset(void)
{
    kiv::controls::colour::swatches() = kiv::controls::colour::Swatches{};
}

}
