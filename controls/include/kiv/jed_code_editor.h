// The editing surface of text windows and code boxes: the program's code editor base with theme
// colours, keys routed to the kernel object that owns it, automatic indentation, the program's
// token rule and a listener interface for annotations and code boxes. Main thread only.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "kiv/code_editor_base.h"
#include "kiv/object.h"

namespace kiv::controls {

class JedCodeEditorComponent : public kiv::toolkit::CodeEditorBase {
public:
    // What annotations and code boxes follow; every operation does nothing by default.
    class JedListener {
    public:
        virtual ~JedListener() = default;
        // Command-Return.
        virtual void evaluate() {}
        // Told at the next paint after a scroll.
        virtual void codeEditorFirstLineChanged() {}
        // Told at the next paint after a change of font.
        virtual void codeEditorFontChanged() {}
    };

    JedCodeEditorComponent(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser);

    // The kernel object told "paste" and "finddoneclicked"; not owned.
    void set_owner(object* owner) { owner_ = owner; }
    object* owner() const { return owner_; }

    // Sends a change message when a key moved the caret.
    juce::ChangeBroadcaster& caret_broadcaster() { return caret_broadcaster_; }
    void add_listener(JedListener* l) { listeners_.add(l); }
    void remove_listener(JedListener* l) { listeners_.remove(l); }
    bool has_listener(JedListener* l) const { return listeners_.contains(l); }

    // Applies the theme's editor colours and, with a tokeniser, its colour scheme.
    void update_colors();

    // Inserts the clipboard's text at the caret, compressed patcher text expanded.
    void handle_paste();

    // Whether only whitespace (line breaks included) follows the caret on its line.
    bool whitespace_until_end() const;

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    // Indents the new line by the leading tabs and the opening braces of the caret's line.
    void insert_new_line(const juce::String& new_line) override;
    // Letters, digits, '_' and a '.' met before any letter or '_' (1.5 is one token, a.b two).
    void detect_token(juce::CodeDocument::Position& start, juce::CodeDocument::Position& end) override;

private:
    object* owner_ = nullptr;
    juce::ChangeBroadcaster caret_broadcaster_;
    juce::ListenerList<JedListener> listeners_;
    int last_first_line_ = 0;
    juce::Font last_font_;
};

}  // namespace kiv::controls
