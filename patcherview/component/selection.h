// What a view selects: box and cord views derive from SelectableComponent; each view keeps its
// selected ones in a SelectedComponentSet. The "selected" property of a component mirrors
// membership, and painters read the property.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "component/zoom_controller.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;

class SelectableComponent : public ZoomableComponent {
public:
    explicit SelectableComponent(ZoomController* controller) : ZoomableComponent(controller) {}

    // The box or the patch line shown.
    virtual object* getObject() const = 0;
    // "box" for box views; anything else is a cord.
    virtual symbol* getType() const = 0;
    virtual bool canSelect() const { return true; }
    virtual void selectionStatusChanged(bool selected) { (void)selected; }
    bool isSelected() const;
};

// The sizing handles of a selected box, as (mode, position) pairs of SizingMode values.
struct SizingHandle {
    int mode;
    int position;
};
std::vector<SizingHandle> sizing_handles(bool presentation, bool growy, bool growboth);

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent*> {
public:
    explicit SelectedComponentSet(PatcherComponent& owner) : owner(owner) {}

    void itemSelected(SelectableComponent* component) override;
    void itemDeselected(SelectableComponent* component) override;

    // Locked: nothing stays selected; presentation: only presented boxes.
    void updateSelectionForView();
    // Rebuilds the sizing handles of a box view: none while a scaling frame shows.
    void updateComponent(SelectableComponent* component);
    // updateComponent for every selected item, from the last to the first.
    void updateComponents();
    // before empty atoms, one object atom per item, after empty atoms. A nonzero *count is the
    // capacity of the caller's array; 0 allocates one (none for no atoms). 0, or -1.
    t_atom_long getSelectedObjects(t_atom_long* count, atom** atoms, t_atom_long before, t_atom_long after) const;
    // Makes the set equal to the array with the fewest changes: removals in set order first,
    // then additions in array order.
    void setSelectedComponents(const std::vector<SelectableComponent*>& components);
    std::vector<object*> objects() const;
    // Empties the set without side effects; for the owner's destruction.
    void forgetAll();
    // While quiet, changes only set the components' "selected" property.
    void setQuiet(bool on) { quiet = on; }

private:
    void applyState(SelectableComponent* component, bool selected);
    PatcherComponent& owner;
    bool quiet = false;
};

}  // namespace kiv::patcherview
