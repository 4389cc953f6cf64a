// The completion popup of an object box being edited: an always-on-top window under the box's
// editor with a sectioned list of class names, or of the typed class's arguments and
// attributes with a description area. It asks the box's completion provider for everything it
// shows and writes chosen completions back into the editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/jautocomplete.h"
#include "kiv/sectioned_list_box.h"
#include "textedit/textfield_component.h"

struct _hashtab;

namespace kiv::patcherview {

class AutoCompletionContentComp;
class BoxComponent;

// One object is at once the window, the model of the list inside it and the listener of the
// editor. The list and its content component exist only while the popup is open; the object itself
// stays, so its name lists and token mode carry over from one opening to the next.
class AutoCompletionComponent : public juce::ResizableWindow,
                                public toolkit::HierarchicalListBoxModel,
                                public juce::TextEditor::Listener,
                                public juce::ComponentMovementWatcher,
                                public juce::Button::Listener,
                                public TextfieldAutoCompletion {
public:
    AutoCompletionComponent(BoxComponent* box, juce::TextEditor* editor, object* completer, int verticalOffset);
    ~AutoCompletionComponent() override;

    // The maker the text field uses for every edit.
    static std::unique_ptr<TextfieldAutoCompletion> make(BoxComponent* box, juce::TextEditor* editor,
                                                         object* provider, int bottomMargin);
    // Puts the remembered size and section states back to their start values.
    static void resetClassStatics();
    static juce::Point<int> rememberedSize();

    // ---- the engine ----
    void tryToComplete(bool autofill) override;
    void nameCompletionInTextCompletionMode(const juce::String& text);
    int autofill(int mode, const juce::String& text);
    int nameAutocomplete(const juce::String& name, bool highlightFromSelection, bool useWholeName);
    void argumentCompletion(const juce::String& text, int previousMode);
    void attributeCompletion(const juce::String& text, int previousMode);
    void getNameInfo(const juce::String& className);
    void markAttributes();
    void argumentsAttributesAutocomplete(const juce::String& insert);
    void autocompleteWithSelectedRow();
    void argumentsAttributesAutocompleteWithSelectedRow(toolkit::Section section, int index);
    void updateNameDescription(symbol* name, symbol* kind);
    juce::String getActualText() const { return {}; }

    // ---- the popup ----
    void showListBox();
    void removeListBox();
    void updateListBox(const juce::String& text, bool show);
    // The list box is created when the popup opens and deleted when it closes, so its presence
    // answers the question.
    bool listBoxVisible() const { return listBox != nullptr; }
    bool handleSpaceBar() override;
    bool isOnDesktop() const override { return juce::ResizableWindow::isOnDesktop(); }
    bool isListVisible() const override { return listBoxVisible(); }
    void notifyKeyPressed(const juce::KeyPress& key) override;
    // A click can put the caret into a different token, so the list is worked out again. Nothing
    // was typed, hence no autofill.
    void notifyMouseDown() override { tryToComplete(false); }
    void notifyTextChanged() override;
    void showDescription(bool show);

    // ---- window ----
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override { mouseMove(e); }
    void mouseDrag(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType) override {}
    void resized() override;
    int getDesktopWindowStyleFlags() const override;
    // Reserves 20 pixels below the content for the close button. resized() places the button by
    // this height, so change both together.
    juce::BorderSize<int> getBorderThickness() override { return {0, 0, 20, 0}; }

    // ---- list model ----
    int getNumSections() override;
    bool getSelectionIsCircular() override { return true; }
    bool getTopIsSelectable() override { return false; }
    toolkit::Section getSectionAtIndex(int index) override;
    bool isSectionOpen(toolkit::Section section) override;
    // Name completions show as one plain list; headers appear for arguments and attributes.
    bool isSectionHeaderVisible(toolkit::Section) override { return tokenMode != AUTOCOMPLETE_TOKEN_NAME; }
    bool getSectionHeaderShowItemCount(toolkit::Section section) override;
    int getSectionDefaultShowingItemCount(toolkit::Section section) override;
    bool otherKeyPressed(const juce::KeyPress&, int) override { return false; }
    // Must agree with the row height that showListBox() sets on the list box.
    int getRowHeight() override { return 20; }
    void sectionItemClicked(toolkit::Section section, int row, const juce::MouseEvent&) override;
    void sectionItemDoubleClicked(toolkit::Section section, int row, const juce::MouseEvent&) override;
    // Left empty because key presses and clicks apply the row themselves. autofill() has already
    // written its name when its row gets selected, and reacting here would write it again.
    void selectedRowsChangedInSection(toolkit::Section, int) override {}
    void getSectionItem(toolkit::Section section, int row, juce::Image& icon, juce::Image* secondIcon,
                        juce::String& text, juce::String& detail) override;
    int getNumRowsForSection(toolkit::Section section) override;
    juce::String getSectionHeaderName(toolkit::Section section) override;
    void sectionSetOpen(toolkit::Section section, bool open) override;
    void topWasSelected() override;
    // Sections are reported as shown in full, and a request to change that is ignored.
    bool sectionShowsAll(toolkit::Section) override { return true; }
    void sectionSetShowsAll(toolkit::Section, bool) override {}
    juce::Colour getSectionItemTextColour(toolkit::Section, int, bool) override;
    juce::Colour getSectionItemBackgroundColour(toolkit::Section section, int row, bool selected) override;
    bool paintSectionHeader(toolkit::Section section, juce::Graphics& g, int width, int height, bool selected) override;
    void paintBackground(juce::Graphics& g, int x, int y, int w, int h) override;

    // ---- watchers and listeners ----
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged() override {}
    void componentPeerChanged() override {}
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override { removeListBox(); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { removeListBox(); }
    void buttonClicked(juce::Button* b) override;

    // ---- state the tests read ----
    toolkit::HierarchicalListBox* getListBox() const { return listBox.get(); }
    AutoCompletionContentComp* getContent() const { return content.get(); }
    juce::Button* getDoneButton() const { return doneButton.get(); }
    int getTokenMode() const { return tokenMode; }
    juce::String getCurrentText() const { return currentText; }
    // The names of a name section in list order.
    juce::StringArray sectionNames(toolkit::Section section) const;
    // The query kinds asked, in order, since the popup was made.
    const juce::Array<int>& queryKinds() const { return askedKinds; }

private:
    // Owns two parallel arrays obtained from the provider: kinds[i] belongs to names[i], and kinds
    // may be null. Do not copy a NameList, since both copies would free the same arrays.
    struct NameList {
        symbol** names = nullptr;
        symbol** kinds = nullptr;
        long count = 0;
        void reset(symbol** n, symbol** k, long c);
        ~NameList() { reset(nullptr, nullptr, 0); }
    };

    // A provider call bracketed by the provider's event context.
    void* ask(const char* selector, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr, void* p4 = nullptr,
              void* p5 = nullptr, void* p6 = nullptr, void* p7 = nullptr);
    // Asks "autocompletion_query" and ranks the result when the provider asks for it.
    void query(const juce::String& word, int kind, NameList& into, juce::Array<::_hashtab*>& histories);
    void freeInfo();
    void placeUnderEditor();
    bool nameSection(toolkit::Section section) const;
    // The name and kind of a row of a name section; false outside them.
    bool nameRow(toolkit::Section section, int row, symbol*& name, symbol*& kind) const;
    void chooseSelectedRow();
    void setEditorText(const juce::String& text);

    BoxComponent* box;
    // Declared before content and therefore destroyed after it, as the content component is built
    // around this list.
    std::unique_ptr<toolkit::HierarchicalListBox> listBox;
    juce::TextEditor* editor;
    object* completer;
    // The token the list was last built for. nameAutocomplete() measures the typed word by it, and
    // topWasSelected() puts it back into the editor.
    juce::String currentText;
    NameList textCompletions;
    // Matches from the second query, whose kind depends on the length of the typed word.
    NameList descriptionMatches;
    // The row of textCompletions that autofill() offers. It is -1 until a ranked query sets it,
    // and that counts as row 0.
    int topRow = -1;
    int hoverRow = -1;
    juce::Font font;
    // Set by Backspace or Delete and cleared once a new text change has been handled.
    bool lastKeyDeleted = false;
    std::unique_ptr<AutoCompletionContentComp> content;
    std::unique_ptr<juce::Button> doneButton;
    // The provider's last answer to "tokenmode". It decides which sections the list model offers,
    // and the previous value tells tryToComplete() whether the mode has changed.
    int tokenMode = AUTOCOMPLETE_TOKEN_NAME;
    // True while the class in infoClassName has at least one argument or attribute. It decides
    // whether the popup opens outside name mode.
    bool hasInfo = false;
    juce::String infoClassName;
    // This array and argumentInfo come from the provider and are released by freeInfo(). They may
    // stay loaded after the popup closes, until the next lookup or the destructor frees them.
    t_autocomplete_attribute* attributeInfo = nullptr;
    long attributeCount = 0;
    t_autocomplete_argument* argumentInfo = nullptr;
    long argumentCount = 0;
    // The number of rows in the attribute section, at most attributeCount.
    long markedAttributeCount = 0;
    // The editor height at the last placement; a different height makes notifyTextChanged() place
    // the window again.
    int lastEditorHeight = 0;
    // The typed part of an attribute name, used for marking. It is empty in argument mode.
    juce::String attributePrefix;
    // Raised before a completion is written into the editor and lowered by the next change
    // message.
    bool ignoreTextChange = false;
    juce::String handledText;  // the editor text the last change message left
    // Tells highlighted letters that a completion added from a selection the user made. Tab,
    // Return and the space bar accept the highlight only while this is true.
    bool completionHighlighted = false;
    bool spaceAccepts = true;
    int verticalOffset = 0;
    // True after a name was chosen that does not begin with the typed text. tryToComplete()
    // consults it when name mode ends.
    bool nameDiffers = false;
    // Kept here as well as in the content component, so that a newly created one starts with the
    // right setting.
    bool descriptionShown = false;
    bool sizingByCode = false;
    // Grows by one entry per query and is not cleared when the popup closes.
    juce::Array<int> askedKinds;
    // Becomes null if the top-level window is deleted first, so the destructor can tell whether
    // there is still a listener to remove.
    juce::Component::SafePointer<juce::Component> watchedTop;
};

}  // namespace kiv::patcherview
