// Reading and writing colour-set files: the interface colours file and theme files.
#include <algorithm>
#include <cstring>
#include <vector>

#include "colors/jcolor_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/json.h"
#include "kiv/jtheme.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Moves colour sets between the registered colours and dictionary files that hold an array under
// "colors" and, on request, a dictionary under "styledefaults". Both readers go through load and
// differ in the flags and in the create value handed to jcolor_fromdictionary. Saving builds a
// dictionary from the current colours, writes it and frees it. What the style defaults contain
// passes only through the shared hooks, so they must be set before a load or save that should
// carry them.
t_jcolor_theme_hooks s_hooks{};

symbol* sym_colors()
{
    static symbol* const s = gensym("colors");
    return s;
}

symbol* sym_styledefaults()
{
    static symbol* const s = gensym("styledefaults");
    return s;
}

// Applies the file's entries and (with the flag) its style defaults; see jcolor_loadtheme.
t_kiv_err load(const char* file, short folder, t_atom_long flags, bool create)
{
    t_dictionary* d = nullptr;
    // A read that reports success but yields no dictionary still counts as a failure.
    if (const t_kiv_err err = dictionary_read(file, folder, &d); err != 0 || !d)
        return err ? err : t_kiv_err{KIV_ERR_GENERIC};
    object* colors = nullptr;
    const t_kiv_err has_colors = dictionary_getatomarray(d, sym_colors(), &colors);
    long ac = 0;
    atom* av = nullptr;
    if (has_colors == 0 && colors)
        atomarray_getatoms(reinterpret_cast<t_atomarray*>(colors), &ac, &av);
    // Entries that are not dictionaries are passed over without an error. When "colors" is
    // missing, ac is still 0 and nothing is applied.
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object && object_classname(atom_getobj(av + i)) == gensym("dictionary"))
            jcolor_fromdictionary(static_cast<t_dictionary*>(atom_getobj(av + i)), create ? 1 : 0);
    t_kiv_err result = has_colors == 0 ? KIV_ERR_NONE : KIV_ERR_GENERIC;
    if (flags & JCOLOR_THEME_STYLEDEFAULTS) {
        object* defaults = nullptr;
        // From here the result speaks for the style defaults alone; colours applied above stay
        // applied even if this part fails.
        result = dictionary_getdictionary(d, sym_styledefaults(), &defaults);
        if (result == 0 && !defaults)
            result = KIV_ERR_GENERIC;
        if (result == 0 && s_hooks.styledefaults_fromdictionary)
            s_hooks.styledefaults_fromdictionary(reinterpret_cast<t_dictionary*>(defaults));
    }
    // Comes last because colors and defaults were both fetched from d.
    object_free(d);
    return result;
}

t_dictionary* entry_of(const t_jcolor* c)
{
    t_dictionary* e = dictionary_new();
    if (!e)
        return nullptr;
    atom av[4];
    dictionary_appendsym(e, gensym("id"), c->id);
    jrgba_to_atoms(&c->oncolor, av);
    dictionary_appendatoms(e, gensym("oncolor"), 4, av);
    if (!(c->flags & JCOLOR_FLAG_NOOFFCOLOR)) {
        jrgba_to_atoms(&c->offcolor, av);
        dictionary_appendatoms(e, gensym("offcolor"), 4, av);
    }
    if (c->category)
        dictionary_appendsym(e, gensym("category"), gensym(c->category));
    if (c->label)
        dictionary_appendsym(e, gensym("label"), gensym(c->label));
    return e;
}

}  // namespace

extern "C" {

t_jcolor_theme_hooks jcolor_theme_sethooks(const t_jcolor_theme_hooks* hooks)
{
    // Returned by value, so a caller can hand it back later to restore the earlier hooks; null
    // clears them.
    const t_jcolor_theme_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_jcolor_theme_hooks{};
    return previous;
}

t_kiv_err jcolor_interface_fromfile(const char* file, short folder)
{
    return load(file, folder, JCOLOR_THEME_STYLEDEFAULTS, true);
}

t_kiv_err jcolor_loadtheme(const char* file, short folder, t_atom_long flags)
{
    return load(file, folder, flags, false);
}

t_dictionary* jcolor_create_current_theme_dictionary(t_atom_long flags)
{
    t_atom_long count = 0;
    symbol** ids = nullptr;
    jcolor_getnames(&count, &ids);
    if (count <= 0) {
        if (ids)
            sysmem_freeptr(ids);
        return nullptr;
    }
    std::vector<symbol*> sorted(ids, ids + count);
    sysmem_freeptr(ids);
    // Sorted by bytes of the name, so the order in the file does not depend on the order of
    // jcolor_getnames; "Zed" comes before "abc".
    std::sort(sorted.begin(), sorted.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    t_atomarray* entries = atomarray_new(0, nullptr);
    t_dictionary* d = dictionary_new();
    if (!entries || !d) {
        object_free(entries);
        object_free(d);
        return nullptr;
    }
    atomarray_flags(entries, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (symbol* id : sorted) {
        const t_jcolor* c = jcolor_lookup(id);
        // The category only has to contain the phrase. A colour without a category is kept even
        // with the flag.
        if (!c || ((flags & JCOLOR_THEME_NOTHEMECOLORS) && c->category &&
                   std::strstr(c->category, "Kiv Theme Colors")))
            continue;
        if (t_dictionary* e = entry_of(c)) {
            atom a;
            atom_setobj(&a, e);
            atomarray_appendatom(entries, &a);
        }
    }
    dictionary_appendatomarray(d, sym_colors(), reinterpret_cast<object*>(entries));
    if (flags & JCOLOR_THEME_STYLEDEFAULTS) {
        // Without a hook the entry is still added, empty, because load with the same flag fails
        // when "styledefaults" is absent.
        if (t_dictionary* defaults = dictionary_new()) {
            if (s_hooks.styledefaults_appendtodictionary)
                s_hooks.styledefaults_appendtodictionary(defaults);
            dictionary_appenddictionary(d, sym_styledefaults(), reinterpret_cast<object*>(defaults));
        }
    }
    return d;
}

t_kiv_err jcolor_savetheme(const char* file, short folder, t_atom_long flags)
{
    // Null when no colours are registered; the file is then not touched.
    t_dictionary* d = jcolor_create_current_theme_dictionary(flags);
    if (!d)
        return KIV_ERR_GENERIC;
    // A failed write is the caller's to know.
    const t_kiv_err err = dictionary_write(d, file, folder);
    object_free(d);
    return err;
}

}
