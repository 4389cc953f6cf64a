// The selection of a view: side effects of selecting and deselecting, the rule that keeps it
// valid for the view's mode, and its atom lists.
#include "component/selection.h"

#include <algorithm>
#include <cstdint>

#include "boxview/box_component.h"
#include "component/object_atoms.h"
#include "component/patcher_component.h"
#include "gestures/size_handle.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

bool SelectableComponent::isSelected() const
{
    // A component whose property was not set yet yields a void value, which converts to false.
    return static_cast<bool>(getProperties()[PatcherComponent::PROP_SELECTED]);
}

// In presentation, a box with neither flag gets only the handles {3, 3} and {7, 7}; growboth alone
// gives eight handles, growy alone the four corners, and both flags the corners plus {1, 1} and
// {5, 5}. Outside presentation there are four handles in each case, and only their modes differ.
std::vector<SizingHandle> sizing_handles(bool presentation, bool growy, bool growboth)
{
    std::vector<SizingHandle> handles;
    const std::vector<SizingHandle> corners{{0, 0}, {2, 2}, {4, 4}, {6, 6}};
    if (presentation) {
        if (!growy) {
            handles.insert(handles.end(), {{3, 3}, {7, 7}});
            if (!growboth)
                return handles;
        }
        if (growboth)
            handles.insert(handles.end(), {{1, 1}, {5, 5}});
        handles.insert(handles.end(), corners.begin(), corners.end());
        return handles;
    }
    // A box that cannot grow in height: the corners move only the left or the right edge.
    if (!growy && !growboth)
        return {{7, 0}, {3, 2}, {3, 4}, {7, 6}};
    return corners;
}

void SelectedComponentSet::itemSelected(SelectableComponent* component)
{
    // The base set has already added the component when this runs, so a refusal has to take it out
    // again. Quiet mode keeps that removal from notifying, and the earlier quiet state is put back
    // because the caller may have set it.
    if (!component->canSelect()) {
        const bool wasQuiet = quiet;
        quiet = true;
        deselect(component);
        quiet = wasQuiet;
        return;
    }
    applyState(component, true);
}

void SelectedComponentSet::itemDeselected(SelectableComponent* component)
{
    applyState(component, false);
}

void SelectedComponentSet::applyState(SelectableComponent* component, bool selected)
{
    if (quiet) {
        component->getProperties().set(PatcherComponent::PROP_SELECTED, selected);
        return;
    }
    // The property is set before the calls below, because updateComponent reads it through
    // isSelected to decide on the handles.
    component->getProperties().set(PatcherComponent::PROP_SELECTED, selected);
    component->selectionStatusChanged(selected);
    component->repaint();
    // Cords come to the front on selecting and on deselecting; boxes keep their stacking order.
    const bool box = component->getType() == gensym("box");
    if (!box)
        component->toFront(false);
    if (t_patcherview* view = owner.getPatcherView())
        object_notify(view, gensym("attr_modified"), object_attr_get(view, gensym(box ? "selectedboxes" : "selectedlines")));
    updateComponent(component);
    owner.notifySelectionChanged();
}

void SelectedComponentSet::updateSelectionForView()
{
    if (owner.getLocked()) {
        deselectAll();
    } else if (owner.getPresentation()) {
        // Runs backwards because deselect shrinks the set; the indices still to visit stay valid.
        for (int i = getNumSelected(); i-- > 0;) {
            SelectableComponent* c = getSelectedItem(i);
            if (c->getType() != gensym("box") || !jbox_get_presentation(c->getObject()))
                deselect(c);
        }
    }
    // Boxes that stay selected need this too, since their handles depend on the presentation mode.
    updateComponents();
}

void SelectedComponentSet::updateComponents()
{
    for (int i = getNumSelected(); i-- > 0;)
        updateComponent(getSelectedItem(i));
}

void SelectedComponentSet::updateComponent(SelectableComponent* component)
{
    if (component->getType() != gensym("box"))
        return;
    auto* box = dynamic_cast<BoxComponent*>(component);
    if (!box)
        return;
    object* b = box->getObject();
    const bool presentation = owner.getPresentation();
    const bool growy = jbox_get_growy(b) != 0;
    const bool growboth = jbox_get_growboth(b) != 0;
    // Cleared first, so a deselected box, or one under a scaling frame, ends up with no handles.
    box->sizingHandles.clear();
    if (box->isSelected() && !owner.isScaleActive() && !owner.isScaleSpaceActive())
        box->sizingHandles = sizing_handles(presentation, growy, growboth);
    update_box_sizing_components(box);
}

t_atom_long fill_object_atoms(const std::vector<object*>& objects, t_atom_long* count, atom** atoms, t_atom_long before,
                              t_atom_long after)
{
    if (!count || !atoms || before < 0 || after < 0)
        return -1;
    // Paddings so large that the list cannot be allocated are refused before any arithmetic.
    constexpr t_atom_long kMaxAtoms = static_cast<t_atom_long>(PTRDIFF_MAX / sizeof(atom));
    const auto items = static_cast<t_atom_long>(objects.size());
    // Subtracting from the limit avoids overflow: the first test ensures that the second
    // difference cannot go below zero.
    if (before > kMaxAtoms - items || after > kMaxAtoms - items - before)
        return -1;
    // With before 1, three objects and after 2, the total is 6 and the objects land in slots 1 to
    // 3.
    const t_atom_long total = before + items + after;
    // A caller's array keeps its *count, and slots beyond the total are left untouched. An
    // allocated array is handed to the caller, with *count set to the total.
    if (*count != 0) {
        if (*count < total || !*atoms)
            return -1;
    } else {
        atom* made = total > 0 ? reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<size_t>(total))) : nullptr;
        if (total > 0 && !made)
            return -1;
        *count = total;
        *atoms = made;
    }
    atom* out = *atoms;
    for (t_atom_long i = 0; i < total; ++i) {
        out[i] = atom{};
        const t_atom_long item = i - before;
        if (item >= 0 && item < items)
            atom_setobj(out + i, objects[static_cast<size_t>(item)]);
    }
    return 0;
}

t_atom_long SelectedComponentSet::getSelectedObjects(t_atom_long* count, atom** atoms, t_atom_long before,
                                                     t_atom_long after) const
{
    return fill_object_atoms(objects(), count, atoms, before, after);
}

void SelectedComponentSet::setSelectedComponents(const std::vector<SelectableComponent*>& components)
{
    auto wanted = [&](SelectableComponent* c) { return std::find(components.begin(), components.end(), c) != components.end(); };
    // Collected before removing, because deselect changes the array being walked.
    std::vector<SelectableComponent*> leaving;
    for (SelectableComponent* c : getItemArray())
        if (!wanted(c))
            leaving.push_back(c);
    for (SelectableComponent* c : leaving)
        deselect(c);
    // Null entries are skipped, and a repeated one is already selected the second time. From {A,
    // B, C} and the array {C, D, D}, A and B leave, C sees no change and D is added once.
    for (SelectableComponent* c : components)
        if (c && !isSelected(c))
            addToSelection(c);
}

std::vector<object*> SelectedComponentSet::objects() const
{
    std::vector<object*> out;
    for (SelectableComponent* c : getItemArray())
        out.push_back(c->getObject());
    return out;
}

void SelectedComponentSet::forgetAll()
{
    // Quiet keeps applyState from calling the owner, but the property is still written, so the
    // components must be alive. Quiet is off afterwards, whatever it was before.
    quiet = true;
    deselectAll();
    quiet = false;
}

}  // namespace kiv::patcherview
