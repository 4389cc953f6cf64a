// The strip a window shows next to a toolbar button to take a name at once, without a dialog:
// the client object supplies every text and does the saving; the strip shows the outcome and
// fades out. A client freed while the strip is up is never called again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/find_component.h"
#include "kiv/types.h"
#include "kiv/watched_object.h"


namespace kiv::app {

class PatcherFrameComponent;

class SaveByNameComponent : public juce::Component,
                            private juce::TextEditor::Listener,
                            private juce::Button::Listener,
                            private juce::Timer,
                            private juce::ComponentListener {
public:
    static constexpr int stripWidth = 310, textX = 18, fadeTime = 400, hoverCheckTime = 100;

    explicit SaveByNameComponent(PatcherFrameComponent& frame);
    ~SaveByNameComponent() override;

    void setOwner(object* client);
    // true starts the input phase, false ends it.
    void activate(bool start);
    // Places the strip at the bottom of the frame, its left edge at the command button's right.
    void layout();
    juce::String textForPhase() const;

    object* getOwner() const { return owner_.get(); }
    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }
    bool isReturnPressed() const { return returnPressed_; }
    long getCount() const { return count_; }
    // The display time of the outcome now counting down, in milliseconds; 0 when none.
    int getDisplayTime() const { return isTimerRunning() && !expiredWhileHovered_ ? getTimerInterval() : 0; }
    juce::TextEditor& getEditor();
    juce::Button& getLink() { return *link_; }

    void mouseExit(const juce::MouseEvent&) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Once the outcome shows, only the link takes the pointer: the buttons under the strip keep
    // their clicks.
    bool hitTest(int x, int y) override;

private:
    void timerCallback() override;
    void buttonClicked(juce::Button*) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    // Fades out and lets the client go.
    void disappear();
    void listenToFrame(bool listen);
    const char* clientString(const char* message) const;
    bool pointerInside() const;

    PatcherFrameComponent& frame_;
    std::unique_ptr<controls::ClearableTextEditor> editor_;
    toolkit::WatchedObject owner_;
    bool finished_ = false;
    long count_ = 1;
    bool returnPressed_ = false;
    bool cancelled_ = false;
    bool expiredWhileHovered_ = false;
    bool listening_ = false;
    std::unique_ptr<controls::UnderlinedButton> link_;
};

// Lets the Save Snippet request object show this strip, save through the patcher view and
// reset its menu command.
void install_favoritesave_services();

}  // namespace kiv::app
