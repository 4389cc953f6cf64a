// Attribute arguments of box texts: "@name values" groups after the ordinary arguments.
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// The attribute a name text ("@name", at least one character after the at sign) names.
symbol* name_from_text(const char* text)
{
    return (text && text[0] == '@' && text[1] != '\0') ? gensym(text + 1) : nullptr;
}

// The attribute a symbol atom names, or null.
symbol* symbol_name(const atom& a)
{
    return a.a_type == atomtype_symbol && a.a_w.w_sym ? name_from_text(a.a_w.w_sym->name) : nullptr;
}

// The attribute a symbol atom or a string object's text names, or null.
symbol* attr_name(const atom& a)
{
    if (symbol* s = symbol_name(a))
        return s;
    if (!atomisstring(&a))
        return nullptr;
    // A copy taken under the string's lock.
    char* text = string_copycstr(static_cast<t_string*>(a.a_w.w_obj));
    symbol* s = name_from_text(text);
    if (text)
        sysmem_freeptr(text);
    return s;
}

// Index of the first atom from `from` on that names an attribute (by namer), or ac.
template <class Namer>
long next_name(long from, long ac, const atom* av, Namer namer)
{
    long i = from;
    while (i < ac && !namer(av[i]))
        ++i;
    return i;
}

// Sends the group to the object when the user may set the attribute, else reports it.
void apply_group(void* x, symbol* name, long ac, atom* av)
{
    if (object_attr_get(x, name) && object_attr_usercanset(x, name))
        object_method(x, name, reinterpret_cast<void*>(ac), av);
    else
        object_error(static_cast<object*>(x), "\"%s\" is not a valid attribute argument", name->name);
}

}  // namespace

extern "C" {

KIV_EXPORT long attr_args_offset(short ac, atom* av)
{
    if (!av || ac <= 0)
        return ac;
    return next_name(0, ac, av, attr_name);
}

KIV_EXPORT void attr_args_process_flags(void* x, short ac, atom* av, long flags)
{
    if (!av || ac <= 0)
        return;
    long i = next_name(0, ac, av, attr_name);
    while (i < ac) {
        symbol* name = attr_name(av[i]);
        const long end = next_name(i + 1, ac, av, attr_name);
        const long n = end - i - 1;
        // A trailing name without values applies only with flag bit 0.
        if (n > 0 || end < ac || (flags & 1))
            apply_group(x, name, n, n > 0 ? av + i + 1 : nullptr);
        i = end;
    }
}

KIV_EXPORT void attr_args_process(void* x, short ac, atom* av)
{
    attr_args_process_flags(x, ac, av, 0);
}

KIV_EXPORT void attr_args_dictionary(t_dictionary* d, short ac, atom* av)
{
    if (!d || !av || ac <= 0)
        return;
    long i = next_name(0, ac, av, symbol_name);
    while (i < ac) {
        symbol* name = symbol_name(av[i]);
        const long end = next_name(i + 1, ac, av, symbol_name);
        const long n = end - i - 1;
        if (n == 1)
            dictionary_appendatom_flags(d, name, av + i + 1, 0);
        else if (n > 1)
            dictionary_appendatoms_flags(d, name, n, av + i + 1, 0);
        i = end;
    }
}

}  // extern "C"
