// Box-group edits, made by the patcher's first view and recorded only when it agrees.
#include "classes/method_call.h"
#include "controller/data_edits_internal.h"
#include "kiv/atom.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

struct Report {
    t_atom_long count = 0;
    atom* boxes = nullptr;
    ~Report()
    {
        if (boxes)
            sysmem_freeptr(boxes);
    }
};

// The view's group operation; -1 without a view that offers it. The view's "..._withboxes"
// methods take the boxes (count, atoms) and the outputs of the boxes they changed, which the
// view allocates.
t_kiv_err view_group(t_jpatchercontroller* x, const char* message, std::vector<atom>& boxes, Report* report)
{
    object* view = jpatcher_getfirstview(x->patcher);
    symbol* s = gensym(message);
    if (!view || !object_getmethod(view, s))
        return -1;
    Report unused;
    Report* out = report ? report : &unused;
    const auto n = static_cast<t_atom_long>(boxes.size());
    return static_cast<t_kiv_err>(reinterpret_cast<t_atom_long>(
        object_method(view, s, reinterpret_cast<void*>(n), boxes.data(), &out->count, &out->boxes)));
}

// Runs a group change; on failure the transaction it opened closes without a command, and a
// change refused inside a caller's transaction records nothing there either.
template <typename Change>
t_kiv_err group_edit(t_jpatchercontroller* x, const char* key, t_atom_long argc, atom* argv, size_t needed,
                     Change change)
{
    if (!x)
        return -1;
    std::vector<atom> boxes = resolve_boxes(x->patcher, argc, argv);
    if (boxes.size() < needed)
        return -1;
    const bool R = replaying(x);
    if (!R)
        begin_localized(x, key);
    const t_kiv_err result = change(boxes, R);
    if (!R)
        result == 0 ? jpatchercontroller_endtransaction(x) : jpatchercontroller_canceltransaction(x, 0);
    return result;
}

// Append and remove record what the view reports it changed.
t_kiv_err group_move(t_jpatchercontroller* x, const char* selector, const char* inverse, const char* message,
                     size_t needed, t_atom_long argc, atom* argv)
{
    return group_edit(x, selector, argc, argv, needed, [&](std::vector<atom>& boxes, bool R) {
        Report report;
        const t_kiv_err result = view_group(x, message, boxes, &report);
        if (!R && result == 0 && report.count > 0) {
            record(x, true, selector, monikers(x->patcher, boxes));
            record(x, false, inverse,
                   monikers(x->patcher, std::vector<atom>(report.boxes, report.boxes + report.count)));
        }
        return result;
    });
}

}  // namespace

t_kiv_err group_create_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_edit(x, "boxgroup_create", argc, argv, 2, [&](std::vector<atom>& boxes, bool R) {
        const t_kiv_err result = view_group(x, "creategroup_withboxes", boxes, nullptr);
        if (!R && result == 0) {
            record(x, true, "boxgroup_create", monikers(x->patcher, boxes));
            record(x, false, "boxgroup_delete", monikers(x->patcher, boxes));
        }
        return result;
    });
}

t_kiv_err group_delete_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_edit(x, "boxgroup_delete", argc, argv, 1, [&](std::vector<atom>& boxes, bool R) {
        const t_kiv_err result = view_group(x, "removefromgroup_withboxes", boxes, nullptr);
        if (!R && result == 0) {
            record(x, true, "boxgroup_delete", monikers(x->patcher, boxes));
            record(x, false, "boxgroup_create", monikers(x->patcher, boxes));
        }
        return result;
    });
}

t_kiv_err group_append_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_move(x, "boxgroup_append", "boxgroup_remove", "appendtogroup_withboxes", 2, argc, argv);
}

t_kiv_err group_remove_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return group_move(x, "boxgroup_remove", "boxgroup_append", "removefromgroup_withboxes", 1, argc, argv);
}

