// Removing boxes, and replacing a box by another that keeps its identity, place and cords.
#include "box/jbox_internal.h"
#include "cordbags/cordbags_internal.h"
#include "editing/editing_internal.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordbags.h"
#include "kiv/jediting.h"
#include "kiv/jfill.h"
#include "kiv/jloadbang.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

// Deletes boxes and swaps them for new ones built from a dictionary. A replacement is read once,
// then for each old box its cords are bagged, its identity and place are written into the box
// dictionary, the box is freed, and the dictionary is pasted and restacked. The same dictionary is
// edited and reused for each box, so values must be reset between rounds. Everything wanted from
// an old box has to be read before it is freed, and membership in the patcher's list is checked
// before a box pointer is used.
bool listed(t_jpatcher* p, t_jbox* b)
{
    return p->boxes && linklist_objptr2index(p->boxes, b) >= 0;
}

// Position and size of a rectangle entry; missing values count as zero.
t_rect rect_entry(t_dictionary* d, const char* key)
{
    t_rect r{};
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) == 0 && av) {
        double* fields[4] = {&r.x, &r.y, &r.width, &r.height};
        // Extra atoms are ignored; an entry of just 10 20 gives position (10, 20) and size 0 by 0,
        // which read_replacement treats as having no size.
        for (long i = 0; i < ac && i < 4; ++i)
            *fields[i] = atom_getfloat(av + i);
    }
    return r;
}

void put_numbers(t_dictionary* d, const char* key, std::initializer_list<double> values)
{
    // Room for four values, a full rectangle; a longer list would overrun the array.
    atom av[4];
    long n = 0;
    for (double v : values)
        atom_setfloat(av + n++, v);
    dictionary_deleteentry(d, gensym(key));
    dictionary_appendatoms(d, gensym(key), n, av);
}

void put_text(t_dictionary* d, const char* key, const char* text)
{
    // Empty text leaves the entry already in the dictionary alone.
    if (text && text[0]) {
        dictionary_deleteentry(d, gensym(key));
        dictionary_appendsym(d, gensym(key), gensym(text));
    }
}

void put_long(t_dictionary* d, const char* key, t_atom_long value)
{
    dictionary_deleteentry(d, gensym(key));
    dictionary_appendlong(d, gensym(key), value);
}

// What the replacement box brings of its own.
struct Replacement {
    // The dictionary inside the caller's patcher dictionary, not a copy; take_over writes straight
    // into it.
    t_dictionary* box;
    // Whether annotation, hint, background, hidden and ignoreclick carry over from the old box.
    bool keep;
    bool has_size;
    double width, height;          // patching size
    double pwidth, pheight;        // presentation size
    symbol* varname;               // its own scripting name, or null
};

// Runs before the first take_over, because that overwrites the rectangles and the name in the same
// dictionary; later rounds rely on the values saved here.
Replacement read_replacement(t_dictionary* box, bool keep)
{
    Replacement r{box, keep, false, 0, 0, 0, 0, nullptr};
    const t_rect patching = rect_entry(box, "patching_rect");
    const t_rect presentation = rect_entry(box, "presentation_rect");
    r.has_size = patching.width != 0 && patching.height != 0;
    r.width = patching.width;
    r.height = patching.height;
    // A presentation size counts only if both sides are nonzero. With patching 100 by 22 and
    // presentation 0 by 40, the presentation size becomes 100 by 22.
    const bool own = presentation.width != 0 && presentation.height != 0;
    r.pwidth = own ? presentation.width : patching.width;
    r.pheight = own ? presentation.height : patching.height;
    symbol* name = nullptr;
    if (dictionary_getsym(box, gensym("varname"), &name) == 0 && name && name->name[0])
        r.varname = name;
    return r;
}

// Writes what the old box passes on into the replacement's box dictionary.
void take_over(const Replacement& r, t_jbox* old)
{
    t_dictionary* d = r.box;
    auto o = reinterpret_cast<object*>(old);
    dictionary_deleteentry(d, gensym("id"));
    dictionary_appendsym(d, gensym("id"), old->b_id ? old->b_id : gensym(""));
    // The old name wins. If the replacement is called b and the old boxes are a and an unnamed
    // one, the first new box is a and the second b.
    symbol* name = old->b_name && old->b_name->name[0] ? old->b_name : r.varname;
    dictionary_deleteentry(d, gensym("varname"));
    if (name)
        dictionary_appendsym(d, gensym("varname"), name);
    if (r.keep) {
        put_text(d, "annotation", old->b_annotation);
        put_text(d, "hint", old->b_hint);
        put_long(d, "background", old->b_background);
        put_long(d, "hidden", old->b_hidden);
        put_long(d, "ignoreclick", old->b_ignoreclick);
    }
    const t_rect at = old->b_patching_rect;
    // An old box at (50, 80) measuring 60 by 20, replaced by one of 100 by 22, gives 50 80 100 22:
    // old place, new size.
    if (r.has_size) {
        put_numbers(d, "patching_rect", {at.x, at.y, r.width, r.height});
    } else {
        // With no size of its own the replacement gets a position only, so the rectangle entry
        // must not remain beside it.
        dictionary_deleteentry(d, gensym("patching_rect"));
        put_numbers(d, "patching_position", {at.x, at.y});
    }
    if (jbox_get_presentation(o)) {
        const t_rect pat = old->b_presentation_rect;
        if (r.pwidth != 0 && r.pheight != 0) {
            put_numbers(d, "presentation_rect", {pat.x, pat.y, r.pwidth, r.pheight});
        } else {
            dictionary_deleteentry(d, gensym("presentation_rect"));
            put_numbers(d, "presentation_position", {pat.x, pat.y});
        }
        put_long(d, "presentation", 1);
    } else {
        dictionary_deleteentry(d, gensym("presentation"));
        dictionary_deleteentry(d, gensym("presentation_rect"));
    }
    // Both order entries are cleared first, since an earlier round may have written the other one.
    dictionary_deleteentry(d, gensym("orderbefore"));
    dictionary_deleteentry(d, gensym("orderfront"));
    // The neighbour is remembered by id because it must be found again after the old box is gone.
    auto front = reinterpret_cast<t_jbox*>(jbox_get_nextobject(o));
    if (front && front->b_id)
        dictionary_appendsym(d, gensym("orderbefore"), front->b_id);
    else
        dictionary_appendlong(d, gensym("orderfront"), 1);
}

