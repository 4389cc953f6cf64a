// Attributes and attribute-attributes of single objects: making a class attribute local to
// one object before its copy is changed, and reading attribute-attributes.
#include <cstdarg>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "attrs/attr_attr_internal.h"

namespace {

// Whether the object's own attribute table holds the name.
bool has_own_attr(void* x, symbol* name)
{
    static symbol* const s_attributes = gensym("attributes");
    void* table = nullptr;
    void* attr = nullptr;
    return object_obex_lookup(x, s_attributes, &table) == 0 && table &&
           hashtab_lookup(static_cast<t_hashtab*>(table), name, &attr) == 0 && attr;
}

// Makes the attribute local and adds a new attribute-attribute to the local copy; -1 when
// either fails (the attribute-attribute is then freed).
t_kiv_err add_new_attrattr(void* x, symbol* attrname, void* attrattr)
{
    if (!attrattr)
        return -1;
    if (object_attr_enforcelocal(x, attrname) != 0) {
        freeobject(attrattr);
        return -1;
    }
    return kiv::objects::attr_attr_add_to(object_attr_get(x, attrname), attrattr);
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err object_addattr_atoms(void* x, symbol* name, symbol* type, long flags, long ac, atom* av)
{
    void* attr = kiv::objects::attr_attr_new_atoms(name ? name->name : "", type, flags, ac, av);
    if (!attr)
        return -1;
    const t_kiv_err err = object_addattr(x, attr);
    if (err != 0)
        freeobject(attr);
    return err;
}

KIV_EXPORT t_kiv_err object_attr_enforcelocal(void* x, symbol* attrname)
{
    if (x && attrname && has_own_attr(x, attrname))
        return 0;
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    void* clone = attr ? object_clone(attr) : nullptr;
    if (!clone) {
        object_error(nullptr, "object_attr_enforcelocal: could not enforce %s in %s",
                     attrname ? attrname->name : "", x ? object_classname(x)->name : "");
        return -1;
    }
    const t_kiv_err err = object_addattr(x, clone);
    if (err != 0)
        freeobject(clone);
    return err;
}

KIV_EXPORT t_kiv_err object_attr_addattr(void* x, symbol* attrname, void* attrattr)
{
    if (object_attr_enforcelocal(x, attrname) != 0)
        return -1;
    return object_addattr(object_attr_get(x, attrname), attrattr);
}

KIV_EXPORT t_kiv_err object_attr_addattr_atoms(void* x, symbol* attrname, symbol* attrattrname, symbol* type,
                                               long flags, long ac, atom* av)
{
    return add_new_attrattr(
        x, attrname,
        kiv::objects::attr_attr_new_atoms(attrattrname ? attrattrname->name : "", type, flags, ac, av));
}

KIV_EXPORT t_kiv_err object_attr_addattr_parse(void* x, const char* attrname, const char* attrattrname,
                                               symbol* type, long flags, const char* text)
{
    return add_new_attrattr(x, gensym(attrname ? attrname : ""), attribute_new_parse(attrattrname, type, flags, text));
}

KIV_EXPORT t_kiv_err object_attr_addattr_format(void* x, const char* attrname, const char* attrattrname,
                                                symbol* type, long flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    void* attrattr = attribute_new_format_valist(attrattrname, type, flags, fmt, args);
    va_end(args);
    return add_new_attrattr(x, gensym(attrname ? attrname : ""), attrattr);
}

KIV_EXPORT void* object_attr_attr_get(void* x, symbol* attrname, symbol* attrattrname)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr && attrattrname ? object_attr_get(attr, attrattrname) : nullptr;
}

KIV_EXPORT t_kiv_err object_attr_attr_setvalueof(void* x, symbol* attrname, symbol* attrattrname, long ac,
                                                 atom* av)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr ? object_attr_setvalueof(attr, attrattrname, ac, av) : -1;
}

KIV_EXPORT t_kiv_err object_attr_attr_getvalueof(void* x, symbol* attrname, symbol* attrattrname, long* ac,
                                                 atom** av)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr ? object_attr_getvalueof(attr, attrattrname, ac, av) : -1;
}

KIV_EXPORT t_atom_long object_attr_attr_getlong(void* x, symbol* attrname, symbol* attrattrname)
{
    void* attr = (x && attrname) ? object_attr_get(x, attrname) : nullptr;
    return attr && attrattrname ? object_attr_getlong(attr, attrattrname) : 0;
}

KIV_EXPORT symbol* object_attr_attr_getsym(void* x, symbol* attrname, symbol* attrattrname)
{
    long ac = 0;
    atom* av = nullptr;
    if (!attrattrname || object_attr_attr_getvalueof(x, attrname, attrattrname, &ac, &av) != 0) {
        if (av)
            sysmem_freeptr(av);
        return nullptr;
    }
    symbol* s = (ac > 0 && av) ? atom_getsym(av) : nullptr;
    if (av)
        sysmem_freeptr(av);
    return s;
}

}  // extern "C"
