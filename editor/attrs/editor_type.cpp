// The editor kind of an attribute and the colour test of copied values.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jattrtools.h"
#include "kiv/symbol.h"

extern "C" {

// Null means the attribute has no style at all. A style that is present but empty falls through to
// a choice by storage type.
symbol* object_attr_geteditortype(void* x, symbol* name)
{
    static symbol* const s_style = gensym("style");
    void* styleattr = object_attr_attr_get(x, name, s_style);
    if (!styleattr)
        return nullptr;
    symbol* style = object_attr_attr_getsym(x, name, s_style);
    if (style && style != gensym("")) {
        // The two font size attributes get an editor kind of their own in place of the general
        // enum.
        if (style == gensym("enum") && (name == gensym("fontsize") || name == gensym("default_fontsize")))
            return gensym("fontsize");
        return style;
    }
    void* attr = object_attr_get(x, name);
    if (!attr)
        return gensym("text");
    const auto size = reinterpret_cast<t_atom_long>(object_method(attr, gensym("getsize")));
    auto* type = static_cast<symbol*>(object_method(attr, gensym("gettype")));
    // Size is tested before type, so four float64 values give "text" and only a single one gives
    // "flonum".
    if (size > 1 || !type || type == gensym("atom") || type == gensym("symbol"))
        return gensym("text");
    if (type == gensym("float32") || type == gensym("float64"))
        return gensym("flonum");
    if (type == gensym("char") || type == gensym("long"))
        return gensym("number");
    if (type == gensym("text_onesymbol"))
        return type;
    return gensym("text");
}

// Looks at the first four atoms only; callers compare the count themselves. 1 0 0 1 passes as
// longs, 255 0 0 1 fails.
t_atom_long atoms_could_be_rgba(t_atom_long count, const atom* atoms)
{
    if (count < 4 || !atoms)
        return 0;
    for (int i = 0; i < 4; ++i) {
        const atom* a = atoms + i;
        if (atom_gettype(a) != atomtype_long && atom_gettype(a) != atomtype_float)
            return 0;
        const double v = atom_getfloat(a);
        if (v < 0 || v > 1)
            return 0;
    }
    return 1;
}

}  // extern "C"
