// Substituting box arguments into a dictionary value in place.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "atoms/atom_internal.h"

namespace {

std::string text_of(const atom& a)
{
    if (atomisstring(&a)) {
        const char* s = string_getptr(static_cast<t_string*>(atom_getobj(&a)));
        return s ? s : "";
    }
    if (a.a_type == atomtype_symbol && a.a_w.w_sym)
        return a.a_w.w_sym->name;
    return atom_string(&a);
}

// The copy's string object atom becomes the symbol of its text.
void to_symbol(atom& a)
{
    const char* s = string_getptr(static_cast<t_string*>(atom_getobj(&a)));
    atom_setsym(&a, gensym(s ? s : ""));
}

// True when atom_replacearg may change one of the atoms: a symbol that starts with the marker
// and a digit, a string object, or anything but a symbol for the '$' marker.
bool may_replace(long ac, const atom* av, char marker)
{
    for (long i = 0; i < ac; ++i) {
        const atom& a = av[i];
        if (a.a_type == atomtype_symbol) {
            const char* t = a.a_w.w_sym ? a.a_w.w_sym->name : nullptr;
            if (t && t[0] == marker && t[0] != '\0' && t[1] >= '0' && t[1] <= '9')
                return true;
        } else if (marker == '$' || atomisstring(&a)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" long dictionary_replaceargs(t_dictionary* d, symbol* key, long argc, const atom* argv, char marker,
                                       char keep, long* oldac, atom** oldav)
{
    if (!d || !key || !oldac || !oldav)
        return 0;
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms_ext(d, key, 0, &ac, &av) != 0 || ac <= 0 || !av)
        return 0;
    if (!may_replace(ac, av, marker)) {
        *oldav = nullptr;
        *oldac = 0;
        return 0;
    }
    auto copy = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(atom)));
    if (!copy)
        return 0;
    std::memcpy(copy, av, static_cast<std::size_t>(ac) * sizeof(atom));
    long changed = 0;
    for (long i = 0; i < ac; ++i) {
        void* old_string = atomisstring(&copy[i]) ? atom_getobj(&copy[i]) : nullptr;
        if (!atom_replacearg(&av[i], argc, argv, marker, keep, 1))
            continue;
        if (old_string) {
            to_symbol(copy[i]);
            object_free(old_string);
        }
        if (text_of(av[i]) != text_of(copy[i]))
            ++changed;
    }
    if (!changed) {
        sysmem_freeptr(copy);
        *oldav = nullptr;
        *oldac = 0;
        return 0;
    }
    for (long i = 0; i < ac; ++i)
        if (atomisstring(&copy[i]))
            to_symbol(copy[i]);
    *oldac = ac;
    *oldav = copy;
    return 1;
}
