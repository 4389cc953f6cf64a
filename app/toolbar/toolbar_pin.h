// The pin on a toolbar's inner edge that pins or unpins it, explained by a caption.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/patcher_toolbar.h"
#include "toolbar/toolbar_caption.h"

namespace kiv::app {

class PatcherToolbarPinComponent : public juce::Component, public ToolbarCaptionContainer {
public:
    explicit PatcherToolbarPinComponent(PatcherToolbarComponent& toolbar);
    ~PatcherToolbarPinComponent() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    // Shows the caption.
    void expand();

private:
    PatcherToolbarComponent& toolbar_;
};

}  // namespace kiv::app
