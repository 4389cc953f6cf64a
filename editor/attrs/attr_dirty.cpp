// The changed-from-default test of the object box's transforms: values against the class
// entries of "transform-defaults.json" on the search path.
#include <cmath>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jattrtools.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "registry/registry_internal.h"

namespace {

// An absolute difference: 0.30000001 still equals a default of 0.3, while 0.301 does not.
constexpr double kTolerance = 1e-7;

struct Defaults {
    t_dictionary* dict = nullptr;
    symbol* uniqueid = nullptr;
};

Defaults& defaults()
{
    static Defaults d;
    return d;
}

// The defaults file, read on first use; looked for again at every call while it is missing.
t_dictionary* defaults_dictionary()
{
    Defaults& d = defaults();
    // Set before any early return, because matches compares against this symbol. It survives
    // object_attr_getdirty_reset, which drops only the dictionary.
    if (!d.uniqueid)
        d.uniqueid = gensym("##uniqueid##");
    if (d.dict)
        return d.dict;
    char name[MAX_FILENAME_CHARS];
    std::strncpy(name, "transform-defaults.json", sizeof name - 1);
    name[sizeof name - 1] = '\0';
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) == 0)
        dictionary_read(name, path, &d.dict);
    return d.dict;
}

// A default atom as the text of a file would give it.
atom parsed(const atom& a)
{
    // Only symbols are parsed again: the symbol "0.5" becomes the float 0.5 and can then be
    // compared with the tolerance. Just the first parsed atom is kept, and a text that yields none
    // leaves the default as it was.
    if (atom_gettype(&a) != atomtype_symbol)
        return a;
    long n = 0;
    atom* av = nullptr;
    atom out = a;
    if (atom_setparse(&n, &av, atom_getsym(&a)->name) == 0 && n > 0)
        out = av[0];
    if (av)
        sysmem_freeptr(av);
    return out;
}

bool is_number(const atom& a)
{
    return atom_gettype(&a) == atomtype_long || atom_gettype(&a) == atomtype_float;
}

// The type of the default picks the test. A float default accepts a long too, so 1 matches "1.".
// The unique-id marker accepts whatever symbol symbol_is_unique confirms, since such names have no
// fixed value to compare. The rest must be equal atoms.
bool matches(const atom& value, const atom& given)
{
    const atom def = parsed(given);
    if (atom_gettype(&def) == atomtype_float)
        return is_number(value) && std::fabs(atom_getfloat(&value) - atom_getfloat(&def)) <= kTolerance;
    if (atom_gettype(&def) == atomtype_symbol && atom_getsym(&def) == defaults().uniqueid)
        return atom_gettype(&value) == atomtype_symbol && symbol_is_unique(atom_getsym(&value));
    return atom_equal(&value, &def) != 0;
}

// Answers true whenever no comparison is possible: a frozen attribute, no defaults file, no entry
// for the class or attribute, or a different count. False needs every atom to match.
bool differs(void* x, symbol* name, t_atom_long ac, const atom* av)
{
    t_dictionary* d = defaults_dictionary();
    if (object_attr_frozen(x, name) || !d)
        return true;
    t_dictionary* entry = nullptr;
    if (dictionary_getdictionary(d, object_classname(x), reinterpret_cast<object**>(&entry)) != 0 || !entry)
        return true;
    long dc = 0;
    atom* dv = nullptr;
    if (dictionary_getatoms(entry, name, &dc, &dv) != 0 || dc == 0 || dc != ac)
        return true;
    for (long i = 0; i < dc; ++i) {
        if (!matches(av[i], dv[i]))
            return true;
    }
    return false;
}

}  // namespace

extern "C" {

// Attributes without attrflag_dirty report 0 before their value is read, and so do values that are
// empty or cannot be read.
t_atom_long object_attr_getdirty(void* x, symbol* name)
{
    if (!x || !name)
        return 0;
    defaults_dictionary();
    auto* attr = static_cast<t_attr*>(object_attr_get(x, name));
    if (!attr || !(attr->flags & attrflag_dirty))
        return 0;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0 || ac == 0) {
        // The call may have handed over an array even though it failed or gave no atoms.
        if (av)
            sysmem_freeptr(av);
        return 0;
    }
    const bool changed = differs(x, name, ac, av);
    sysmem_freeptr(av);
    return changed ? 1 : 0;
}

void object_attr_getdirty_reset(void)
{
    Defaults& d = defaults();
    if (d.dict)
        object_free(d.dict);
    // A null pointer makes the next test read the file again instead of using the freed
    // dictionary.
    d.dict = nullptr;
}

}  // extern "C"
