// Boxes written as a set, pasting a whole patcher into another, and the new-box log.
#include "box/jbox_internal.h"
#include "cordbags/cordbags_internal.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/jcordbags.h"
#include "kiv/jfill.h"
#include "kiv/jmarks.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {

// Writes a chosen set of boxes to a dictionary, copies one patcher's boxes and cords into another
// through a temporary dictionary, and keeps a log of new boxes. first_box_dictionary digs out the
// first box of such a dictionary, giving null at any step that does not fit. The log lives in
// newobjlog on the patcher: it must be begun before it can be read, reading does not end it, and
// ending it frees the list.
t_dictionary* first_box_dictionary(t_dictionary* d)
{
    object* arr = nullptr;
    if (!d || dictionary_getatomarray(d, gensym("boxes"), &arr) != 0 || !arr)
        return nullptr;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(arr), &ac, &av);
    if (ac < 1 || atom_gettype(av) != atomtype_object)
        return nullptr;
    auto entry = static_cast<t_dictionary*>(atom_getobj(av));
    object* box = nullptr;
    // The atom may hold any object, so its class is checked before it is read as a dictionary.
    if (!entry || object_classname(entry) != gensym("dictionary") ||
        dictionary_getdictionary(entry, gensym("box"), &box) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(box);
}

}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_appendboxestodictionary(t_jpatcher* p, t_dictionary* d, t_atom_long argc, atom* argv)
{
    if (!p || !d)
        return -1;
    // Push and pop bracket the temporary marking, so nothing between them may return early; the
    // result of the write is held in err until the pop is done.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, argc, argv);
    const t_kiv_err err = jpatcher_doappendboxestodictionary(p, d, 1);
    jpatcher_box_poptemp(p);
    return err;
}

t_kiv_err jpatcher_pastefrompatcher(t_jpatcher* p, t_jpatcher* other)
{
    using namespace kiv::patcher;
    // Pasting a patcher into itself is refused.
    if (!p || !other || p == other)
        return -1;
    t_dictionary* d = dictionary_new();
    if (!d)
        return -1;
    std::vector<atom> cords;
    each_cord(other, [&](t_jpatchline* l) {
        atom a;
        atom_setobj(&a, l);
        cords.push_back(a);
    });
    jpatcher_doappendboxestodictionary(other, d, 0);
    jpatcher_appendlinestodictionary(other, d, static_cast<t_atom_long>(cords.size()), cords.data());
    const t_kiv_err err = jpatcher_pastefromdictionary(p, d);
    object_free(d);
    return err;
}

void jpatcher_beginlognewobjects(t_jpatcher* p)
{
    // Begins are not counted: a second one keeps the running log and its entries, and a single end
    // closes it.
    if (!p || p->newobjlog)
        return;
    p->newobjlog = linklist_new();
    // The log only refers to the boxes, so that freeing it at the end leaves them alive.
    if (p->newobjlog)
        linklist_flags(p->newobjlog, LINKLIST_FLAG_REFERENCE);
}

t_kiv_err jpatcher_getnewobjects(t_jpatcher* p, t_atom_long* outc, atom** outv)
{
    using namespace kiv::patcher;
    if (!outc || !outv)
        return -1;
    *outc = 0;
    *outv = nullptr;
    if (!p || !p->newobjlog)
        return -1;
    std::vector<atom> out;
    for (void* b : items_of(p->newobjlog)) {
        atom a;
        atom_setobj(&a, b);
        out.push_back(a);
    }
    *outv = atoms_block(out);
    // An empty log also ends here, as atoms_block gives null for no atoms. On success the block is
    // the caller's to free with sysmem_freeptr.
    if (!*outv)
        return -1;
    *outc = static_cast<t_atom_long>(out.size());
    return 0;
}

void jpatcher_endlognewobjects(t_jpatcher* p)
{
    if (!p || !p->newobjlog)
        return;
    object_free(p->newobjlog);
    p->newobjlog = nullptr;
}

}
