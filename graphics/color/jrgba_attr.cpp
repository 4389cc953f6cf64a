// Getter and setters that classes install for their colour attributes: four doubles at the
// attribute's byte offset, set from lists of any length or from integer red, green, blue.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

jgraphics_attr_setrgba_hook s_setsym_hook = nullptr;

// The attribute's storage in x, or null when either is missing or it has no offset.
t_jrgba* storage(void* x, void* attr)
{
    static symbol* const s_getoffset = gensym("getoffset");
    if (!x || !attr)
        return nullptr;
    const auto offset = reinterpret_cast<t_ptr_int>(object_method(attr, s_getoffset));
    return offset ? reinterpret_cast<t_jrgba*>(static_cast<char*>(x) + offset) : nullptr;
}

// The attribute-attribute of the attribute object when it is a non-empty symbol, else null.
symbol* named_by(void* attr, symbol* attrattr)
{
    symbol* s = object_attr_getsym(attr, attrattr);
    return s && s->name[0] ? s : nullptr;
}

}  // namespace

extern "C" {

void jgraphics_attr_setrgba_sethook(jgraphics_attr_setrgba_hook hook)
{
    s_setsym_hook = hook;
}

t_kiv_err jgraphics_attr_setrgba(void* x, void* attr, t_atom_long argc, atom* argv)
{
    static symbol* const s_alias = gensym("alias");
    static symbol* const s_style = gensym("style");
    if (!x || !attr)
        return KIV_ERR_NONE;
    if (s_setsym_hook && s_setsym_hook(x, attr, argc, argv))
        return KIV_ERR_NONE;
    if (symbol* alias = named_by(attr, s_alias); alias && object_attr_attr_get(x, alias, s_style))
        return object_attr_setvalueof(x, alias, argc, argv);
    t_jrgba* c = storage(x, attr);
    if (!c)
        return KIV_ERR_NONE;
    double v[4] = {0, 0, 0, 1};
    for (t_atom_long i = 0; i < argc && i < 4 && argv; ++i)
        v[i] = atom_getfloat(argv + i);
    *c = t_jrgba{v[0], v[1], v[2], v[3]};
    return KIV_ERR_NONE;
}

t_kiv_err jgraphics_attr_getrgba(void* x, void* attr, t_atom_long* argc, atom** argv)
{
    const t_jrgba* c = storage(x, attr);
    if (!c || !argc || !argv)
        return KIV_ERR_GENERIC;
    long count = static_cast<long>(*argc);
    char allocated = 0;
    const t_kiv_err err = atom_alloc_array(4, &count, argv, &allocated);
    if (err != KIV_ERR_NONE)
        return err;
    *argc = 4;
    jrgba_to_atoms(c, *argv);
    return KIV_ERR_NONE;
}

t_kiv_err jgraphics_attr_setrgb_alias(void* x, void* attr, t_atom_long argc, atom* argv)
{
    static symbol* const s_stylealias = gensym("stylealias");
    static symbol* const s_attrname = gensym("attrname");
    double rgb[3] = {0, 0, 0};
    for (t_atom_long i = 0; i < argc && i < 3 && argv; ++i) {
        const double c = static_cast<double>(atom_getlong(argv + i)) / 255.0;
        rgb[i] = c < 0 ? 0.0 : (c > 1 ? 1.0 : c);
    }
    atom av[4];
    const t_jrgba color{rgb[0], rgb[1], rgb[2], 1.0};
    jrgba_to_atoms(&color, av);
    symbol* target = attr ? named_by(attr, s_stylealias) : nullptr;
    if (x && target && target != s_attrname)
        return object_attr_setvalueof(x, target, 4, av);
    return jgraphics_attr_setrgba(x, attr, 4, av);
}

}
