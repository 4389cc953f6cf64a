// Class attributes and their attribute-attributes.
#include <cstdarg>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "attrs/attr_attr_internal.h"
#include "attrs/attr_internal.h"

namespace {

symbol* attr_name_of(void* attr)
{
    static symbol* const s_getname = gensym("getname");
    // The direct read is tried first, and the "getname" message is sent only when it gives no
    // name.
    if (symbol* name = kiv::objects::attr_name_direct(attr))
        return name;
    return static_cast<symbol*>(object_method(attr, s_getname));
}

// The class's table of sticky attribute-attributes, or null.
t_hashtab* sticky_attrs(kivclass* c)
{
    static symbol* const s_sticky_attr = gensym("sticky_attr");
    void* table = nullptr;
    if (!c->extra || hashtab_lookup(c->extra, s_sticky_attr, &table) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(table);
}

// The class attribute a class_attr_addattr form adds to; posts the error when missing.
void* class_attr_for_addattr(kivclass* c, const char* attrname)
{
    void* attr = (c && attrname) ? class_attr_get(c, gensym(attrname)) : nullptr;
    // A null class or name also ends up here, so both get an empty text for the message.
    if (!attr)
        object_post(nullptr, "class_attr_addattr: error, class %s does not have attr %s",
                    (c && c->name) ? c->name->name : "", attrname ? attrname : "");
    return attr;
}

// Adds a new attribute-attribute to the named class attribute; -1 when either is missing.
t_kiv_err add_new_attrattr(kivclass* c, const char* attrname, void* attrattr)
{
    if (!attrattr)
        return -1;
    void* attr = class_attr_for_addattr(c, attrname);
    if (!attr) {
        // The add_new_attrattr path owns attrattr from the start: whether the attribute is missing
        // or the adding fails, it is freed, and the caller must not use it again.
        freeobject(attrattr);
        return -1;
    }
    return kiv::objects::attr_attr_add_to(attr, attrattr);
}

// Adds a new attribute to the class; -1 when it could not be made.
t_kiv_err add_new_attr(kivclass* c, void* attr)
{
    if (!attr)
        return -1;
    // class_addattr returns its errors before it stores anything, so a refused attribute still
    // belongs to this function and has to be freed here.
    const t_kiv_err err = class_addattr(c, attr);
    if (err != 0)
        freeobject(attr);
    return err;
}

}  // namespace

namespace kiv::objects {

void* attr_attr_new_atoms(const char* name, symbol* type, long flags, long ac, atom* av)
{
    static symbol* const s_symbol = gensym("symbol");
    // Declared at function level because av may point to it until attribute_new_atoms returns.
    atom empty;
    if ((ac <= 0 || !av) && type == s_symbol) {
        atom_setsym(&empty, gensym(""));
        ac = 1;
        av = &empty;
    }
    // A count without atoms, or a negative one, is passed on as 0. With type "symbol" that case
    // was already replaced by one empty symbol above.
    return attribute_new_atoms(name, type, flags, ac > 0 && av ? ac : 0, av);
}

t_kiv_err attr_attr_add_to(void* attr, void* attrattr)
{
    // Takes over attrattr: after a nonzero result it has been freed. attr stays with its owner
    // either way.
    const t_kiv_err err = object_addattr(attr, attrattr);
    if (err != 0)
        freeobject(attrattr);
    return err;
}

}  // namespace kiv::objects

extern "C" {

// On success the class's table holds the attribute. On an error the caller still owns it, which is
// what add_new_attr relies on.
KIV_EXPORT t_kiv_err class_addattr(kivclass* c, void* attr)
{
    if (!c || !attr)
        return -2;
    symbol* name = attr_name_of(attr);
    if (!name)
        return -2;
    // The table is made with the first attribute, so a class without attributes has none and
    // class_attr_get must allow for null.
    if (!c->attributes) {
        t_hashtab* table = hashtab_new(101);
        if (!table)
            return -1;
        hashtab_readonly(table, 1);
        c->attributes = table;
    }
    // Sticky attribute-attributes come first, so a later explicit one replaces them.
    if (class_attr_get(c, name) == attr)
        return 0;  // already there: storing it again would free it
    if (t_hashtab* sticky = sticky_attrs(c))
        object_attrhash_apply(attr, sticky);
    hashtab_storeflags(c->attributes, name, attr, 0);
    return 0;
}

KIV_EXPORT void* class_attr_get(kivclass* c, symbol* name)
{
    void* attr = nullptr;
    // The pointer returned is the one in the class's table, not a copy, so the caller must not
    // free it.
    if (!c || !name || !c->attributes || hashtab_lookup(c->attributes, name, &attr) != 0)
        return nullptr;
    return attr;
}

KIV_EXPORT t_kiv_err class_addattr_atoms(kivclass* c, const char* name, symbol* type, long flags, long ac,
                                         atom* av)
{
    return add_new_attr(c, kiv::objects::attr_attr_new_atoms(name, type, flags, ac, av));
}

KIV_EXPORT t_kiv_err class_addattr_parse(kivclass* c, const char* name, symbol* type, long flags, const char* text)
{
    return add_new_attr(c, attribute_new_parse(name, type, flags, text));
}

KIV_EXPORT t_kiv_err class_addattr_format(kivclass* c, const char* name, symbol* type, long flags,
                                          const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The arguments are used up before va_end, and only the finished attribute, or null, goes on
    // to add_new_attr.
    void* attr = attribute_new_format_valist(name, type, flags, fmt, args);
    va_end(args);
    return add_new_attr(c, attr);
}

KIV_EXPORT t_kiv_err class_attr_addattr(kivclass* c, const char* attrname, void* attrattr)
{
    void* attr = class_attr_for_addattr(c, attrname);
    if (!attr)
        return -1;
    // Unlike the atoms, parse and format forms below, this one does not free attrattr on failure;
    // the caller made it and keeps it then.
    return object_addattr(attr, attrattr);
}

KIV_EXPORT t_kiv_err class_attr_addattr_atoms(kivclass* c, const char* attrname, const char* attrattrname,
                                              symbol* type, long flags, long ac, atom* av)
{
    return add_new_attrattr(c, attrname, kiv::objects::attr_attr_new_atoms(attrattrname, type, flags, ac, av));
}

KIV_EXPORT t_kiv_err class_attr_addattr_parse(kivclass* c, const char* attrname, const char* attrattrname,
                                              symbol* type, long flags, const char* text)
{
    return add_new_attrattr(c, attrname, attribute_new_parse(attrattrname, type, flags, text));
}

KIV_EXPORT t_kiv_err class_attr_addattr_format(kivclass* c, const char* attrname, const char* attrattrname,
                                               symbol* type, long flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    void* attrattr = attribute_new_format_valist(attrattrname, type, flags, fmt, args);
    va_end(args);
    return add_new_attrattr(c, attrname, attrattr);
}

KIV_EXPORT void* class_attr_attr_get(kivclass* c, symbol* attrname, symbol* attrattrname)
{
    void* attr = class_attr_get(c, attrname);
    // Attribute-attributes are kept as attributes of the attribute object itself, so the ordinary
    // object calls find, read and set them.
    return attr && attrattrname ? object_attr_get(attr, attrattrname) : nullptr;
}

KIV_EXPORT t_kiv_err class_attr_attr_setvalueof(kivclass* c, symbol* attrname, symbol* attrattrname, long ac,
                                                atom* av)
{
    void* attr = class_attr_get(c, attrname);
    // The value is set on the class's own attribute object, not on a copy made for one object.
    return attr ? object_attr_setvalueof(attr, attrattrname, ac, av) : -1;
}

KIV_EXPORT t_kiv_err class_attr_attr_getvalueof(kivclass* c, symbol* attrname, symbol* attrattrname, long* ac,
                                                atom** av)
{
    void* attr = class_attr_get(c, attrname);
    // When the class attribute is missing, ac and av are not touched, so callers should set them
    // before the call.
    return attr ? object_attr_getvalueof(attr, attrattrname, ac, av) : -1;
}

}  // extern "C"
