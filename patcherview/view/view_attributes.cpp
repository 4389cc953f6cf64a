// The view's attributes, in the order the class declares them.
#include <cmath>
#include <cstddef>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/patcherview_internal.h"
#include "view/view_geometry.h"
#include "view/view_methods.h"
#include "view/view_toolbars.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::as_method;

// Prepares the caller's atom buffer for n values and returns its first atom, or null on any
// failure, which the getters turn into -1. The count is set to n itself, so the caller reads
// exactly the atoms the getter is about to fill. The getter must write all n of them.
atom* answer(t_atom_long* ac, atom** av, long n)
{
    // atom_alloc_array reports through this flag, but nothing here acts on it: the buffer goes
    // back through av, and releasing it is left to the caller.
    char allocated = 0;
    // The tests run left to right, so null pointers are caught before the allocation sees them,
    // and the last test catches a success that left no buffer.
    if (!ac || !av || atom_alloc_array(n, ac, av, &allocated) != 0 || !*av)
        return nullptr;
    *ac = n;
    return *av;
}

// Answers one object. A null object is a valid answer, not an error: the last view's "nextview" is
// a null object returned with success.
t_kiv_err answer_object(t_atom_long* ac, atom** av, void* o)
{
    atom* a = answer(ac, av, 1);
    if (!a)
        return -1;
    atom_setobj(a, o);
    return 0;
}

// Accepts only an integer atom, so a float 1.0 or a symbol is refused. Out is written on success
// only and is reduced to 0 or 1: 5 gives 1, 0 gives 0.
bool integer_argument(t_atom_long ac, atom* av, char& out)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_long)
        return false;
    out = atom_getlong(av) != 0;
    return true;
}

// Takes whatever atom_getlong makes of the first atom, without the type test of integer_argument.
// Comparing with 0 before storing matters because the field is a char: 256 becomes 1 here, where a
// plain narrowing to eight bits would give 0.
t_kiv_err set_locked(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    x->locked = atom_getlong(av) != 0;
    // The flag is stored first, so code reached from the component already sees the new state.
    // Without a component only the field changes.
    if (x->component)
        x->component->updateVisibilityOfContent(true);
    return 0;
}

// The factor has no field in the view: the component holds it, and a view without one answers 1.0.
t_kiv_err get_zoomfactor(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer(ac, av, 1);
    if (!a)
        return -1;
    atom_setfloat(a, x->component ? x->component->getZoomFactor() : 1.0);
    return 0;
}

// A factor that is not a positive number would make the canvas transform singular.
t_kiv_err set_zoomfactor(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const double factor = atom_getfloat(av);
    // The finite test is needed beside the comparison, since NaN <= 0 is false and NaN would pass.
    // Zero, negative and infinite factors are refused before the component is touched.
    if (!std::isfinite(factor) || factor <= 0)
        return -1;
    if (x->component)
        x->component->ZoomTo(factor, false, {0, 0});
    return 0;
}

// Finds the view's place in its patcher's list and answers the one after it. In a list of three,
// the view at index 1 answers index 2, while the view at index 2 fails 3 < 3 and answers null.
t_kiv_err get_nextview(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    void* next = nullptr;
    if (x->patcher && x->patcher->views) {
        const t_atom_long at = linklist_objptr2index(x->patcher->views, x);
        // A view that is not in the list has a negative index. Without the first test, -1 + 1
        // would give index 0 and answer the first view.
        if (at >= 0 && at + 1 < linklist_getsize(x->patcher->views))
            next = linklist_getindex(x->patcher->views, at + 1);
    }
    return answer_object(ac, av, next);
}

using RectGetter = t_kiv_err (*)(t_patcherview*, t_rect*);
using RectSetter = t_kiv_err (*)(t_patcherview*, t_rect*);

