// The edit menu of a patcher toolbar: removes the clicked item from the patcher's toolbar or
// adds one the toolbar definition offers but the patcher does not show.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/patcher_toolbar.h"
#include "kiv/jpopupmenu.h"

namespace kiv::app {

class PatcherToolbarEditorMouseListener : public juce::MouseListener {
public:
    explicit PatcherToolbarEditorMouseListener(PatcherToolbarComponent& toolbar) : toolbar_(toolbar) {}
    void mouseDown(const juce::MouseEvent& e) override;

    // Shows the edit menu and answers the choice (tests replace it); null: the real popup.
    static inline int (*s_popup)(PatcherToolbarComponent& toolbar, t_jpopupmenu* menu) = nullptr;

private:
    PatcherToolbarComponent& toolbar_;
};

}  // namespace kiv::app