// Whether the box's object holds a subpatcher.
bool holds_subpatcher(t_jbox* b)
{
    object* inner = jbox_get_object(reinterpret_cast<object*>(b));
    t_atom_long index = 0;
    return inner && object_subpatcher(inner, &index, nullptr) != nullptr;
}

// The new box takes the stacking place the dictionary names.
void restack(t_jpatcher* p, t_dictionary* d, symbol* id)
{
    t_jbox* made = box_from_id(p, id);
    if (!made)
        return;
    symbol* before = nullptr;
    // A missing entry, or an id that no longer finds a box, leads to the front of the stack.
    t_jbox* other = dictionary_getsym(d, gensym("orderbefore"), &before) == 0 ? box_from_id(p, before) : nullptr;
    if (other && other != made)
        jbox_orderbefore(made, other);
    else
        jbox_bringtofront(made);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_deleteobj(t_jpatcher* p, t_jbox* b)
{
    // The list lookup compares pointers, so a box already freed and unlisted is refused without
    // being touched.
    if (!p || !b || !kiv::patcher::listed(p, b))
        return -1;
    object_free(b);
    return 0;
}

t_kiv_err jpatcher_remove(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || argc <= 0 || !argv || debugger_holds())
        return -1;
    // Each box goes once; one freed with an earlier box is no longer listed and is skipped.
    for (t_jbox* b : editing_boxes(p, argc, argv))
        jpatcher_deleteobj(p, b);
    return 0;
}

t_kiv_err jpatcher_replace(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || argc < 2 || !argv || atom_gettype(argv) != atomtype_object)
        return -1;
    auto d = static_cast<t_dictionary*>(atom_getobj(argv));
    if (!d || object_classname(d) != gensym("dictionary"))
        return -1;
    object* boxes = nullptr;
    if (const t_kiv_err err = dictionary_getatomarray(d, gensym("boxes"), &boxes); err != 0 || !boxes)
        return err ? err : -1;
    t_dictionary* box = first_box_dictionary(d);
    if (!box)
        return -1;
    // The optional number after the dictionary is the keep flag. For dictionary, 1, box the flag
    // is on and boxes start at index 2; for dictionary, box it is off and they start at 1.
    const bool keep_given = atom_gettype(argv + 1) == atomtype_long;
    const Replacement r = read_replacement(box, keep_given && atom_getlong(argv + 1) != 0);
    const t_atom_long first = keep_given ? 2 : 1;
    // The parameters deleted with a subpatcher are logged by the top patcher's hub and pruned
    // once the box is gone.
    object* hub = jpatcher_gethub(jpatcher_get_toppatcher(p), 0);
    t_kiv_err result = 0;
    for (t_jbox* old : editing_boxes(p, argc - first, argv + first)) {
        // The boxes were collected before the loop, so one freed along with an earlier box has to
        // be skipped here.
        if (!listed(p, old))
            continue;
        t_atom_long ncords = 0;
        atom* cords = nullptr;
        // Cords are bagged while the old box still exists, since deleting it comes before the
        // paste that needs them.
        result = jpatcher_baglines(p, old, &ncords, &cords);
        take_over(r, old);
        symbol* id = nullptr;
        // Read after take_over, so this is the old box's id, by which restack finds the new box.
        dictionary_getsym(box, gensym("id"), &id);
        // Decided before the deletion, because the second hub call below needs the answer when the
        // box is gone.
        const bool logged = hub && holds_subpatcher(old);
        if (logged)
            object_method(hub, gensym("logdeletions"));
        jpatcher_deleteobj(p, old);
        if (logged)
            object_method(hub, gensym("prunedeletions"));
        dictionary_deleteentry(d, gensym("lines"));
        dictionary_appendatoms(d, gensym("lines"), static_cast<long>(ncords), cords);
        sysmem_freeptr(cords);
        const t_kiv_err pasted = jpatcher_pastefromdictionary(p, d);
        // Removed again so that these cords do not stay in the caller's dictionary.
        dictionary_deleteentry(d, gensym("lines"));
        if (pasted == KIV_ERR_INVALID_PTR)
            return pasted;  // the new box's creation freed the patcher
        restack(p, box, id);
    }
    return result;
}

}