// A rectangle attribute's getter, from the view's operation.
template <RectGetter get>
t_kiv_err get_area(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    // The rectangle is fetched before the buffer is prepared, so a failing operation leaves the
    // caller's count and pointer as they were.
    t_rect r{};
    if (get(x, &r) != 0)
        return -1;
    atom* a = answer(ac, av, 4);
    if (!a)
        return -1;
    // The order x, y, width, height is the one set_area reads, so a value that was read can be
    // written back unchanged.
    atom_setfloat(a, r.x);
    atom_setfloat(a + 1, r.y);
    atom_setfloat(a + 2, r.width);
    atom_setfloat(a + 3, r.height);
    return 0;
}

// A rectangle attribute's setter: four values or an error.
template <RectSetter set>
t_kiv_err set_area(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    // Fewer than four atoms are refused before anything changes. Atoms after the fourth are
    // ignored.
    if (ac < 4 || !av)
        return -1;
    t_rect r{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    return set(x, &r);
}

// Climbs the component tree from the view's own component and answers the view of the outermost
// PatcherComponent on the way. A view without a component answers itself.
t_kiv_err get_topview(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    t_patcherview* top = x;
    // There is no early exit: each PatcherComponent found replaces the one before. Other
    // components in between are stepped over, so a view nested two deep still reaches the outer
    // one.
    for (juce::Component* c = x->component; c; c = c->getParentComponent())
        if (auto* pc = dynamic_cast<PatcherComponent*>(c))
            top = pc->getPatcherView();
    return answer_object(ac, av, top);
}

// Answers 1 only when the view owns its holder and that holder is of class "jwind". A view in a
// borrowed window, or one that owns another kind of holder, answers 0.
t_kiv_err get_viewownswindow(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = answer(ac, av, 1);
    if (!a)
        return -1;
    // Looked up once and kept. The comparison below is by pointer, which works because gensym
    // gives one symbol for each name.
    static symbol* s_jwind = gensym("jwind");
    atom_setlong(a, x->ownsholder && x->holder && object_classname(x->holder) == s_jwind ? 1 : 0);
    return 0;
}

// Shared by the scroll setters, which pass the field itself by reference. The field must be
// written before apply_scroll_flags, which takes both flags from the view. A refused argument
// changes neither the field nor the viewport.
t_kiv_err set_scroll(char& field, t_patcherview* x, t_atom_long ac, atom* av)
{
    char value = 0;
    if (!integer_argument(ac, av, value))
        return -1;
    field = value;
    apply_scroll_flags(x);
    return 0;
}

// Also the setter of "hashorizscroll", which is declared on the same field, so the two names
// always read and write one value.
t_kiv_err set_enablehscroll(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    return set_scroll(x->enablehscroll, x, ac, av);
}

// Serves "hasvertscroll" in the same way, through the field it shares with "enablevscroll".
t_kiv_err set_enablevscroll(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    return set_scroll(x->enablevscroll, x, ac, av);
}

// The order of the tests matters: the pointer is checked for null, then for being a live object,
// and only then asked for the attribute.
bool owner_has_attribute(t_patcherview* x, symbol* name)
{
    return x->owner && !object_isnogood(x->owner) && object_attr_get(x->owner, name);
}

// The owner's attribute of the same name when it has one, else the patcher's.
t_kiv_err get_from_owner_or_patcher(t_patcherview* x, void* attr, t_atom_long* ac, atom** av)
{
    // Asks the attribute for its own name, so that one getter can serve "dirty", "name",
    // "filepath", "savefilepath" and "filename". A new table row of this kind needs no code of its
    // own.
    symbol* name = static_cast<symbol*>(object_method(attr, gensym("getname")));
    if (!name)
        return -1;
    if (owner_has_attribute(x, name))
        return object_attr_getvalueof(x->owner, name, ac, av);
    // Reached only when the owner lacks the attribute. Once the owner has it, its result is final,
    // even an error.
    return x->patcher ? object_attr_getvalueof(x->patcher, name, ac, av) : -1;
}

// Unlike the getter, this falls back to the patcher in two cases: when the owner has no "dirty",
// and when the owner has it but refuses the value.
t_kiv_err set_dirty(t_patcherview* x, void* attr, t_atom_long ac, atom* av)
{
    static symbol* s_dirty = gensym("dirty");
    if (owner_has_attribute(x, s_dirty) && object_attr_setvalueof(x->owner, s_dirty, ac, av) == 0)
        return 0;
    return x->patcher ? object_attr_setvalueof(x->patcher, s_dirty, ac, av) : -1;
}

// The deciding view of the window's look: without tabs, the view itself.
t_kiv_err get_bgcolor(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    if (!x->patcher)
        return -1;
    // The choice follows this view's locked flag, so two views of one patcher can answer different
    // colours at the same time. The caller's buffer is handed on for the patcher's attribute to
    // fill.
    return object_attr_getvalueof(x->patcher, gensym(x->locked ? "locked_bgcolor" : "editing_bgcolor"), ac, av);
}

// The setter of "bgcolor", whose value is derived from the patcher on each read and has no field
// here to store into.
t_kiv_err refuse(t_patcherview*, void*, t_atom_long, atom*)
{
    return -1;
}

// Renames the request for the patcher only. The owner is not consulted, unlike in
// get_from_owner_or_patcher.
t_kiv_err get_transparentbg(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    return x->patcher ? object_attr_getvalueof(x->patcher, gensym("enabletransparentbgwithtitlebar"), ac, av) : -1;
}

t_kiv_err set_grid(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const char grid = atom_getlong(av) != 0;
    // Repaints only on a real change, so this test must come before the field is overwritten.
    // Asking for the repaint first is fine, as JUCE only marks the area and paints later, when the
    // new value is in place.
    if (grid != x->grid && x->component)
        x->component->repaint();
    x->grid = grid;
    return 0;
}

t_kiv_err set_fitinwindow(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    x->fitinwindow = atom_getlong(av) != 0;
    return 0;
}

// Insists on an integer atom. A float or a symbol returns an error and leaves the flag as it was,
// where set_fitinwindow converts whatever it is given.
t_kiv_err set_inhibitosboundsconstraints(t_patcherview* x, void*, t_atom_long ac, atom* av)
{
    char value = 0;
    if (!integer_argument(ac, av, value))
        return -1;
    x->inhibitosboundsconstraints = value;
    return 0;
}

// The box being edited in place, else the selection, else the patcher.
t_kiv_err get_fonttarget(t_patcherview* x, void* attr, t_atom_long* ac, atom** av)
{
    // Success alone is not enough: the call may succeed with no atoms when nothing is being
    // edited, and the count test then lets the selection answer.
    if (view_get_editbox(x, attr, ac, av) == 0 && ac && *ac > 0)
        return 0;
    return view_get_selectedboxes(x, attr, ac, av);
}

// May answer the root view's frame, while the default setter writes this view's own field. What is
// read is therefore not always what this view stores.
t_kiv_err get_patcherframe(t_patcherview* x, void*, t_atom_long* ac, atom** av)
{
    return answer_object(ac, av, frame_or_root_frame(x));
}

// Carried by the rows that have no setter of their own, and by "bgcolor", whose setter refuses.
constexpr t_atom_long kReadOnly = 0x202;
// Negative because no real offset can be. Zero would not do, since it is the offset of the first
// field, ob.
constexpr std::ptrdiff_t kNoField = -1;

// One row of the table that make_attribute turns into an attribute. For a row with a field, the
// type must match the member's real width, because a default getter or setter knows the memory
// only by type and offset: "char" for the char flags, "long" for drawerwidth.
struct Attribute {
    const char* name;
    const char* type;
    t_atom_long count;  // values; more than 1 is a fixed array
    t_atom_long flags;
    std::ptrdiff_t offset;  // kNoField: the getter and setter do all the work
    method get;             // null: the default getter of the field
    method set;             // null: the default setter of the field
};

// The cast gives a signed value, so offsets can be compared with kNoField. The macro is undefined
// again after the table.
#define FIELD(f) static_cast<std::ptrdiff_t>(offsetof(t_patcherview, f))

// The declared order.
const Attribute kAttributes[] = {
    {"visible", "char", 1, 0, FIELD(visible), nullptr, as_method(&view_set_visible)},
    {"locked", "char", 1, 0, FIELD(locked), nullptr, as_method(&set_locked)},
    {"autolockunselected", "char", 1, 0, FIELD(autolockunselected), nullptr, nullptr},
    {"operateselected", "char", 1, 0, FIELD(operateselected), nullptr, nullptr},
    {"unlockedinteraction", "char", 1, 0, FIELD(unlockedinteraction), nullptr, nullptr},
    {"presentation", "char", 1, 0, FIELD(presentation), nullptr, as_method(&view_set_presentation)},
    {"zoomfactor", "float64", 1, 0, kNoField, as_method(&get_zoomfactor), as_method(&set_zoomfactor)},
    {"nextview", "object", 1, kReadOnly, kNoField, as_method(&get_nextview), nullptr},
    {"rect", "float64", 4, 0, kNoField, as_method(&get_area<get_view_rect>), as_method(&set_area<set_view_rect>)},
    {"windowrect", "float64", 4, 0, kNoField, as_method(&get_area<get_window_rect>),
     as_method(&set_area<set_window_rect>)},
    {"viewspan", "float64", 4, kReadOnly, kNoField, as_method(&get_area<get_view_span>), nullptr},
    {"minimumviewspan", "float64", 4, 0, FIELD(minimumviewspan), nullptr, nullptr},
    {"visiblecanvasrect", "float64", 4, 0, kNoField, as_method(&get_area<get_visible_canvas_rect>),
     as_method(&set_area<set_visible_canvas_rect>)},
    {"unclippedcanvasrect", "float64", 4, kReadOnly, kNoField,
     as_method(&get_area<get_visible_canvas_rect>), nullptr},
    {"patcher", "object", 1, kReadOnly, FIELD(patcher), nullptr, nullptr},
    {"topview", "object", 1, kReadOnly, kNoField, as_method(&get_topview), nullptr},
    {"viewownswindow", "object", 1, kReadOnly, kNoField, as_method(&get_viewownswindow), nullptr},
    {"owner", "object", 1, 0, FIELD(owner), nullptr, nullptr},
    {"listwindow", "char", 1, 0, FIELD(listwindow), nullptr, nullptr},
    {"enablehscroll", "char", 1, 0, FIELD(enablehscroll), nullptr, as_method(&set_enablehscroll)},
    {"enablevscroll", "char", 1, 0, FIELD(enablevscroll), nullptr, as_method(&set_enablevscroll)},
    {"hashorizscroll", "char", 1, 0, FIELD(enablehscroll), nullptr, as_method(&set_enablehscroll)},
    {"hasvertscroll", "char", 1, 0, FIELD(enablevscroll), nullptr, as_method(&set_enablevscroll)},
    {"selectedboxes", "object", 0, 0, kNoField, as_method(&view_get_selectedboxes),
     as_method(&view_set_selectedboxes)},
    {"fonttarget", "object", 0, kReadOnly, kNoField, as_method(&get_fonttarget), nullptr},
    {"selectedlines", "object", 0, 0, kNoField, as_method(&view_get_selectedlines),
     as_method(&view_set_selectedlines)},
    {"editbox", "object", 0, kReadOnly, kNoField, as_method(&view_get_editbox), nullptr},
    {"dirty", "char", 1, 0, kNoField, as_method(&get_from_owner_or_patcher), as_method(&set_dirty)},
    {"title", "symbol", 1, 0, FIELD(title), as_method(&view_get_title), nullptr},
    {"titleoverride", "long", 1, kReadOnly, kNoField, as_method(&view_get_titleoverride), nullptr},
    {"name", "symbol", 1, kReadOnly, kNoField, as_method(&get_from_owner_or_patcher), nullptr},
    {"filepath", "symbol", 1, kReadOnly, kNoField, as_method(&get_from_owner_or_patcher), nullptr},
    {"savefilepath", "symbol", 1, kReadOnly, kNoField, as_method(&get_from_owner_or_patcher), nullptr},
    {"filename", "symbol", 1, kReadOnly, kNoField, as_method(&get_from_owner_or_patcher), nullptr},
    {"enabletransparentbgwithtitlebar", "char", 1, kReadOnly, kNoField, as_method(&get_transparentbg), nullptr},
    {"bgcolor", "float64", 4, kReadOnly, kNoField, as_method(&get_bgcolor), as_method(&refuse)},
    {"active", "char", 1, 0, FIELD(active), nullptr, nullptr},
    {"showcpuusage", "char", 1, 0, FIELD(showcpuusage), nullptr, nullptr},
    {"grid", "char", 1, 0, FIELD(grid), nullptr, as_method(&set_grid)},
    {"gridsnap", "char", 1, 0, FIELD(gridsnap), nullptr, nullptr},
    {"snaptoobjects", "char", 1, 0, FIELD(snaptoobjects), nullptr, nullptr},
    {"toolbarid", "symbol", 1, 0, FIELD(toolbarid), nullptr, as_method(&view_set_toolbarid)},
    {"toolbarvisible", "char", 1, 0, FIELD(toolbarvisible), nullptr, as_method(&view_set_toolbarvisible)},
    {"keydelegate", "object", 1, 0, FIELD(keydelegate), nullptr, nullptr},
    {"captionowner", "object", 1, 0, FIELD(captionowner), nullptr, nullptr},
    {"fitinwindow", "char", 1, 0, FIELD(fitinwindow), nullptr, as_method(&set_fitinwindow)},
    {"drawerwidth", "long", 1, 0, FIELD(drawerwidth), as_method(&view_get_drawerwidth), nullptr},
    {"overridelockedcommandenable", "char", 1, 0, FIELD(overridelockedcommandenable), nullptr, nullptr},
    {"inhibitosboundsconstraints", "char", 1, 0, FIELD(inhibitosboundsconstraints), nullptr,
     as_method(&set_inhibitosboundsconstraints)},
    {"findmaster", "object", 1, 0, FIELD(findmaster), nullptr, nullptr},
    {"ismappingenabled", "char", 1, kReadOnly, FIELD(ismappingenabled), nullptr, nullptr},
    {"mapping_ctx_box", "object", 1, kReadOnly, FIELD(mapping_ctx_box), nullptr, nullptr},
    {"drawercontroller", "object", 1, 0, FIELD(drawercontroller), nullptr, nullptr},
    {"patcherframe", "object", 1, 0, FIELD(patcherframe), as_method(&get_patcherframe), nullptr},
};

#undef FIELD

void* make_attribute(const Attribute& a)
{
    symbol* type = gensym(a.type);
    // This test must come first. "rect" has a count of 4 but no field, and would otherwise be
    // built as an array at offset -1. For such rows the count is not used: the getter and setter
    // fix the number of values themselves.
    if (a.offset == kNoField)
        return attribute_new(a.name, type, a.flags, a.get, a.set);
    // Only "minimumviewspan" comes this way, with four doubles stored in the view itself.
    if (a.count > 1)
        return attr_offset_array_new(a.name, type, a.count, a.flags, a.get, a.set, 0, a.offset);
    return attr_offset_new(a.name, type, a.flags, a.get, a.set, a.offset);
}

}  // namespace

void add_attributes(kivclass* c)
{
    // Rows are added from top to bottom, so moving a row changes the declared order. An attribute
    // that could not be made is skipped and the rest are still added.
    for (const Attribute& a : kAttributes)
        if (void* attr = make_attribute(a))
            class_addattr(c, attr);
}

// Reduces both fields again, although the scroll setters already store 0 or 1, because other code
// can write them directly. Both go to the component together, so a change to one flag applies the
// other again with its current value.
void apply_scroll_flags(t_patcherview* x)
{
    x->enablehscroll = x->enablehscroll != 0;
    x->enablevscroll = x->enablevscroll != 0;
    if (x->component)
        x->component->setScrolling(x->enablehscroll, x->enablevscroll);
}

}  // namespace kiv::patcherview
