// The editing gestures every patcher view's editor starts with. Each group of operations is
// built by its own files under gestures/; this class only holds their state and forwards.
#pragma once

#include "component/mouse_gestures.h"

namespace kiv::patcherview {

class EditingGestures : public MouseGestures {
public:
    EditingGestures();
    ~EditingGestures() override;

    // Connecting and re-connecting cords.

    // Moving and sizing boxes.

    // Duplication, extraction and box groups.
    void duplicateSelection(PatcherComponent& pc) override;
    bool canExtractBox(PatcherComponent& pc, object* box) override;
    void extractBox(PatcherComponent& pc, object* box) override;
    bool boxIsGrouped(PatcherComponent& pc, object* box) override;
    bool handleBoxGroup(PatcherComponent& pc, SelectableComponent* box,
                        std::vector<SelectableComponent*>* selection) override;

private:
    // Connecting and re-connecting cords.

    // Moving and sizing boxes.

    // Duplication, extraction and box groups.
};

}  // namespace kiv::patcherview
