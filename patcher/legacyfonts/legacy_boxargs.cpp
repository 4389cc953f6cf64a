// The standard arguments of a legacy object box (x, y, width, font word, text) as box
// dictionary entries.
#include <cmath>
#include <string>

#include "kiv/atombuf.h"
#include "kiv/dictionary.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jpatcher.h"
#include "kiv/sysmem.h"
#include "legacytext/legacytext_internal.h"

namespace kiv::patcher::fonts {
namespace {

struct BoxFont {
    symbol* name;
    double size;
};

// The legacy font word's font, unless the patcher's legacy font overrides it.
BoxFont box_font(t_jpatcher* p, t_atom_long word)
{
    const auto size = static_cast<short>(word & 0xFFFF);
    const auto number = static_cast<short>((word >> 16) & 0xFFFF);
    const t_jpatcher_legacyfont* override = p ? p->legacyfont : nullptr;
    if (!override || override->number == -1)
        return {fontinfo_getname(number), fontinfo_getsize(size)};
    const double sized = static_cast<double>(override->size);
    if (override->number == 0 || override->number == -100) {
        symbol* name = fontinfo_getname(number);
        if ((!name || !name->name[0]) && override->name)
            name = override->name;
        return {name, sized};
    }
    return {override->name ? override->name : fontinfo_getname(number), sized};
}

// The atoms as box text; empty when there are none or the text cannot be made.
std::string box_text(t_atom_long argc, atom* argv)
{
    atombuf* ab = atombuf_new(static_cast<long>(argc), argv);
    if (!ab)
        return {};
    std::string out;
    char** h = sysmem_newhandle(0);
    long size = 0;
    if (h && atombuf_totext(ab, h, &size) == 0 && size > 0)
        out.assign(*h, static_cast<size_t>(size));
    if (h)
        sysmem_freehandle(h);
    atombuf_free(ab);
    return out;
}

}  // namespace
}  // namespace kiv::patcher::fonts

extern "C" t_kiv_err jnewobj_stdargs(t_dictionary* d, symbol* kind, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher::fonts;
    using kiv::patcher::legacy::number_at;
    if (!d)
        return 0;
    if (!argv)
        argc = 0;
    object* held = nullptr;
    dictionary_getobject(d, gensym("#P"), &held);
    auto* p = held && object_classname(held) == gensym("jpatcher") ? reinterpret_cast<t_jpatcher*>(held) : nullptr;
    if (kind == gensym("newobj"))
        dictionary_appendlong(d, gensym("donewobj"), 1);
    atom rect[4];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(rect + i, number_at(argc, argv, i));
    atom_setfloat(rect + 3, 0.0);
    dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
    // A font word out of range (or not a number) reads as 0 rather than overflowing.
    const double word = number_at(argc, argv, 3);
    const bool fits = std::isfinite(word) && std::fabs(word) < 9.0e18;
    const BoxFont font = box_font(p, fits ? static_cast<t_atom_long>(word) : 0);
    dictionary_appendsym(d, gensym("fontname"), font.name);
    dictionary_appendfloat(d, gensym("fontsize"), font.size);
    dictionary_appendlong(d, gensym("linecount"), p ? p->linecount : 0);
    if (argc > 4) {
        const std::string text = box_text(argc - 4, argv + 4);
        if (!text.empty())
            dictionary_appendstring(d, gensym("text"), text.c_str());
    }
    return 0;
}
