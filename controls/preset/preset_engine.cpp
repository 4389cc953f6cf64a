// Store, recall and clear of the preset box's slots.
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/preset_capture.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"
#include "preset/preset_box.h"
#include "preset/preset_records.h"
#include "registry/registry_internal.h"

namespace kiv::controls::preset {
namespace {

bool connected(void* outlet)
{
    return outlet && outlet_get(outlet);
}

// An empty vector may have a null data pointer, so it is not handed on.
void append(t_preobj* slot, const std::vector<atom>& records)
{
    if (!records.empty())
        atomarray_appendatoms(slot->atoms, static_cast<long>(records.size()), records.data());
}

// Runs ask with the collection buffer bound to "_preset" and the slot to "_presetobj", then
// appends what was collected to the slot as records.
template <class Ask>
void collect(t_preobj* slot, Ask ask)
{
    // Without a buffer nobody is asked, as the answers would have nowhere to go.
    binbuf* buffer = binbuf_new();
    if (!buffer)
        return;
    symbol* s_presetobj = sym("_presetobj");
    // The earlier buffer and binding are put back afterwards, so a collection started inside
    // another does not cut the outer one short.
    void* was = preset_capture_set(buffer);
    void* wasobj = s_presetobj->binding;
    s_presetobj->binding = slot;
    ask();
    preset_capture_set(was);
    s_presetobj->binding = wasobj;
    append(slot, records_from_binbuf(buffer));
    freeobject(buffer);
}

// The object's attributes as records "count + 4, object, class, attribute, value...".
void capture_object(t_preset* x, object* o, t_preobj* slot)
{
    // Captured objects are kept as plain pointers, so each must prove to be alive before it is
    // asked for anything.
    if (!kiv::objects::live_object_usable(o))
        return;
    t_atom_long flags = x->paramonly ? 2 : 0;
    if (!jbox_isbox(o))
        flags |= 1;
    t_linklist* names = nullptr;
    if (object_getattrlist(o, flags, &names) != 0 || !names)
        return;
    std::vector<atom> records;
    const t_atom_long count = linklist_getsize(names);
    for (t_atom_long i = 0; i < count; ++i) {
        auto* name = static_cast<symbol*>(linklist_getindex(names, i));
        if (!name || (x->paramonly && name == sym("autosave")))
            continue;
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(o, name, &ac, &av) != 0 || !av)
            continue;
        const bool unique = ac > 0 && atom_gettype(av) == atomtype_symbol && symbol_is_unique(atom_getsym(av));
        if (ac > 0 && !unique) {
            atom head[kRecordHeader];
            // The length counts the header as well: an attribute with three values gives 7,
            // followed by the object, class, name and the values. recall_slot depends on this when
            // it works out the number of arguments.
            atom_setlong(head, ac + kRecordHeader);
            atom_setobj(head + 1, o);
            atom_setsym(head + 2, object_classname(o));
            atom_setsym(head + 3, name);
            records.insert(records.end(), head, head + kRecordHeader);
            records.insert(records.end(), av, av + ac);
        }
        // Each value list is freed here, including those that made no record.
        sysmem_freeptr(av);
    }
    linklist_chuck(names);
    append(slot, records);
}

// What store_box needs for each box. exclude is worked out once for the whole walk, so that
// without exclude lines no object is tested for one.
struct BoxWalk {
    t_preset* x;
    t_preobj* slot;
    bool exclude;
};

// Returns 0 for skipped boxes too, so the walk goes on to the next one. An object is asked only if
// it has a "preset" method; its answer lands in the slot through collect.
t_atom_long store_box(void* arg, void* target)
{
    auto* walk = static_cast<BoxWalk*>(arg);
    auto* box = static_cast<object*>(target);
    if (!box || object_classname(box) == sym("newobj"))
        return 0;
    object* o = jbox_get_object(box);
    if (!o || jpatcher_is_patcher(o) || !zgetfn(o, sym("preset")))
        return 0;
    if (walk->exclude && outlet_connected(walk->x->exclude_outlet, o))
        return 0;
    collect(walk->slot, [o] { object_method(o, sym("preset")); });
    return 0;
}

// Sends the pattrstorage a slot message; no number for "delete" of all.
void tell_pattr(t_preset* x, const char* selector, long n)
{
    atom a;
    atom_setlong(&a, n);
    object_method_typed(x->pattr, sym(selector), n > 0 ? 1 : 0, &a, nullptr);
}

// Tries to link on each use, so a pattrstorage that turns up after the box was loaded is still
// found. With no name, a leftover link is dropped.
bool pattr_in_use(t_preset* x)
{
    if (x->pattrstorage == sym("")) {
        pattr_detach(x);
        return false;
    }
    return pattr_attached(x);
}

}  // namespace

