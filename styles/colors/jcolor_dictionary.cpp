// Reading one colour entry of the interface colours file or of a theme.
#include "colors/jcolor_internal.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace {

// Floats as they are, any other atom as an integer from 0 to 255.
double channel(const atom* a)
{
    return atom_gettype(a) == atomtype_float ? atom_getfloat(a)
                                             : static_cast<double>(atom_getlong(a)) * 0.00392156862745098;
}

// The colour of the entry's key: opaque black with fewer than three atoms, alpha 1 with three.
t_jrgba read_colour(t_dictionary* d, symbol* key)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0 || ac < 3 || !av)
        return t_jrgba{0, 0, 0, 1};
    return t_jrgba{channel(av), channel(av + 1), channel(av + 2), ac > 3 ? channel(av + 3) : 1.0};
}

// The entry's text, or null when the key is absent.
const char* read_text(t_dictionary* d, symbol* key)
{
    atom a;
    if (dictionary_getatom(d, key, &a) != 0)
        return nullptr;
    symbol* s = atom_getsym(&a);
    return s ? s->name : nullptr;
}

}  // namespace

extern "C" void jcolor_fromdictionary(t_dictionary* d, t_atom_long create)
{
    static symbol* const s_id = gensym("id");
    static symbol* const s_oncolor = gensym("oncolor");
    static symbol* const s_offcolor = gensym("offcolor");
    static symbol* const s_flags = gensym("flags");
    static symbol* const s_label = gensym("label");
    static symbol* const s_category = gensym("category");
    static symbol* const s_visibility = gensym("visibility");
    symbol* id = nullptr;
    if (!d || dictionary_getsym(d, s_id, &id) != 0 || !id)
        return;
    const t_jrgba on = read_colour(d, s_oncolor);
    t_atom_long flags = 0;
    dictionary_getdeflong(d, s_flags, &flags, 0);
    t_jrgba off{0, 0, 0, 0};
    if (dictionary_hasentry(d, s_offcolor))
        off = read_colour(d, s_offcolor);
    else
        flags |= JCOLOR_FLAG_NOOFFCOLOR;
    const char* label = read_text(d, s_label);
    const char* category = read_text(d, s_category);
    const char* visibility = read_text(d, s_visibility);

    t_jcolor* existing = create ? nullptr : jcolor_lookup(id);
    if (existing) {
        existing->oncolor = on;
        if (!(existing->flags & JCOLOR_FLAG_NOOFFCOLOR))
            existing->offcolor = off;
    } else {
        // Colours that only a theme brings stay out of the menus unless it says otherwise.
        jcolor_new(id, &on, &off, flags, label, category, visibility || create ? visibility : "hidden");
    }
    kiv::styles::announce(id);
}
