// The canonical order of a patcher dictionary: sorted keys in every box and cord entry, cords
// in a fixed order, subpatchers first; the order of the boxes is kept.
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/jsort.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// One end of a cord as the dictionary stores it: the box's id and the number of the inlet or
// outlet.
struct cord_end {
    symbol* id = nullptr;
    t_atom_long port = 0;
};

bool read_end(t_dictionary* d, const char* key, cord_end* out)
{
    long ac = 0;
    atom* av = nullptr;
    // The id must be a symbol, while the port may be missing and is then 0: the atoms obj-3 and 1
    // give id obj-3 and port 1. On failure the output is left alone.
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 1 || atom_gettype(av) != atomtype_symbol)
        return false;
    out->id = atom_getsym(av);
    out->port = ac > 1 ? atom_getlong(av + 1) : 0;
    return true;
}

// The dictionary the atom holds; null for any other atom (a nested array, a string, a number).
t_dictionary* dictionary_in(const atom* a)
{
    void* o = atom_getobj(a);
    return o && object_classname(o) == gensym("dictionary") ? static_cast<t_dictionary*>(o) : nullptr;
}

t_dictionary* dictionary_at(t_dictionary* d, symbol* key)
{
    object* o = nullptr;
    // Accepts a null dictionary, so the result of one lookup can be passed straight into the next.
    if (!d || dictionary_getdictionary(d, key, &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

}  // namespace

extern "C" t_atom_long jpatcher_dictionary_cmpfn_line(void* a, void* b)
{
    auto* da = static_cast<t_dictionary*>(a);
    auto* db = static_cast<t_dictionary*>(b);
    cord_end sa, sb, ea, eb;
    // A cord lacking a readable end has no place in the order, and the answer is 0 whichever side
    // it is on.
    if (!read_end(da, "source", &sa) || !read_end(db, "source", &sb) || !read_end(da, "destination", &ea) ||
        !read_end(db, "destination", &eb))
        return 0;
    // The source id decides first, then the destination id, and only between the same two boxes
    // the ports. Symbols are compared by pointer, and their text is read only when they differ.
    if (sa.id != sb.id)
        return jpatcher_string_cmpfn(sa.id->name, sb.id->name);
    if (ea.id != eb.id)
        return jpatcher_string_cmpfn(ea.id->name, eb.id->name);
    // Ids run upwards but ports downwards: between the same boxes, a cord from outlet 1 comes
    // before one from outlet 0.
    if (sa.port != sb.port)
        return sa.port > sb.port;
    return ea.port > eb.port;
}

// Sorts the array under the key inside the holder's patcher dictionary, and calls itself for each
// entry that holds a patcher of its own. A missing patcher or array returns the lookup's error
// before anything is changed.
extern "C" t_kiv_err jpatcher_sortnameddictionary(t_dictionary* holder, symbol* key)
{
    const bool lines = key == gensym("lines");
    if (!lines && key != gensym("boxes"))
        return -1;
    symbol* wrapkey = gensym(lines ? "patchline" : "box");
    symbol* patcherkey = gensym("patcher");

    object* p = nullptr;
    t_kiv_err err = dictionary_getdictionary(holder, patcherkey, &p);
    if (err)
        return err;
    object* arr = nullptr;
    err = dictionary_getatomarray(reinterpret_cast<t_dictionary*>(p), key, &arr);
    if (err)
        return err;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);

    std::vector<t_dictionary*> holders;   // the array's entries that wrap a dictionary
    t_linklist* wrapped = linklist_new();
    if (!wrapped)
        return -1;
    // The two lists grow together, so the cord at place i came from holder i until the sort below.
    // Entries without the expected wrapper are passed over and stay where they are.
    for (long i = 0; i < ac; ++i) {
        t_dictionary* entry = dictionary_in(av + i);
        t_dictionary* w = dictionary_at(entry, wrapkey);
        if (!w)
            continue;
        // The inner patcher is sorted before the entry around it. The results are ignored, so a
        // subpatcher without cords does not stop the outer sort.
        if (dictionary_at(w, patcherkey)) {
            jpatcher_sortnameddictionary(w, gensym("boxes"));
            jpatcher_sortnameddictionary(w, gensym("lines"));
        }
        dictionary_sortentries(w, jpatcher_sortdictionary_bykeys_cmpfn);
        holders.push_back(entry);
        linklist_append(wrapped, w);
    }
    // Boxes are finished here: their keys are sorted but their places stay. Only cords are
    // redistributed.
    if (lines) {
        linklist_sort(wrapped, jpatcher_dictionary_cmpfn_line);
        // Every cord leaves its holder before any is put back, so none is held twice.
        for (t_dictionary* h : holders)
            dictionary_chuckentry(h, wrapkey);
        // The holders keep their places in the array and only their contents move: cords C, A, B
        // in holders 0, 1, 2 end up as A, B, C.
        for (size_t i = 0; i < holders.size(); ++i) {
            auto* w = static_cast<t_dictionary*>(linklist_getindex(wrapped, static_cast<t_atom_long>(i)));
            dictionary_appenddictionary(holders[i], wrapkey, reinterpret_cast<object*>(w));
        }
    }
    // The dictionaries still belong to their holders, so only the list itself may go.
    linklist_chuck(wrapped);
    return 0;
}

extern "C" t_kiv_err jpatcher_sortdictionary(t_dictionary* holder)
{
    // Both arrays are sorted even if the first call fails. When both fail, the error of the cords
    // is the one returned.
    t_kiv_err a = jpatcher_sortnameddictionary(holder, gensym("boxes"));
    t_kiv_err b = jpatcher_sortnameddictionary(holder, gensym("lines"));
    return b ? b : a;
}
