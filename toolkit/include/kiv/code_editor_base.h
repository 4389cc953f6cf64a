// The program's base of code editors: the toolkit's code editor with indenting by a prefix on
// every selected line, a short highlight of the bracket matching the one the caret passes over,
// and hooks for new lines and word detection that derived editors override.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace kiv::toolkit {

class CodeEditorBase : public juce::CodeEditorComponent {
public:
    // How long a bracket highlight lasts.
    static constexpr int highlight_milliseconds = 250;

    CodeEditorBase(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser);
    ~CodeEditorBase() override;

    // Takes the current menu model's command manager for the editor's commands: none without a
    // model or while a bar menu is updated. A model going away takes it back.
    void use_menu_commands();

    // The tokeniser given at construction; null for plain text.
    juce::CodeTokeniser* tokeniser() const { return tokeniser_; }

    // The tab size in spaces when spaces are inserted for tabs, else one tab.
    juce::String tab_string() const;

    // Adds (or takes, by the common-prefix rule) the tab string to every line from the selection
    // start's line to its end's line, as one undo step; the lines stay selected. Nothing when read
    // only.
    void indent_selection();
    void unindent_selection();
    // True while one of the two runs.
    bool is_indenting() const { return indenting_; }

    // The position's column with tabs counted as the cells they fill.
    int index_in_line_with_tabs_for_spaces(const juce::CodeDocument::Position& position) const;

    // Highlights the character at position for highlight_milliseconds, replacing any earlier
    // highlight; a position on no line shown only clears the earlier one.
    void start_character_highlight(const juce::CodeDocument::Position& position);
    // The screen row and column (in cells) of the highlight; row -1 when there is none.
    int highlight_row() const { return highlight_row_; }
    int highlight_column() const { return highlight_column_; }

    // Inserts a new line's characters at the caret; derived editors add indentation.
    virtual void insert_new_line(const juce::String& new_line);
    // Widens start and end to the word around end: letters and digits, within end's line.
    virtual void detect_token(juce::CodeDocument::Position& start, juce::CodeDocument::Position& end);

    bool keyPressed(const juce::KeyPress& key) override;
    void handleReturnKey() override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    class HighlightTimer;

    // Runs edit over the selection's start and end with the indenting flag set, then selects the
    // same characters again.
    void edit_selected_lines(const std::function<void(const juce::CodeDocument::Position&,
                                                      const juce::CodeDocument::Position&)>& edit);
    void highlight_bracket_passed(const juce::CodeDocument::Position& bracket);
    void clear_highlight();

    juce::CodeTokeniser* tokeniser_;
    bool indenting_ = false;
    int highlight_row_ = -1;
    int highlight_column_ = 0;
    int highlight_index_ = 0;
    juce::juce_wchar highlight_character_ = 0;
    std::unique_ptr<HighlightTimer> highlight_timer_;
};

}  // namespace kiv::toolkit
