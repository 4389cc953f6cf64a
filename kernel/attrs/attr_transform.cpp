// Transforms: named editor operations a class offers, described by symbol attributes on the
// method object of the transform's selector.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "classes/method_call.h"

namespace {

// The class's method object for the selector: the method table once registered, else the
// "methods" table that registration turns into it.
method_object* method_object_of(kivclass* c, symbol* s)
{
    if (method_object* mo = class_getmethod_object(c, s))
        return mo;
    auto methods = static_cast<t_hashtab*>(class_extra_lookup(c, gensym("methods")));
    void* mo = nullptr;
    if (!methods || hashtab_lookup(methods, s, &mo) != 0)
        return nullptr;
    return static_cast<method_object*>(mo);
}

void add_symbol_attr(method_object* mo, const char* name, const char* text)
{
    if (void* attr = attribute_new_parse(name, gensym("symbol"), 0, text))
        object_addattr(mo, attr);
}

// The text, in double quotes when it holds a blank and is not quoted yet.
std::string quoted(const char* text)
{
    std::string copy(text);
    return std::string(mayquote(copy.data()));
}

// A dictionary from text in the dictionary text form: each word "@key" starts an entry whose
// value is the following words (one atom, or an atom array for several; no entry for none).
// Words before the first key are dropped; a lone "@" is an ordinary word.
t_dictionary* dictionary_from_keyed_text(const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    auto is_key = [](const atom& a) {
        return a.a_type == atomtype_symbol && a.a_w.w_sym->name[0] == '@' && a.a_w.w_sym->name[1];
    };
    for (long i = 0; d && i < ac;) {
        if (!is_key(av[i])) {
            ++i;
            continue;
        }
        symbol* key = gensym(av[i].a_w.w_sym->name + 1);
        long first = ++i;
        while (i < ac && !is_key(av[i]))
            ++i;
        const long n = i - first;
        if (n == 1)
            dictionary_appendatom(d, key, &av[first]);
        else if (n > 1)
            dictionary_appendatoms(d, key, n, &av[first]);
    }
    sysmem_freeptr(av);
    return d;
}

}  // namespace

extern "C" {

t_kiv_err class_addtransform(kivclass* c, method m, const char* name, const char* enabler, const char* label,
                             const char* transform)
{
    if (!c || !name || !label)
        return -2;
    method fn = m ? m : kiv::objects::as_method(&object_transform_parse);
    class_addmethod(c, fn, name, atomtype_cant, 0);
    method_object* mo = method_object_of(c, gensym(name));
    if (!mo)
        return -1;
    if (transform)
        add_symbol_attr(mo, "transform", quoted(transform).c_str());
    add_symbol_attr(mo, "transformlabel", quoted(label).c_str());
    if (enabler)
        add_symbol_attr(mo, "transformenabler", enabler);
    return 0;
}

void* object_transform_parse(void* x, symbol* name, void** out)
{
    if (out)
        *out = nullptr;
    kivclass* c = object_class(x);
    method_object* mo = c ? method_object_of(c, name) : nullptr;
    symbol* text = mo ? object_attr_getsym(mo, gensym("transform")) : nullptr;
    if (!text || !out)
        return nullptr;
    *out = dictionary_from_keyed_text(text->name);
    return *out;
}

}  // extern "C"
