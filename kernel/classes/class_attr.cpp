// Class attributes seen from the class record: accessor lookup, names, and the "get<name>"
// dump methods.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"

namespace {

// The attribute name a selector names, and whether it names the getter ("get" prefix).
symbol* accessor_name(symbol* s, bool& getter)
{
    // For "getcolor" this gives the symbol "color" with getter true, and for "color" it gives the
    // symbol itself with getter false. The bare selector "get" gives the empty name.
    getter = std::strncmp(s->name, "get", 3) == 0;
    return getter ? gensym(s->name + 3) : s;
}

}  // namespace

using namespace kiv::objects;

extern "C" {

KIV_EXPORT method class_attr_method(kivclass* c, symbol* s, void** attr, t_atom_long* isget)
{
    static symbol* s_get = gensym("get");
    static symbol* s_set = gensym("set");
    static symbol* s_getmethod = gensym("getmethod");
    // Both outputs are cleared before the arguments are checked, so a caller sees no stale values
    // when null is returned.
    if (attr)
        *attr = nullptr;
    if (isget)
        *isget = 0;
    if (!c || !s)
        return nullptr;
    bool getter = false;
    symbol* name = accessor_name(s, getter);
    // Set before the attribute is looked up: a "get" selector reports isget even when no such
    // attribute exists and the result is null.
    if (getter && isget)
        *isget = 1;
    void* found = nullptr;
    if (!c->attributes || hashtab_lookup(c->attributes, name, &found) != 0 || !found)
        return nullptr;
    if (attr)
        *attr = found;
    // The attribute object itself is asked for its accessor, with "get" or "set" as the argument.
    return method_from_word(object_method(found, s_getmethod, getter ? s_get : s_set));
}

KIV_EXPORT t_kiv_err class_attr_getnames(kivclass* c, t_atom_long* count, symbol*** names)
{
    // These cases answer 0 and leave count and names untouched, so the caller has to initialise
    // both.
    if (!c || !count || !names || (c->flags & CLASS_FLAG_NOATTRIBUTES))
        return 0;
    if (!c->attributes) {
        *count = 0;
        return 0;
    }
    hashtab_getkeys(c->attributes, count, names);
    return 0;
}

t_kiv_err object_attr_dumpout(void* x, symbol* s, t_atom_long argc, atom* argv)
{
    static symbol* s_dumpout = gensym("dumpout");
    // Fewer than four characters means nothing follows the "get" prefix, so there is no attribute
    // to ask for.
    if (!s || std::strlen(s->name) < 4 || std::strncmp(s->name, "get", 3) != 0)
        return -1;
    std::string rest(s->name + 3);
    if (rest.size() > 255)
        rest.resize(255);
    symbol* name = gensym(rest.c_str());
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0)
        return -1;
    object_method(x, s_dumpout, name, reinterpret_cast<void*>(ac), av);
    // The values are released once "dumpout" has returned, so a receiver that wants to keep them
    // must copy them.
    if (av)
        sysmem_freeptr(av);
    return 0;
}

KIV_EXPORT t_kiv_err class_dumpout_wrap(kivclass* c)
{
    static symbol* s_getname = gensym("getname");
    static symbol* s_usercanget = gensym("usercanget");
    if (!c || !c->attributes)
        return -1;
    t_atom_long count = 0;
    symbol** keys = nullptr;
    if (hashtab_getkeys(c->attributes, &count, &keys) != 0 || !keys)
        return 0;
    for (t_atom_long i = 0; i < count; ++i) {
        void* attr = nullptr;
        if (hashtab_lookup(c->attributes, keys[i], &attr) != 0 || !attr)
            continue;
        auto name = static_cast<symbol*>(object_method(attr, s_getname));
        if (!name || !object_method(attr, s_usercanget))
            continue;
        char selector[256];
        // The buffer holds "get", up to 252 characters of the name and the ending null; a longer
        // name is cut.
        std::snprintf(selector, sizeof selector, "get%s", name->name);
        // One gimme function serves all these selectors, because object_attr_dumpout works out the
        // attribute from the selector it is called with.
        class_addmethod(c, as_method(&object_attr_dumpout), selector, atomtype_gimme, 0);
    }
    sysmem_freeptr(keys);
    return 0;
}

}  // extern "C"
