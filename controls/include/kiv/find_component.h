// The find bar: a search field, the links Select All, Prev and Next, a Done button and two result
// labels. The bar searches nothing itself: every user action is a private message to its find
// master, which answers through the setters. A master freed while the bar is up is never called.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/clearable_text_editor.h"
#include "kiv/close_button.h"
#include "kiv/types.h"
#include "kiv/watched_object.h"

namespace kiv::controls {

// A link that opens no address: its clicks reach only its listeners.
class UnderlinedButton : public juce::HyperlinkButton {
public:
    explicit UnderlinedButton(const juce::String& text) : juce::HyperlinkButton(text, juce::URL()) {}
    void clicked() override {}
};

class FindComponent;

// A result text; a press on it tells the bar.
class FindComponentLabel : public juce::Label {
public:
    FindComponentLabel(const juce::String& name, const juce::String& text, FindComponent* owner);
    void mouseDown(const juce::MouseEvent&) override;
    // With newHeight >= 0 takes that height first; then fits the width to the text, plus the
    // height and 6.
    void changeWidthToFitText(int newHeight);

private:
    FindComponent* owner_;
};

class FindComponent : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public ClearableTextEditorListener {
public:
    static constexpr int barHeight = 26;

    explicit FindComponent(bool showSelectAll);
    ~FindComponent() override;

    void setFindMaster(object* master) { master_.reset(master); }
    object* getFindMaster() const { return master_.get(); }
    // Adds or removes the Select All button; the bar is not laid out again.
    void setSelectAllVisible(bool visible);
    // true selects the whole search text and gives the field the keyboard focus.
    void activateFind(bool activate);
    juce::String getFindText() { return field_.getEditor()->getText(); }
    // Replaces the text without telling the master.
    void setFindText(const juce::String& text);
    unsigned long getFindFlags() const { return flags_; }
    void setFindFlags(unsigned long flags) { flags_ = flags; }
    void setFindResult1Text(const juce::String& text);
    void setFindResult2Text(const juce::String& text);
    // Select All, Prev and Next together; the field and Done stay enabled.
    void setFindEnablement(bool enabled);
    void findComponentLabelClicked(FindComponentLabel* label);

    // Paints the bar's background when its look-and-feel is the application's; installed by the
    // application, which answers false for any other look-and-feel.
    static inline bool (*paintBarBackground)(juce::Component& bar, juce::Graphics& g, bool active) = nullptr;

    ClearableTextEditor& getSearchField() { return field_; }
    juce::TextEditor& getField() { return *field_.getEditor(); }
    juce::Button& getSelectAllButton() { return selectAll_; }
    juce::Button& getPrevButton() { return prev_; }
    juce::Button& getNextButton() { return next_; }
    CloseButton& getDoneButton() { return done_; }
    FindComponentLabel& getResultLabel(int i) { return i == 0 ? results1_ : results2_; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void buttonClicked(juce::Button* b) override;

private:
    void send(const char* message);

    toolkit::WatchedObject master_;
    ClearableTextEditor field_{false};
    UnderlinedButton selectAll_, prev_, next_;
    CloseButton done_;
    FindComponentLabel results1_, results2_;
    unsigned long flags_ = 0xffff;
    bool selectAllShown_;
    bool settingText_ = false;
};

}  // namespace kiv::controls
