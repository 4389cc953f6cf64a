// Attributes of a class's methods ("label", "undocumented"), which editors read from the
// method object of the selector.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

// Adds the attribute, parsed from text, to the class's method of the selector; before the
// class registers, the method stands in the class's "methods" table.
inline void add_method_attr(kivclass* c, const char* selector, const char* name, const char* type,
                            const char* text)
{
    symbol* s = gensym(selector);
    method_object* mo = class_getmethod_object(c, s);
    if (!mo) {
        void* found = nullptr;
        if (auto* methods = static_cast<t_hashtab*>(class_extra_lookup(c, gensym("methods"))))
            if (hashtab_lookup(methods, s, &found) == 0)
                mo = static_cast<method_object*>(found);
    }
    if (mo)
        object_addattr_parse(mo, name, gensym(type), 0, text);
}

}  // namespace kiv::objects