// Refused during a recall, when objects are only partly set. Number 0 means the current slot and
// makes slot 1 current if there was none; storing to an explicit number leaves current alone.
void store_slot(t_preset* x, long n)
{
    if (n < 0 || n > kMaxSlot || x->busy)
        return;
    if (n == 0) {
        if (!x->current)
            x->current = 1;
        n = x->current;
    }
    t_preobj* slot = slot_make(x, n);
    if (!slot)
        return;
    // Emptied first because the sources below append, and old records would otherwise stay in
    // front of the new.
    slot_empty(slot);
    if (pattr_in_use(x)) {
        tell_pattr(x, "store", n);
        // The pattrstorage holds the state, so the slot has no records; the flag alone makes it
        // count as stored.
        slot->set = 1;
        jbox_redraw(&x->b);
        return;
    }
    const bool include = connected(x->include_outlet);
    const bool capture = connected(x->capture_outlet);
    // One line from the include or capture outlet is enough to stop the walk over the patcher, and
    // the exclude outlet then has no effect. With neither, every box in the patcher is considered.
    if (include || capture) {
        if (include)
            collect(slot, [x] { outlet_anything_exact(x->include_outlet, sym("preset"), 0, nullptr); });
        if (capture && x->captures)
            for (object* o : std::vector<object*>(*x->captures))
                if (outlet_connected(x->capture_outlet, o))
                    capture_object(x, o, slot);
    } else if (auto* patcher = reinterpret_cast<t_jpatcher*>(jbox_get_patcher(self(x)))) {
        BoxWalk walk{x, slot, connected(x->exclude_outlet)};
        t_jbox* stopped = nullptr;
        jpatcher_iterate(patcher, &store_box, &walk, JPATCHER_ITERATE_BOXES, &stopped);
    }
    slot->set = 1;
    jbox_redraw(&x->b);
}

// The conversions run before the slot is looked up, so that their changes to the slots are seen.
// The set flag is not tested: a slot that exists but is empty sends nothing and still becomes
// current.
void recall_slot(t_preset* x, long n)
{
    run_pending_conversions(x);
    t_preobj* slot = slot_at(x, n);
    if (n < 1 || x->busy || !slot || !slot->atoms)
        return;
    if (pattr_in_use(x)) {
        tell_pattr(x, "int", n);
        x->current = n;
        jbox_redraw(&x->b);
        return;
    }
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(slot->atoms, &ac, &av);
    if (ac > 1 && av) {
        // A recalled object may change the slot: the walk runs over a copy.
        std::vector<atom> records(av, av + ac);
        // While busy is set, a store or recall coming back from a recalled object is refused,
        // which prevents recursion. Any way out added to the loop must still clear it.
        x->busy = 1;
        for (const RecordSpan& r : record_spans(static_cast<long>(records.size()), records.data())) {
            atom* rec = records.data() + r.start;
            object* o = atom_gettype(rec + 1) == atomtype_object ? static_cast<object*>(rec[1].a_w.w_obj) : nullptr;
            if (!o || !kiv::objects::live_object_usable(o) || atom_gettype(rec + 2) != atomtype_symbol ||
                atom_gettype(rec + 3) != atomtype_symbol)
                continue;
            symbol* cls = atom_getsym(rec + 2);
            // A new object may now live at a stored address. A record is sent only if its class
            // name matches the object's class or its realclass attribute.
            if (cls != object_classname(o) && cls != object_attr_getsym(o, sym("realclass")))
                continue;
            // A record of length 7 sends the 3 atoms after its header of 4, with the attribute
            // name as the message.
            object_method_typed(o, atom_getsym(rec + 3), r.length - kRecordHeader, rec + kRecordHeader, nullptr);
        }
        x->busy = 0;
    }
    x->current = n;
    jbox_redraw(&x->b);
}

// Takes 0 or less as all slots and does not test busy; preset_clearmsg and preset_clearall do that
// first. A number past the last slot clears nothing. The current slot is forgotten when it is
// among those cleared.
void clear_slot(t_preset* x, long n)
{
    if (pattr_in_use(x)) {
        tell_pattr(x, "delete", n);
    } else if (x->slots) {
        for (long k = 1; k <= static_cast<long>(x->slots->size()); ++k)
            if (n <= 0 || k == n) {
                // Emptied, not erased, so clearing slot 2 of 4 leaves slots 3 and 4 with their
                // numbers.
                slot_empty(slot_at(x, k));
            }
    }
    if (n <= 0 || x->current == n)
        x->current = 0;
    jbox_redraw(&x->b);
}

}  // namespace kiv::controls::preset
