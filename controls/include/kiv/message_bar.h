// The bar that slides in above a patcher canvas: an error with its object's class, a link and a
// clear button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "kiv/types.h"

namespace kiv::controls {

class MessageBarComponent;

class MessageBarComponentListener {
public:
    virtual ~MessageBarComponentListener() = default;
    virtual void messageBarClicked(MessageBarComponent* bar) = 0;
    virtual void messageBarClearButtonClicked(MessageBarComponent* bar) = 0;
    virtual void messageBarLinkButtonClicked(MessageBarComponent* bar, juce::Button* button) = 0;
};

class MessageBarComponent : public juce::Component {
public:
    static constexpr int barHeight = 26;
    // The most characters the one-line bar lays out of a text; error texts may be any length.
    static constexpr int maxShownLength = 1000;

    MessageBarComponent();
    ~MessageBarComponent() override;

    // Stores the message. Answers true, with link and check box removed, when the message is
    // empty or the user chose not to see messages of this dont-show id again; else adds the
    // "Don't show again" check box (labelled with the given text, or the default) when there is
    // an id, the link when there is a text or address, and answers false.
    bool setMessage(const juce::String& className, const juce::String& message, const juce::String& linkText,
                    const juce::String& hyperlink, symbol* dontShowId, juce::String& dontShowKey,
                    const juce::String& checkBoxText = {});

    void addMessageBarListener(MessageBarComponentListener* l) { listeners_.add(l); }
    void removeMessageBarListener(MessageBarComponentListener* l) { listeners_.removeFirstMatchingValue(l); }

    // Whether the user suppressed a dont-show id; installed by the application (none: never).
    static inline bool (*isSuppressed)(symbol* id) = nullptr;
    // Stores the check box's state (0 or 1) under a dont-show id.
    static inline void (*suppress)(symbol* id, long on) = nullptr;

    const juce::String& getClassName() const { return className_; }
    const juce::String& getMessage() const { return message_; }
    juce::HyperlinkButton* getLinkButton() { return link_.get(); }
    // The "Don't show again" check box, while the message has a dont-show id.
    juce::Button* getDontShowButton() { return dontShow_.get(); }
    // The close button: a press on this square at the right end, released on it, clears.
    juce::Rectangle<int> closeButtonSquare() const;
    // Where the message text is drawn: after the class name, ending before the close button
    // and the buttons left of it.
    juce::Rectangle<int> messageBox() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // A press left of the close button tells the listeners that the bar was clicked.
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    class Link;
    void notify(const std::function<void(MessageBarComponentListener&, MessageBarComponent*)>& call);
    void notifyClear();
    void setDontShowAgain(symbol* id, const juce::String& text);
    juce::Rectangle<float> closeButtonCircle() const;
    int hyperLinkWidth() const;

    juce::String className_, message_, shownTitle_, shown_;
    symbol* dontShowId_ = nullptr;
    bool pressed_ = false, over_ = false;
    std::unique_ptr<juce::HyperlinkButton> link_;
    std::unique_ptr<juce::ToggleButton> dontShow_;
    juce::Array<MessageBarComponentListener*> listeners_;
};

}  // namespace kiv::controls
