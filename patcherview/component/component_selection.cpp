// The editor's selection services: the selected and hidden boxes and cords as object lists
// and atom lists, and the view state they depend on.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/object_atoms.h"
#include "component/patcher_component.h"
#include "gestures/scale_frame.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

// Shared answer of the list getters when there is nothing to hand out. Each output is cleared only
// if the caller passed a pointer for it, so either may be null, and -1 tells the caller that no
// array was allocated.
t_atom_long answer_none(t_atom_long* count, atom** atoms)
{
    if (count)
        *count = 0;
    if (atoms)
        *atoms = nullptr;
    return -1;
}

// Copies the object pointers into a new sysmem block and leaves that block to the caller, since
// nothing here keeps or frees it. Three objects give a count of 3, an array of three atoms and the
// result 0. An empty list allocates nothing and gives a count of 0, a null array and -1.
t_atom_long answer_list(const std::vector<object*>& objects, t_atom_long* count, atom** atoms)
{
    if (!count || !atoms || objects.empty())
        return answer_none(count, atoms);
    *count = static_cast<t_atom_long>(objects.size());
    *atoms = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * objects.size()));
    // The count is already set here, so a failed allocation goes through answer_none to bring it
    // back to 0.
    if (!*atoms)
        return answer_none(count, atoms);
    for (size_t i = 0; i < objects.size(); ++i)
        atom_setobj(*atoms + i, objects[i]);
    return 0;
}

// Writes the flag on every object of `all`, so `hidden` replaces the former hidden set and does
// not add to it. With all = {a, b, c} and hidden = {b}, b gets 1 while a and c get 0, even if they
// were hidden before. An object in `hidden` but not in `all` is left untouched.
void set_hidden_flags(const std::vector<object*>& all, const std::vector<object*>& hidden)
{
    for (object* o : all)
        object_attr_setlong(o, gensym("hidden"), std::find(hidden.begin(), hidden.end(), o) != hidden.end() ? 1 : 0);
}

}  // namespace

// An editor without a view counts as unlocked.
bool PatcherComponent::getLocked() const
{
    return patcherView && patcherview_get_locked(reinterpret_cast<object*>(patcherView));
}

bool PatcherComponent::getPresentation() const
{
    return patcherView && patcherview_get_presentation(reinterpret_cast<object*>(patcherView));
}

BoxComponent* PatcherComponent::boxComponentFromBox(object* box) const
{
    return as_box_component(getBoxComponent(box));
}

std::vector<object*> PatcherComponent::getSelectedBoxes() const
{
    return selectedBoxes.objects();
}

// Replaces the box selection. Boxes that have no view in this editor are dropped silently, and in
// presentation so are those not marked for presentation, so the resulting selection can be smaller
// than the list passed in.
void PatcherComponent::setSelectedBoxes(const std::vector<object*>& boxes)
{
    const bool presentation = getPresentation();
    std::vector<SelectableComponent*> components;
    for (object* b : boxes)
        if (BoxComponent* c = boxComponentFromBox(b); c && (!presentation || jbox_get_presentation(b)))
            components.push_back(c);
    selectedBoxes.setSelectedComponents(components);
}

std::vector<object*> PatcherComponent::getSelectedLines() const
{
    return selectedLines;
}

// In presentation the call changes nothing, not even for an empty list. The comparison depends on
// order, so the same cords listed in another order count as a change and are announced.
void PatcherComponent::setSelectedLines(const std::vector<object*>& lines)
{
    if (getPresentation() || lines == selectedLines)
        return;
    // The old list is copied before the assignment because update_line_selection takes both the
    // former and the new selection.
    const std::vector<object*> before = selectedLines;
    selectedLines = lines;
    update_line_selection(*this, before, selectedLines);
    if (patcherView)
        object_notify(patcherView, gensym("attr_modified"), object_attr_get(patcherView, gensym("selectedlines")));
}

// In mapping mode the answer is that nothing is selected, although the selection itself is kept.
t_atom_long PatcherComponent::getSelectedBoxes(t_atom_long* count, atom** atoms, t_atom_long before,
                                               t_atom_long after) const
{
    if (patcherView && object_attr_getlong(patcherView, gensym("ismappingenabled")))
        return answer_none(count, atoms);
    return selectedBoxes.getSelectedObjects(count, atoms, before, after);
}

t_atom_long PatcherComponent::getSelectedLines(t_atom_long* count, atom** atoms) const
{
    if (patcherView && object_attr_getlong(patcherView, gensym("ismappingenabled")))
        return answer_none(count, atoms);
    return fill_object_atoms(selectedLines, count, atoms, 0, 0);
}

// A null atom array or a missing view turns into an empty vector, which clears the box selection.
void PatcherComponent::setSelectedBoxes(t_atom_long count, atom* atoms)
{
    setSelectedBoxes(patcherView && atoms ? boxes_of(patcherView, count, atoms) : std::vector<object*>());
}