// The boxes of a group object, as its "getboxes" hands them out.
std::vector<atom> group_boxes(object* group)
{
    Report r;
    object_method(group, gensym("getboxes"), &r.count, &r.boxes);
    return std::vector<atom>(r.boxes, r.boxes + r.count);
}

namespace {

// Each box leaves its group as its own remove, so that the remove records the one group it
// changed and undo gives every group back its boxes, however many groups lose boxes at once.
void leave_groups_one_by_one(t_jpatchercontroller* x, std::vector<atom>& boxes)
{
    for (atom& b : boxes)
        jpatchercontroller_jboxgroup_remove(x, 1, &b);
}

}  // namespace

void groups_leave_removed_boxes(t_jpatchercontroller* x, std::vector<atom> boxes)
{
    object* view = jpatcher_getfirstview(x->patcher);
    symbol* check = gensym("removalwoulddeletegroup");
    if (!view || replaying(x) || boxes.empty() || !object_getmethod(view, check))
        return;
    t_linklist* doomed = nullptr;
    const auto n = reinterpret_cast<t_atom_long>(object_method(
        view, check, reinterpret_cast<void*>(static_cast<t_atom_long>(boxes.size())), boxes.data(), &doomed));
    std::vector<object*> groups;
    for (t_atom_long i = 0; doomed && i < linklist_getsize(doomed); ++i)
        groups.push_back(static_cast<object*>(linklist_getindex(doomed, i)));
    if (doomed)
        linklist_chuck(doomed);
    if (n == 0) {
        leave_groups_one_by_one(x, boxes);
        return;
    }
    // Each doomed group is deleted with all its boxes, so that undo makes it whole again.
    if (n >= 2)
        jpatchercontroller_wrapper_begin(x, gensym("boxgroup_delete_wrapper"));
    t_kiv_err failed = 0;
    for (object* g : groups) {
        std::vector<atom> own = group_boxes(g);
        if ((failed = jpatchercontroller_jboxgroup_delete(x, static_cast<t_atom_long>(own.size()), own.data())) != 0)
            break;
    }
    if (n >= 2)
        jpatchercontroller_wrapper_end(x, 0);
    // The groups that only lose boxes.
    if (!failed)
        leave_groups_one_by_one(x, boxes);
}

void append_copied_groups(t_jpatchercontroller* x, t_dictionary* d, t_atom_long count, atom* boxes)
{
    object* view = jpatcher_getfirstview(x->patcher);
    symbol* s = gensym("appendgroupstodictionary");
    if (view && d && object_getmethod(view, s))
        object_method(view, s, d, reinterpret_cast<void*>(count), boxes);
}

void begin_logging_groups(t_jpatchercontroller* x)
{
    object* view = jpatcher_getfirstview(x->patcher);
    if (view && object_getmethod(view, gensym("beginlognewgroups")))
        object_method(view, gensym("beginlognewgroups"));
}

void record_logged_groups(t_jpatchercontroller* x)
{
    object* view = jpatcher_getfirstview(x->patcher);
    symbol* s = gensym("endlognewgroups");
    if (!view || !object_getmethod(view, s))
        return;
    Report made;
    object_method(view, s, &made.count, &made.boxes);
    if (replaying(x) || !x->current)
        return;
    for (t_atom_long i = 0; i < made.count; ++i) {
        const std::vector<atom> boxes = group_boxes(static_cast<object*>(atom_getobj(made.boxes + i)));
        record(x, true, "boxgroup_create", monikers(x->patcher, boxes));
        record(x, false, "boxgroup_delete", monikers(x->patcher, boxes));
    }
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

t_kiv_err jpatchercontroller_jboxgroup_create(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_create_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_delete(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_delete_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_append(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_append_imp(x, nullptr, count, boxes) : -1;
}

t_kiv_err jpatchercontroller_jboxgroup_remove(t_jpatchercontroller* x, t_atom_long count, atom* boxes)
{
    return x ? group_remove_imp(x, nullptr, count, boxes) : -1;
}


}  // extern "C"
