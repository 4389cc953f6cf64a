// The box-group class: a patcher's list of groups, groups following their boxes and views by
// notification, the saved form under "boxgroups", and the log of groups made by a paste.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "groups/box_groups_internal.h"
#include "groups/group_frame.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnames.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jtree.h"
#include "kiv/jviews.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

// One group. It owns its two vectors and the components, but not the boxes or the patcher, which
// it only attaches to so that group_notify hears of their changes and their end.
struct _jboxgroup {
    object ob;
    // Place in the patcher's list, counted from 1; jboxgroup_getindex returns 0 for a null group.
    t_atom_long index;
    // Null until jboxgroup_newforpatcherview sets it, and again once the patcher is being freed.
    t_jpatcher* patcher;
    std::vector<object*>* boxes;
    // At most one per view, made by update_rect when first needed.
    std::vector<kiv::patcherview::BoxGroupComponent*>* components;
};

namespace kiv::patcherview {
namespace {

kivclass* s_class = nullptr;
// Null while no log is open; the pointers in it are not owned.
std::vector<t_jboxgroup*>* s_log = nullptr;

// The groups of each patcher in order of creation, which is also the order of their indexes. The
// map is never destroyed, so it can still be used while other statics are torn down at exit.
std::unordered_map<t_jpatcher*, std::vector<t_jboxgroup*>>& lists()
{
    static auto* all = new std::unordered_map<t_jpatcher*, std::vector<t_jboxgroup*>>;
    return *all;
}

atom obj_atom(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

// The boxes as a new atom array for the caller to free; none for an empty list.
void hand_out(const std::vector<object*>& boxes, t_atom_long* count, atom** out)
{
    // Both outputs are reset first and the count is set last, so an empty list or a failed
    // allocation leaves 0 and null. With a null `out` the count stays 0 even if there are boxes.
    if (count)
        *count = 0;
    if (!out)
        return;
    *out = nullptr;
    if (boxes.empty())
        return;
    *out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(boxes.size() * sizeof(atom))));
    if (!*out)
        return;
    for (size_t i = 0; i < boxes.size(); ++i)
        (*out)[i] = obj_atom(boxes[i]);
    if (count)
        *count = static_cast<t_atom_long>(boxes.size());
}

// Skips atoms that are not objects and null objects, and gives an empty list for a null array.
// Duplicates are kept, so callers that add boxes check with holds.
std::vector<object*> boxes_of(t_atom_long count, atom* av)
{
    std::vector<object*> out;
    for (t_atom_long i = 0; av && i < count; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            if (auto* b = static_cast<object*>(atom_getobj(av + i)))
                out.push_back(b);
    return out;
}

bool holds(t_jboxgroup* g, object* box)
{
    return std::find(g->boxes->begin(), g->boxes->end(), box) != g->boxes->end();
}

// The class name is checked before the cast. group_notify also relies on the null result to tell a
// view from other senders.
t_patcherview* as_view(object* view)
{
    return view && object_classname(view) == gensym("patcherview") ? reinterpret_cast<t_patcherview*>(view) : nullptr;
}

// Closes the gaps left by deleted groups: when the second of three goes, the third becomes 2.
// Components are repainted because their group's index may have changed.
void renumber(t_jpatcher* p)
{
    auto it = lists().find(p);
    if (it == lists().end())
        return;
    t_atom_long i = 0;
    for (t_jboxgroup* g : it->second) {
        g->index = ++i;
        for (BoxGroupComponent* c : *g->components)
            c->repaint();
    }
}

// Takes the group out of the list of its patcher `p` and frees it (a group whose patcher is being
// freed has let go of it already).
void delete_from_list(t_jboxgroup* g, t_jpatcher* p)
{
    auto it = lists().find(p);
    if (it != lists().end()) {
        std::erase(it->second, g);
        // An empty list is removed, so no key outlives its patcher and patcher_groups never
        // returns an empty list. Any reference to that list is invalid afterwards. Indexes are not
        // updated here; patcherview_removefromgroup_withboxes calls renumber once it has finished.
        if (it->second.empty())
            lists().erase(it);
    }
    object_free(g);
}

void update_rect(t_jboxgroup* g, object* view)
{
    t_patcherview* v = as_view(view);
    if (!v || !v->component)
        return;
    // An existing component only takes over the current boxes; a second one for the same view is
    // never made.
    if (BoxGroupComponent* c = jboxgroup_component_for(g, view)) {
        c->updateBoxes(*g->boxes);
        return;
    }
    auto* c = new BoxGroupComponent(*v->component, g, *g->boxes);
    // A component without an area is dropped before it enters the list, so a later call tries
    // again.
    if (c->getBounds().isEmpty()) {
        c->setGroupGone();
        delete c;
        return;
    }
    g->components->push_back(c);
}

void select_in(t_jboxgroup* g, object* view)
{
    t_patcherview* v = as_view(view);
    if (!v || !v->component)
        return;
    const std::vector<object*> selection = v->component->getSelectedBoxes();
    // One selected box is enough to mark the whole group as selected.
    const bool selected = std::any_of(g->boxes->begin(), g->boxes->end(), [&](object* b) {
        return std::find(selection.begin(), selection.end(), b) != selection.end();
    });
    if (selected)
        show_in(g, view);
    // Looked up after show_in, which may just have created it. An unselected group gets no new
    // component; one it already has is only deselected.
    if (BoxGroupComponent* c = jboxgroup_component_for(g, view))
        c->setSelected(selected);
}

// Runs when the group object is freed. It detaches from everything first, so that no later
// notification reaches freed memory.
void group_free(t_jboxgroup* g)
{
    for (object* b : *g->boxes)
        object_detach_byptr(g, b);
    if (g->patcher)
        object_detach_byptr(g, g->patcher);
    std::vector<BoxGroupComponent*> components;
    // The list is emptied before the components are deleted, so a "free" message to
    // group_componentnotify during the loop cannot change the vector being walked.
    components.swap(*g->components);
    for (BoxGroupComponent* c : components) {
        if (PatcherComponent* pc = c->getPatcherComponent())
            object_detach_byptr(g, pc->getPatcherView());
        c->setGroupGone();
        delete c;
    }
    // A group that dies while the log is open must leave it, or view_endlognewgroups would hand
    // out a dangling pointer.
    if (s_log)
        std::erase(*s_log, g);
    delete g->boxes;
    delete g->components;
}

// Takes messages from boxes, the patcher and views, and tells them apart by comparing the sender.
// `data` is the view for "moved_or_resized" and the attribute for "attr_modified".
t_kiv_err group_notify(t_jboxgroup* g, symbol*, symbol* msg, void* sender, void* data)
{
    static symbol* const s_free = gensym("free");
    static symbol* const s_modified = gensym("attr_modified");
    static symbol* const s_moved = gensym("moved_or_resized");
    auto* from = static_cast<object*>(sender);
    if (msg == s_free) {
        object_detach_byptr(g, sender);
        if (from == reinterpret_cast<object*>(g->patcher)) {
            t_jpatcher* p = g->patcher;
            // Cleared before the group is freed, so group_free does not detach from the dying
            // patcher again; the list is still found through `p`. The group no longer exists after
            // the next call, hence the immediate return.
            g->patcher = nullptr;
            delete_from_list(g, p);
            return 0;
        }
        if (holds(g, from)) {
            // The dead box leaves the list so that later passes do not touch it.
            std::erase(*g->boxes, from);
            return 0;
        }
        // What remains is a dying view. Its components are collected first, because erasing while
        // walking the list would invalidate the loop; those whose patcher component is already
        // gone are swept up too.
        std::vector<BoxGroupComponent*> gone;
        for (BoxGroupComponent* c : *g->components)
            if (!c->getPatcherComponent() || c->getPatcherComponent()->getPatcherView() == sender)
                gone.push_back(c);
        for (BoxGroupComponent* c : gone) {
            std::erase(*g->components, c);
            c->setGroupGone();
            delete c;
        }
        return 0;
    }
    if (msg == s_moved) {
        show_in(g, static_cast<object*>(data));
        return 0;
    }
    if (msg != s_modified || !data)
        return 0;
    auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
    t_patcherview* v = as_view(from);
    if (!v) {
        // A box moved or was resized: its frames follow it.
        if (name == gensym("patching_rect") || name == gensym("presentation_rect"))
            for (BoxGroupComponent* c : *g->components)
                c->updateBoxes(*g->boxes);
        return 0;
    }
    if (name == gensym("selectedboxes")) {
        select_in(g, from);
    } else if (name == gensym("locked")) {
        // Only an existing component reacts here. Locking fades it but keeps it in the list;
        // unlocking updates it from the current boxes before it is shown.
        if (BoxGroupComponent* c = jboxgroup_component_for(g, from)) {
            if (v->locked) {
                c->fade();
            } else {
                update_rect(g, from);
                c->show();
            }
        }
    } else if (name == gensym("presentation")) {
        // The frame is worked out anew for the changed mode, and made if the view had none.
        show_in(g, from);
    }
    return 0;
}

t_kiv_err group_componentnotify(t_jboxgroup* g, symbol* msg, BoxGroupComponent* c)
{
    // The component is already being deleted by someone else, so only the pointer is dropped.
    if (msg == gensym("free"))
        std::erase(*g->components, c);
    return 0;
}

t_kiv_err group_getboxes(t_jboxgroup* g, t_atom_long* count, atom** boxes)
{
    return jboxgroup_getboxes(g, count, boxes);
}

// The groups of the view's patcher holding any of the boxes, from the last to the first.
std::vector<t_jboxgroup*> groups_for(t_jpatcher* p, const std::vector<object*>& boxes)
{
    std::vector<t_jboxgroup*> out;
    auto it = lists().find(p);
    if (it == lists().end())
        return out;
    // Each group appears once, however many of the boxes it holds. The result is a copy, so
    // callers can delete groups while walking it. A null patcher is never a key and gives an empty
    // result.
    for (auto g = it->second.rbegin(); g != it->second.rend(); ++g)
        if (std::any_of(boxes.begin(), boxes.end(), [&](object* b) { return holds(*g, b); }))
            out.push_back(*g);
    return out;
}

t_jpatcher* patcher_of_view(object* view)
{
    t_patcherview* v = as_view(view);
    return v ? v->patcher : nullptr;
}

// Appends "boxgroups" with the groups' box ids; nothing when no group has boxes.
void write_groups(t_dictionary* d, const std::vector<t_jboxgroup*>& groups)
{
    std::vector<atom> entries;
    for (t_jboxgroup* g : groups) {
        std::vector<atom> ids;
        // Boxes without an id cannot be named in the saved form and are passed over.
        for (object* b : *g->boxes)
            if (symbol* id = jbox_get_id(b)) {
                atom a;
                atom_setsym(&a, id);
                ids.push_back(a);
            }
        // A group left without ids gets no entry, so "boxgroups" holds no empty ones.
        if (ids.empty())
            continue;
        t_dictionary* entry = dictionary_new();
        dictionary_appendatoms(entry, gensym("boxes"), static_cast<long>(ids.size()), ids.data());
        entries.push_back(obj_atom(entry));
    }
    if (!entries.empty())
        dictionary_appendatoms(d, gensym("boxgroups"), static_cast<long>(entries.size()), entries.data());
}

// The view's bracket around a paste: the groups made meanwhile, as group objects in a new
// array the caller frees.
void view_beginlognewgroups(object*)
{
    jboxgroup_beginlognewgroups();
}

void view_endlognewgroups(object*, t_atom_long* count, atom** groups)
{
    // Copied out before the log is deleted below. Without an open log the caller gets 0 and null.
    std::vector<object*> made;
    if (s_log)
        for (t_jboxgroup* g : *s_log)
            made.push_back(reinterpret_cast<object*>(g));
    hand_out(made, count, groups);
    jboxgroup_endlognewgroups();
}

}  // namespace

void install_group_hooks()
{
    // Starts from a copy of the current table so that the other hooks keep their values.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.boxgroups_appendtodictionary = &jboxgroup_appendtodictionary;
    hooks.boxgroups_restorefromdictionary = &jboxgroup_restorefromdictionary;
    jpatcher_sethooks(&hooks);
}

void show_in(t_jboxgroup* g, object* view)
{
    t_patcherview* v = as_view(view);
    if (!g || !v)
        return;
    update_rect(g, view);
    // A locked view gets its component updated but not shown; unlocking shows it later. The lookup
    // can fail even after update_rect, which drops components without an area.
    if (BoxGroupComponent* c = jboxgroup_component_for(g, view); c && !v->locked)
        c->show();
}

BoxGroupComponent* jboxgroup_component_for(t_jboxgroup* group, object* view)
{
    if (!group || !view)
        return nullptr;
    // Components whose patcher component is gone match no view.
    for (BoxGroupComponent* c : *group->components)
        if (PatcherComponent* pc = c->getPatcherComponent(); pc && reinterpret_cast<object*>(pc->getPatcherView()) == view)
            return c;
    return nullptr;
}

// Null when the patcher has no groups. The pointer leads into the shared map, so it must not be
// kept across calls that add or delete groups.
const std::vector<t_jboxgroup*>* patcher_groups(t_jpatcher* p)
{
    auto it = lists().find(p);
    return it == lists().end() ? nullptr : &it->second;
}

void add_group_view_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&patcherview_creategroup_withboxes), "creategroup_withboxes", atomtype_cant, 0);
    class_addmethod(c, as_method(&patcherview_removefromgroup_withboxes), "removefromgroup_withboxes", atomtype_cant, 0);
    class_addmethod(c, as_method(&patcherview_appendtogroup_withboxes), "appendtogroup_withboxes", atomtype_cant, 0);
    class_addmethod(c, as_method(&patcherview_removalwoulddeletegroup), "removalwoulddeletegroup", atomtype_cant, 0);
    class_addmethod(c, as_method(&patcherview_appendgroupstodictionary), "appendgroupstodictionary", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_beginlognewgroups), "beginlognewgroups", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_endlognewgroups), "endlognewgroups", atomtype_cant, 0);
}

}  // namespace kiv::patcherview