// A null atom array or a missing view asks for an empty selection, but the list overload still
// ignores the request in presentation.
void PatcherComponent::setSelectedLines(t_atom_long count, atom* atoms)
{
    setSelectedLines(patcherView && atoms ? lines_of(patcherView, count, atoms) : std::vector<object*>());
}

// Looks only at boxes that have a view in this editor. When none is hidden the result is -1 with a
// null array, not 0.
t_atom_long PatcherComponent::getHiddenBoxes(t_atom_long* count, atom** atoms) const
{
    std::vector<object*> hidden;
    for (const auto& c : boxComponents)
        if (object_attr_getlong(c->getObject(), gensym("hidden")))
            hidden.push_back(c->getObject());
    return answer_list(hidden, count, atoms);
}

// Walks the patcher's own cord list, not the cord views, so a cord counts whether or not a view
// exists for it.
t_atom_long PatcherComponent::getHiddenLines(t_atom_long* count, atom** atoms) const
{
    std::vector<object*> hidden;
    for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
        if (object_attr_getlong(l, gensym("hidden")))
            hidden.push_back(l);
    return answer_list(hidden, count, atoms);
}

// A count of zero or less, a null array or a missing view gives an empty list, which clears the
// hidden flag of every box in this editor. The result is 0 in each case.
t_atom_long PatcherComponent::setHiddenBoxes(t_atom_long count, atom* atoms)
{
    std::vector<object*> all;
    for (const auto& c : boxComponents)
        all.push_back(c->getObject());
    set_hidden_flags(all, count > 0 && patcherView && atoms ? boxes_of(patcherView, count, atoms) : std::vector<object*>());
    return 0;
}

t_atom_long PatcherComponent::setHiddenLines(t_atom_long count, atom* atoms)
{
    std::vector<object*> all;
    // The cords are gathered first, so the walk along the list has ended before any attribute is
    // set.
    for (object* l = jpatcher_get_firstline(reinterpret_cast<object*>(patcher)); l; l = jpatchline_get_nextline(l))
        all.push_back(l);
    set_hidden_flags(all, count > 0 && patcherView && atoms ? lines_of(patcherView, count, atoms) : std::vector<object*>());
    return 0;
}

// Without a box this reports the view's setting alone. With a box, the setting must be on, the box
// must not ignore clicks, and it must not opt out through its own method.
bool PatcherComponent::getAutoLockUnselected(BoxComponent* boxComponent) const
{
    const t_atom_long value = patcherView ? object_attr_getlong(patcherView, gensym("autolockunselected")) : 0;
    if (!boxComponent || value == 0)
        return value != 0;
    object* box = boxComponent->getObject();
    if (jbox_get_ignoreclick(box))
        return false;
    // The method is called only if the box has it, and a nonzero answer opts the box out. A box
    // without the method follows the view's setting.
    return !(zgetfn(box, gensym("noautolockunselected")) && object_method(box, gensym("noautolockunselected")));
}

void PatcherComponent::notifySelectionChanged()
{
    // A frame in the middle of a drag forgets the boxes that go instead (its gesture is open).
    if (BoxScalingComponent* frame = scaling_component(*this); frame && !frame->dragging) {
        boxScalingComponent.reset();
        selectedBoxes.updateComponents();
    }
}

namespace {

// The cast yields null both for a missing frame and for a component of another type, so either one
// answers false.
bool scaling_in_mode(const std::unique_ptr<juce::Component>& frame, int mode)
{
    const auto* f = dynamic_cast<const BoxScalingComponent*>(frame.get());
    return f && f->getScaleMode() == mode;
}

}  // namespace

bool PatcherComponent::isScaleActive() const
{
    return scaling_in_mode(boxScalingComponent, BoxScalingComponent::ScaleModeObjects);
}

bool PatcherComponent::isScaleSpaceActive() const
{
    return scaling_in_mode(boxScalingComponent, BoxScalingComponent::ScaleModeSpacing);
}

// Cords cannot stay selected in a locked view or in presentation. The list is cleared here
// directly because setSelectedLines returns early in presentation and would leave it as it was.
void PatcherComponent::updateSelectionForView()
{
    selectedBoxes.updateSelectionForView();
    if (getLocked() || getPresentation()) {
        const std::vector<object*> before = selectedLines;
        const bool had = !selectedLines.empty();
        selectedLines.clear();
        update_line_selection(*this, before, selectedLines);
        // Only a selection that really was emptied is announced, so repeated visibility updates
        // send no needless notifications.
        if (had && patcherView)
            object_notify(patcherView, gensym("attr_modified"), object_attr_get(patcherView, gensym("selectedlines")));
    }
}

}  // namespace kiv::patcherview
