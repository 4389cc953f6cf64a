// Cords turned into dictionaries and back: the bag of a box's cords kept while the box is
// rebuilt, and the single-cord lookup.
#include <cstring>

#include "box/jbox_internal.h"
#include "cordbags/cordbags_internal.h"
#include "kiv/dictionary.h"
#include "kiv/jcordbags.h"
#include "kiv/jnames.h"
#include "kiv/jpatchline.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "marks/marks_internal.h"
#include "patchline/jpatchline_internal.h"

namespace kiv::patcher {

// Turns cords into dictionaries, each wrapped under "patchline", and makes cords from them again.
// jpatcher_baglines collects the cords of one box and has jpatcher_linestodictionaries convert
// them; once the box is rebuilt, jpatcher_restorelines takes that list back. Lists leave through
// atoms_block as kernel blocks the receiver frees, where null means either an empty list or a
// failed allocation, so callers that care must tell the two apart.
atom* atoms_block(const std::vector<atom>& atoms)
{
    if (atoms.empty())
        return nullptr;
    auto block = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * atoms.size()));
    if (block)
        std::memcpy(block, atoms.data(), sizeof(atom) * atoms.size());
    return block;
}

namespace {

// The cord of p an atom names, else null.
t_jpatchline* cord_of(t_jpatcher* p, const atom* a)
{
    if (atom_gettype(a) != atomtype_object)
        return nullptr;
    // The object is only compared by address with the cords of p, so a box or another patcher's
    // cord gives null.
    void* o = jpatcher_objectformoniker(p, atom_getobj(a));
    t_jpatchline* found = nullptr;
    each_cord(p, [&](t_jpatchline* l) {
        if (l == o)
            found = l;
    });
    return found;
}

// {"patchline": the cord's dictionary}, or null.
t_dictionary* cord_dictionary(t_jpatchline* l)
{
    t_dictionary* inner = dictionary_new();
    t_dictionary* outer = inner ? dictionary_new() : nullptr;
    // A null outer covers both failures; only when the second allocation failed is there an inner
    // one to free.
    if (!outer) {
        if (inner)
            object_free(inner);
        return nullptr;
    }
    jpatchline_appendtodictionary(l, inner);
    // From here on the inner dictionary goes with the outer one, which is all that
    // jpatcher_linestodictionaries frees when it cleans up.
    dictionary_appenddictionary(outer, gensym("patchline"), reinterpret_cast<object*>(inner));
    return outer;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_jpatchline* jpatcher_getpatchline(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2, t_atom_long inlet)
{
    return p ? kiv::patcher::find_cord(p, b1, outlet, b2, inlet) : nullptr;
}

t_kiv_err jpatcher_linestodictionaries(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc, atom** outv)
{
    using namespace kiv::patcher;
    if (!outc || !outv)
        return -1;
    *outc = 0;
    *outv = nullptr;
    if (!p || (argc > 0 && !argv))
        return -1;
    std::vector<atom> out;
    for (t_atom_long i = 0; i < argc; ++i) {
        t_jpatchline* l = cord_of(p, argv + i);
        // Atoms that name no cord of p are skipped, so the answer can be shorter than argc.
        if (!l)
            continue;
        t_dictionary* d = cord_dictionary(l);
        if (!d)
            return -1;
        atom a;
        atom_setobj(&a, d);
        out.push_back(a);
    }
    *outv = atoms_block(out);
    *outc = *outv ? static_cast<t_atom_long>(out.size()) : 0;
    // A null block is a failure only if there was something to put in it; then the dictionaries
    // have no owner left and are freed here. No cords at all is a success with a count of 0.
    if (!out.empty() && !*outv) {
        for (atom& a : out)
            object_free(atom_getobj(&a));
        return -1;
    }
    return 0;
}

t_kiv_err jpatcher_baglines(t_jpatcher* p, t_jbox* b, t_atom_long* outc, atom** outv)
{
    if (!outc || !outv)
        return -1;
    *outc = 0;
    *outv = nullptr;
    if (!p || !b)
        return 0;
    atom box;
    atom_setobj(&box, b);
    t_atom_long n = 0;
    atom* cords = nullptr;
    if (jpatcher_getsemiconnectedlines(p, 1, &box, &n, &cords) != 0)
        return -1;
    const t_kiv_err err = jpatcher_linestodictionaries(p, n, cords, outc, outv);
    // Frees just the list of cords; the dictionaries go to the caller through outv.
    sysmem_freeptr(cords);
    return err;
}

t_kiv_err jpatcher_restorelines(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    if (!p || argc <= 0 || !argv)
        return -1;
    for (t_atom_long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != atomtype_object)
            continue;
        atom rv;
        // What comes back in rv is not examined, so a result of 0 means the list was walked, not
        // that every cord was made.
        jpatcher_newpatchline(p, gensym("newpatchline"), 1, argv + i, &rv);
    }
    return 0;
}

}
