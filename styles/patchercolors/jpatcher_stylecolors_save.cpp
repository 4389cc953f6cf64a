// A patcher's own style colours and fill in its saved dictionary.
#include <cstring>

#include "fills/fills_internal.h"
#include "kiv/atom.h"
#include "kiv/jstylecolors.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// The saved key of a colour: "bgcolor" is written as "default_bgcolor", "locked_bgcolor" as "bgcolor".
symbol* saved_key(const char* name)
{
    if (std::strcmp(name, "bgcolor") == 0)
        return gensym("default_bgcolor");
    if (std::strcmp(name, "locked_bgcolor") == 0)
        return gensym("bgcolor");
    return gensym(name);
}

bool follows_default_colour(void* x, symbol* name)
{
    const t_style_hooks* hooks = style_hooks();
    return hooks->dynamiccolor_equalsdefault && hooks->dynamiccolor_equalsdefault(x, name);
}

}  // namespace
}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

void jpatcher_stylecolors_appendtodictionary(t_jpatcher* p, t_dictionary* d)
{
    if (!p || !d)
        return;
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    for (long i = 0; i < count; ++i) {
        symbol* name = gensym(table[i].name);
        if (!(inheritab_getflags(p, name) & INHERITAB_FLAG_OWN) || follows_default_colour(p, name))
            continue;
        atom four[4];
        atom* av = four;
        t_atom_long ac = 4;
        if (object_attr_getvalueof(p, name, &ac, &av) == 0 && ac >= 4)
            dictionary_appendatoms(d, saved_key(table[i].name), 4, av);
        if (av != four)
            sysmem_freeptr(av);
    }
    symbol* fill = gensym("bgfillcolor");
    if (inheritab_getflags(p, fill) & INHERITAB_FLAG_OWN) {
        AttrLock lock(p);
        fill_appendtodictionary(own_fill(p, fill), fill, d);
    }
}

void jpatcher_stylecolors_fromdictionary(t_jpatcher* p, t_dictionary* d)
{
    if (!p || !d)
        return;
    long count = 0;
    const t_stylecolor* table = stylecolor_table(&count);
    for (long i = 0; i < count; ++i) {
        // Not settable by users, and set they would overwrite "textcolor", whose storage they share.
        if (std::strcmp(table[i].name, "darkcolor") == 0 || std::strcmp(table[i].name, "lightcolor") == 0)
            continue;
        dictionary_getattribute(d, saved_key(table[i].name), gensym(table[i].name), reinterpret_cast<object*>(p));
    }
    fill_fromdictionary(p, gensym("bgfillcolor"), d, 1);
}

}  // extern "C"
