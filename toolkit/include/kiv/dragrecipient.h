#pragma once
// A component's side of the program's drags: the mix-in that turns a component into a drop
// target. It takes the toolkit's own drags (whose description is the drag object's payload
// text), files from the operating system and text from other applications, and talks to a
// kernel object, the receiver, by messages: "acceptsdrag" (it adds drop actions),
// "couldacceptdrag", "dragenter", "dragmove", "dragexit", and at the end "dragdrop" or
// "dragfail".
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jdrag.h"

namespace kiv::toolkit {

class DragRecipient : public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      public juce::TextDragAndDropTarget,
                      public juce::Timer {
public:
    explicit DragRecipient(juce::Component* recipient);
    ~DragRecipient() override;

    // The component whose coordinates drop positions are in.
    void setRecipientComponent(juce::Component* recipient) { recipient_ = recipient; }

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // The kernel object that gets the drag messages, and the object passed along with them.
    virtual object* getDragReceiver() = 0;
    virtual void* getDragReference() = 0;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    bool isInterestedInTextDrag(const juce::String& text) override;
    void textDragEnter(const juce::String& text, int x, int y) override;
    void textDragMove(const juce::String& text, int x, int y) override;
    void textDragExit(const juce::String& text) override;
    void textDropped(const juce::String& text, int x, int y) override;

    void timerCallback() override;

    // The drag the payload text names (null when none or without a receiver); refreshes the
    // reference.
    t_jdrag* getDrag(const juce::String& text);
    // Text from another application as a payload: "color: AARRGGBB" a colour, else a URL.
    static juce::String interpretText(const juce::String& text);

private:
    bool fetchReceiver();
    void move(t_jdrag* drag, juce::Component* source, juce::Point<int> at);
    t_jdrag* fileDrag(const juce::StringArray& files);
    void startHover(t_jdrag* drag, juce::Component* source);
    SourceDetails textDetails(const juce::String& text, juce::Point<int> at);

    object* receiver_ = nullptr;
    void* reference_ = nullptr;
    juce::Component* recipient_ = nullptr;
    t_jdrag* hoverDrag_ = nullptr;
    juce::WeakReference<juce::Component> hoverSource_;
};

}  // namespace kiv::toolkit
