// The selection rule of box groups: a press selects the whole group, until one member is
// selected on its own; then presses on other members of that group select them on their own.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "kiv/atom.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

// The boxes of the box's group, in the group's order; empty when it is in none.
std::vector<object*> group_of(object* box)
{
    std::vector<object*> out;
    auto lookup = neighbours().boxgroup_boxes_forbox;
    t_atom_long n = 0;
    atom* boxes = nullptr;
    if (!box || !lookup || lookup(box, &n, &boxes) != 0)
        return out;
    for (t_atom_long i = 0; i < n && boxes; ++i)
        if (auto* b = static_cast<object*>(atom_getobj(boxes + i)))
            out.push_back(b);
    if (boxes)
        sysmem_freeptr(boxes);
    return out;
}

}  // namespace

bool EditingGestures::boxIsGrouped(PatcherComponent&, object* box)
{
    return !group_of(box).empty();
}

bool EditingGestures::handleBoxGroup(PatcherComponent& pc, SelectableComponent* box,
                                     std::vector<SelectableComponent*>* selection)
{
    const std::vector<object*> group = box ? group_of(box->getObject()) : std::vector<object*>{};
    if (group.empty())
        return false;
    object* individual = pc.getBoxOfComponent(pc.groupIndividualSelection.getComponent());
    if (individual && std::find(group.begin(), group.end(), individual) != group.end()) {
        pc.groupIndividualSelection = box;
        if (selection)
            selection->push_back(box);
        else
            pc.setSelectedBoxes(std::vector<object*>{box->getObject()});
        return true;
    }
    pc.groupIndividualSelection = nullptr;
    if (selection) {
        for (object* b : group)
            if (auto* c = dynamic_cast<SelectableComponent*>(pc.getBoxComponent(b)))
                selection->push_back(c);
    } else {
        pc.setSelectedBoxes(group);
    }
    return true;
}

}  // namespace kiv::patcherview