using namespace kiv::patcherview;

extern "C" {

void jboxgroup_initclass(void)
{
    using kiv::objects::as_method;
    // Further calls do nothing once the class is registered. After a failure s_class stays null,
    // so the next call tries again.
    if (s_class)
        return;
    kivclass* c = class_new("jboxgroup", nullptr, as_method(&group_free), sizeof(t_jboxgroup), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&group_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&group_componentnotify), "componentnotify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jboxgroup_getindex), "getindex", atomtype_cant, 0);
    class_addmethod(c, as_method(&group_getboxes), "getboxes", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}

// Makes a group that belongs to no patcher yet and is in no list. Returns null if the class or the
// object cannot be made.
t_jboxgroup* jboxgroup_new(symbol*, t_atom_long count, atom* boxes)
{
    jboxgroup_initclass();
    auto* g = s_class ? static_cast<t_jboxgroup*>(object_alloc(s_class)) : nullptr;
    if (!g)
        return nullptr;
    g->boxes = new std::vector<object*>;
    g->components = new std::vector<BoxGroupComponent*>;
    // Duplicates are dropped as the list grows: the boxes a, b, a give a, b, each attached once.
    for (object* b : boxes_of(count, boxes))
        if (!holds(g, b)) {
            g->boxes->push_back(b);
            object_attach_byptr_register(g, b, gensym("box"));
        }
    // Logged here, so groups from a paste, a restore or a direct call are all caught while a log
    // is open.
    if (s_log)
        s_log->push_back(g);
    return g;
}

// Makes the group, enters it in the patcher's list and, given a view, shows it there as selected.
// A single box is accepted; the minimum of two is up to the callers.
t_jboxgroup* jboxgroup_newforpatcherview(object* view, t_jpatcher* patcher, t_atom_long count, atom* boxes)
{
    if (!patcher || count <= 0 || !boxes)
        return nullptr;
    t_jboxgroup* g = jboxgroup_new(nullptr, count, boxes);
    if (!g)
        return nullptr;
    g->patcher = patcher;
    object_attach_byptr(g, patcher);
    auto& list = lists()[patcher];
    list.push_back(g);
    // The size after adding is the next index: with two groups present, the new one gets 3.
    g->index = static_cast<t_atom_long>(list.size());
    // A patcher restored before it has a view passes null; jboxgroup_attach_patcherview then
    // connects the group later.
    if (view) {
        object_attach_byptr(g, view);
        show_in(g, view);
        if (BoxGroupComponent* c = jboxgroup_component_for(g, view))
            c->setSelected(true);
    }
    return g;
}

t_atom_long jboxgroup_getindex(t_jboxgroup* g)
{
    return g ? g->index : 0;
}

t_kiv_err jboxgroup_getboxes(t_jboxgroup* g, t_atom_long* count, atom** boxes)
{
    if (!g)
        return -1;
    hand_out(*g->boxes, count, boxes);
    return 0;
}

// Answers for the first group in the list that holds the box, and returns -1 if there is none.
// With both outputs the caller gets a new array to free, with only `count` just the number, and
// with neither only the return value.
t_kiv_err jboxgroup_boxes_forbox(object* box, t_atom_long* count, atom** boxes)
{
    auto it = box ? lists().find(reinterpret_cast<t_jpatcher*>(jbox_get_patcher(box))) : lists().end();
    if (it == lists().end())
        return -1;
    for (t_jboxgroup* g : it->second)
        if (holds(g, box)) {
            if (count && boxes)
                hand_out(*g->boxes, count, boxes);
            else if (count)
                *count = static_cast<t_atom_long>(g->boxes->size());
            return 0;
        }
    return -1;
}

t_atom_long jboxgroup_boxisgrouped(object* box)
{
    return jboxgroup_boxes_forbox(box, nullptr, nullptr) == 0 ? 1 : 0;
}

void jboxgroup_appendtodictionary(t_jpatcher* p, t_dictionary* d)
{
    // Groups are written in list order, so a restore gives them the same order again.
    if (const std::vector<t_jboxgroup*>* groups = patcher_groups(p); groups && d)
        write_groups(d, *groups);
}

void jboxgroup_restorefromdictionary(t_jpatcher* p, t_dictionary* d)
{
    long n = 0;
    atom* entries = nullptr;
    if (!p || !d || dictionary_getatoms(d, gensym("boxgroups"), &n, &entries) != 0)
        return;
    object* view = jpatcher_getfirstview(p);
    for (long i = 0; i < n; ++i) {
        long count = 0;
        atom* ids = nullptr;
        // An entry may be a dictionary with "boxes" or a bare array of ids. Other kinds leave
        // `count` at 0 and make no group.
        if (atom_gettype(entries + i) == atomtype_object) {
            auto* o = static_cast<object*>(atom_getobj(entries + i));
            if (object_classname(o) == gensym("dictionary"))
                dictionary_getatoms(reinterpret_cast<t_dictionary*>(o), gensym("boxes"), &count, &ids);
            else if (object_classname(o) == gensym("atomarray"))
                atomarray_getatoms(reinterpret_cast<t_atomarray*>(o), &count, &ids);
        }
        std::vector<atom> boxes;
        for (long j = 0; j < count; ++j) {
            symbol* id = atom_getsym(ids + j);
            // A paste may have given the boxes new ids. If "obj-1" became "obj-7", looking up the
            // saved id would miss the box or find the wrong one.
            if (symbol* renamed = jpatcher_getnamechange(p, id))
                id = renamed;
            if (t_jbox* b = jpatcher_getboxfromid(p, id)) {
                const atom a = obj_atom(b);
                // Repeats are dropped so that the size check below counts distinct boxes: one id
                // saved twice counts as 1.
                if (std::none_of(boxes.begin(), boxes.end(), [&](const atom& x) { return atom_getobj(&x) == b; }))
                    boxes.push_back(a);
            }
        }
        // A damaged entry naming fewer than two boxes makes no group.
        if (boxes.size() >= 2)
            jboxgroup_newforpatcherview(view, p, static_cast<t_atom_long>(boxes.size()), boxes.data());
    }
}

// For a view that appears after the groups were made: each group starts listening to it and gets
// its frame there.
void jboxgroup_attach_patcherview(object* view)
{
    t_jpatcher* p = patcher_of_view(view);
    const std::vector<t_jboxgroup*>* groups = p ? patcher_groups(p) : nullptr;
    if (!groups)
        return;
    for (t_jboxgroup* g : *groups) {
        object_attach_byptr(g, view);
        show_in(g, view);
    }
}

void jboxgroup_beginlognewgroups(void)
{
    // A second begin keeps the open log and what it holds.
    if (!s_log)
        s_log = new std::vector<t_jboxgroup*>;
}

t_atom_long jboxgroup_loggedgroupscount(void)
{
    return s_log ? static_cast<t_atom_long>(s_log->size()) : 0;
}

t_kiv_err jboxgroup_boxes_forloggedgroup(t_atom_long i, t_atom_long* count, atom** boxes)
{
    // The index counts from 0, unlike a group's own index.
    if (!s_log || i < 0 || i >= static_cast<t_atom_long>(s_log->size()) || !count || !boxes)
        return -1;
    return jboxgroup_getboxes((*s_log)[static_cast<size_t>(i)], count, boxes);
}

void jboxgroup_endlognewgroups(void)
{
    // Only the log goes; the groups in it live on.
    delete s_log;
    s_log = nullptr;
}

t_kiv_err patcherview_creategroup_withboxes(object* view, t_atom_long count, atom* boxes)
{
    return jboxgroup_newforpatcherview(view, patcher_of_view(view), count, boxes) ? 0 : -1;
}

// Tells in advance which groups would fall below two boxes, without changing them. The returned
// count is the same whether or not a list is asked for.
t_atom_long patcherview_removalwoulddeletegroup(object* view, t_atom_long count, atom* boxes, t_linklist** doomed)
{
    const std::vector<object*> given = boxes_of(count, boxes);
    t_atom_long n = 0;
    for (t_jboxgroup* g : groups_for(patcher_of_view(view), given)) {
        const auto inside = std::count_if(given.begin(), given.end(), [&](object* b) { return holds(g, b); });
        // Of three boxes with two given, 1 is left and the group counts; of four with two given, 2
        // are left and it stays.
        if (static_cast<t_atom_long>(g->boxes->size()) - inside >= 2)
            continue;
        ++n;
        if (doomed) {
            // The list is made only for the first hit and an existing one is extended, so
            // `*doomed` must be null or a valid list on entry.
            if (!*doomed) {
                *doomed = linklist_new();
            }
            linklist_append(*doomed, g);
        }
    }
    return n;
}

t_kiv_err patcherview_removefromgroup_withboxes(object* view, t_atom_long count, atom* boxes, t_atom_long* outcount,
                                                atom** outboxes)
{
    const std::vector<object*> given = boxes_of(count, boxes);
    t_jpatcher* p = patcher_of_view(view);
    const std::vector<t_jboxgroup*> groups = groups_for(p, given);
    // The members are copied before anything is removed, so the caller gets the group as it was.
    // With no group or several, the outputs are left untouched.
    if (outcount && outboxes && groups.size() == 1)
        hand_out(*groups.front()->boxes, outcount, outboxes);
    for (t_jboxgroup* g : groups) {
        for (object* b : given) {
            if (!holds(g, b))
                continue;
            object_detach_byptr(g, b);
            std::erase(*g->boxes, b);
            // Taking a and b from a group of a, b, c first leaves two and updates the frame, then
            // leaves one and deletes the group.
            if (g->boxes->size() > 1) {
                show_in(g, view);
            } else {
                delete_from_list(g, g->patcher);
                // The group is freed now, so testing the next box against it would read dead
                // memory.
                break;
            }
        }
    }
    // Done once after all removals. It finds nothing if the patcher's last group went.
    renumber(p);
    return 0;
}

t_kiv_err patcherview_appendtogroup_withboxes(object* view, t_atom_long count, atom* boxes, t_atom_long* outcount,
                                              atom** outboxes)
{
    // Reset first so that the early failure below leaves defined outputs.
    if (outcount)
        *outcount = 0;
    if (outboxes)
        *outboxes = nullptr;
    const std::vector<object*> given = boxes_of(count, boxes);
    const std::vector<t_jboxgroup*> groups = groups_for(patcher_of_view(view), given);
    // The boxes must touch exactly one group: with none there is nothing to extend, and with
    // several the target would be unclear.
    if (given.empty() || groups.size() != 1)
        return -1;
    t_jboxgroup* g = groups.front();
    std::vector<object*> added;
    // Boxes already inside are skipped, including repeats added earlier in this loop.
    for (object* b : given)
        if (!holds(g, b)) {
            g->boxes->push_back(b);
            object_attach_byptr_register(g, b, gensym("box"));
            added.push_back(b);
        }
    hand_out(added, outcount, outboxes);
    // Fails if every given box was already a member.
    if (added.empty())
        return -1;
    show_in(g, view);
    return 0;
}

void patcherview_appendgroupstodictionary(object* view, t_dictionary* d, t_atom_long count, atom* boxes)
{
    const std::vector<object*> given = boxes_of(count, boxes);
    std::vector<t_jboxgroup*> whole;
    // Only groups that lie wholly within the given boxes are written; one with a member outside is
    // left out.
    for (t_jboxgroup* g : groups_for(patcher_of_view(view), given))
        if (std::all_of(g->boxes->begin(), g->boxes->end(),
                        [&](object* b) { return std::find(given.begin(), given.end(), b) != given.end(); }))
            whole.push_back(g);
    // groups_for lists the last group first, so this returns to list order and a later restore
    // numbers the groups in the same sequence.
    std::reverse(whole.begin(), whole.end());
    if (d)
        write_groups(d, whole);
}

}  // extern "C"
