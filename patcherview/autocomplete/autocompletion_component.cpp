/*
 * Turns what is typed in an object box's editor into a list of completions and writes the chosen
 * one back. Text changes, key presses and clicks reach tryToComplete(), which asks the provider
 * what kind of token is being edited and then fills either the two name lists or the argument and
 * attribute arrays. updateListBox() has to follow, because the list reads its rows back through
 * the section callbacks. Chosen rows are written through setEditorText(), so that the popup's own
 * change is not taken for typing. Section states and the popup size are shared between popups
 * through statics().
 */
#include "autocomplete/autocompletion_component.h"

#include <string>
#include <unordered_map>

#include "autocomplete/autocompletion_content.h"
#include "kiv/autocompletion.h"
#include "autocomplete/completion_engine.h"
#include "boxview/box_component.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jrgba_juce.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {

namespace {

constexpr t_atom_long kProviderEventCode = 773;

// Shared by the popups of the process, so a size or section state chosen in one box is found again
// in the next. The sizes are those of the content component, not the window; 0 means that no
// resize by hand has been recorded.
struct Statics {
    bool textCompletionOpen = true;
    bool descriptionsTagsOpen = true;
    bool argumentsOpen = true;
    bool attributesOpen = true;
    int windowHSize = 0;
    int windowVSize = 0;
};

Statics& statics()
{
    static Statics s;
    return s;
}

// Sections are identified by their symbols, so the section callbacks compare pointers instead of
// strings.
symbol* section_symbol(toolkit::Section s)
{
    return static_cast<symbol*>(s);
}
symbol* s_text_completion()
{
    return gensym("text_completion");
}
symbol* s_descriptions_tags()
{
    return gensym("descriptions_tags");
}
symbol* s_arguments()
{
    return gensym("arguments");
}
symbol* s_attributes()
{
    return gensym("attributes");
}

// Gives the text before the first space, or the whole text when there is none: "metro 500" gives
// "metro".
juce::String first_word(const juce::String& text)
{
    return text.upToFirstOccurrenceOf(" ", false, false);
}

// Packs an integer into one of ask()'s pointer arguments. The receiver has to read it as an
// integer and must not dereference it.
void* arg(t_atom_long v)
{
    return reinterpret_cast<void*>(static_cast<t_ptr_int>(v));
}

// The small round button in the popup's corner that hides the list.
class DoneButton : public juce::Button {
public:
    DoneButton() : juce::Button(TRANS("Done")) { setWantsKeyboardFocus(false); }
    void paintButton(juce::Graphics& g, bool over, bool down) override
    {
        // With the 12 by 12 bounds set in resized(), the circle is 11 wide and the cross, inset by
        // 30 percent of that on each side, is 4.4 wide.
        const auto r = getLocalBounds().toFloat().reduced(0.5f);
        g.setColour(theme_colour("kivwindow_posttext").withAlpha(down ? 1.0f : over ? 0.8f : 0.6f));
        g.fillEllipse(r);
        g.setColour(theme_colour("toolbar_background_active"));
        const auto c = r.reduced(r.getWidth() * 0.3f);
        g.drawLine(c.getX(), c.getY(), c.getRight(), c.getBottom(), 1.5f);
        g.drawLine(c.getRight(), c.getY(), c.getX(), c.getBottom(), 1.5f);
    }
};

}  // namespace

// Takes ownership of both arrays and frees the pair held before. Do not pass the arrays the list
// already holds, because they are freed before the new pointers are stored.
void AutoCompletionComponent::NameList::reset(symbol** n, symbol** k, long c)
{
    sysmem_freeptr(names);
    sysmem_freeptr(kinds);
    names = n;
    kinds = k;
    count = c;
}

std::unique_ptr<TextfieldAutoCompletion> AutoCompletionComponent::make(BoxComponent* box, juce::TextEditor* editor,
                                                                       object* provider, int bottomMargin)
{
    return std::make_unique<AutoCompletionComponent>(box, editor, provider, bottomMargin);
}

void AutoCompletionComponent::resetClassStatics()
{
    statics() = Statics();
}

juce::Point<int> AutoCompletionComponent::rememberedSize()
{
    return {statics().windowHSize, statics().windowVSize};
}

// The window starts off the desktop and without a list; showListBox() adds both when there is
// something to show. The editor and the provider are kept as plain pointers, so they must outlive
// their use here.
AutoCompletionComponent::AutoCompletionComponent(BoxComponent* b, juce::TextEditor* e, object* provider, int offset)
    : juce::ResizableWindow({}, false),
      juce::ComponentMovementWatcher(e),
      box(b),
      editor(e),
      completer(provider),
      font(juce::Font(12.0f)),
      verticalOffset(offset)
{
    setOpaque(true);
    setResizeLimits(250, 150, 5000, 5000);
    setResizable(true, true);
    autocomplete::winners_initialize();
    editor->addListener(this);
    addMouseListener(this, true);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
    // The movement watcher measures the editor's position relative to its top-level window, so it
    // does not report a drag of that whole window. Listening to the window itself covers this
    // case.
    watchedTop = editor->getTopLevelComponent();
    if (watchedTop && watchedTop != editor)
        watchedTop->addComponentListener(this);
    doneButton = std::make_unique<DoneButton>();
    doneButton->addListener(this);
    // Qualified because ResizableWindow has its own debug version of this method, which objects to
    // children added beside the content component.
    Component::addAndMakeVisible(doneButton.get());
    // A missing preference accessor counts as yes. The value is read once, so a changed preference
    // takes effect with the next object.
    spaceAccepts = !neighbours().preference_long || preference_long("autocompletionspace") != 0;
}

// The editor is used unchecked and must still exist. The top-level window may already be gone,
// since its pointer becomes null by itself.
AutoCompletionComponent::~AutoCompletionComponent()
{
    editor->removeListener(this);
    if (watchedTop)
        watchedTop->removeComponentListener(this);
    removeMouseListener(this);
    removeListBox();
    freeInfo();
}

// Sends the named message to the provider; unused arguments go as null. Answers come back through
// the out-pointers, except for "tokenmode", whose return value is used. The begin and end calls
// must stay paired, so do not add an early return between them.
void* AutoCompletionComponent::ask(const char* selector, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6,
                                   void* p7)
{
    eventcontext_begin(EVENTCONTEXT_KIND_UI, kProviderEventCode, 0, completer);
    void* r = object_method_imp(completer, gensym(selector), p1, p2, p3, p4, p5, p6, p7, nullptr);
    eventcontext_end();
    return r;
}

// ---- the engine ----

void AutoCompletionComponent::tryToComplete(bool autofillRequested)
{
    // The token mode decides which of the three completions runs. An empty text or an empty token
    // closes the popup, and the autofill request counts for names only.
    const juce::String text = editor->getText();
    if (text.isEmpty()) {
        removeListBox();
        return;
    }
    const std::string utf8 = text.toStdString();
    // The provider is given the caret in UTF-8 bytes, while the editor counts characters: after
    // both letters of "éa" the caret is at 2, but the byte count is 3.
    const int caretBytes = static_cast<int>(text.substring(0, editor->getCaretPosition()).getNumBytesAsUTF8());
    // The provider may move start to where the token begins; otherwise the token is the whole
    // text. A start inside utf8 gives a token that runs to the end of the text, not just to the
    // caret.
    const char* start = utf8.c_str();
    const int previous = tokenMode;
    tokenMode = static_cast<int>(reinterpret_cast<t_ptr_int>(
        ask("tokenmode", const_cast<char*>(utf8.c_str()), arg(caretBytes), &start)));
    juce::String token = start ? kiv::utf8_string(start) : text;
    if (tokenMode != previous) {
        // If the typed text was not the beginning of the chosen name, the whole text is taken as
        // the token on leaving name mode, so that first_word() finds the name at its start.
        if (previous == AUTOCOMPLETE_TOKEN_NAME && nameDiffers) {
            editor->moveCaretToEnd();
            token = editor->getText();
        }
        // The selected row belongs to the old mode's sections, so the selection and its
        // description are dropped before the lists change.
        if (listBox) {
            listBox->deselectAllRows();
            if (content)
                content->setDescriptionText({});
        }
    }
    showDescription(tokenMode != AUTOCOMPLETE_TOKEN_NAME);
    if (token.isEmpty()) {
        removeListBox();
        return;
    }
    if (tokenMode == AUTOCOMPLETE_TOKEN_ATTRIBUTES) {
        attributeCompletion(token, previous);
    } else if (tokenMode == AUTOCOMPLETE_TOKEN_ARGUMENTS) {
        argumentCompletion(token, previous);
    } else {
        nameCompletionInTextCompletionMode(token);
        // Key presses and clicks stop here with a refreshed list. Autofill is requested by the
        // change message, unless the last key deleted something.
        if (!autofillRequested)
            return;
        const int row = autofill(tokenMode, token);
        if (row == -1) {
            nameDiffers = false;
        } else if (listBox) {
            int listRow = 0;
            // autofill() counts rows within the name section, while selectRow() wants the position
            // in the whole list.
            listBox->sectionAndRowToRow(s_text_completion(), row, listRow);
            listBox->selectRow(listRow);
        }
    }
}

// Replaces the content of into. A history table is passed on through histories for the caller to
// release. A missing names array or a negative count means no matches, but the arrays still go to
// into, which owns and frees them.
void AutoCompletionComponent::query(const juce::String& word, int kind, NameList& into,
                                    juce::Array<::_hashtab*>& histories)
{
    askedKinds.add(kind);
    const std::string w = word.toStdString();
    t_atom_long count = 0, sort = 0;
    symbol** names = nullptr;
    symbol** kinds = nullptr;
    t_hashtab* history = nullptr;
    ask("autocompletion_query", const_cast<char*>(w.c_str()), arg(kind), &count, &names, &kinds, &history, &sort);
    if (history)
        histories.add(history);
    if (!names || count < 0)
        count = 0;
    if (count > 0 && sort) {
        // Ranking reorders names in place without touching kinds, so the pairs are remembered
        // first and kinds is rebuilt afterwards. Names {b, a} with kinds {x, y} become {a, b} if a
        // ranks higher, and the lookup then gives {y, x}.
        std::unordered_map<symbol*, symbol*> kindOf;
        for (t_atom_long i = 0; i < count; ++i)
            kindOf.emplace(names[i], kinds ? kinds[i] : nullptr);
        autocomplete::rank_names(word, names, static_cast<long>(count), history, autocomplete::winners_table());
        topRow = 0;
        if (kinds)
            for (t_atom_long i = 0; i < count; ++i)
                kinds[i] = kindOf[names[i]];
    }
    into.reset(names, kinds, static_cast<long>(count));
}

// Fills the two name sections with separate queries: kind 0 for the first, and for the second kind
// 1 while the word has fewer than three characters, else kind 2. So "me" asks 0 and 1, and "met"
// asks 0 and 2. Without a match in either, the popup closes.
void AutoCompletionComponent::nameCompletionInTextCompletionMode(const juce::String& text)
{
    const juce::String word = first_word(text);
    juce::Array<::_hashtab*> histories;
    query(word, 0, textCompletions, histories);
    query(word, word.length() < 3 ? 1 : 2, descriptionMatches, histories);
    for (auto* h : histories)
        hashtab_chuck(h);
    updateListBox(text, textCompletions.count + descriptionMatches.count > 0);
}

// Completes the typed word with the top match and returns that row within the section, or -1 when
// there is nothing to offer. If the word is already as long as the name, the text is left alone
// but the row is still returned.
int AutoCompletionComponent::autofill(int mode, const juce::String& text)
{
    if (mode != AUTOCOMPLETE_TOKEN_NAME || !listBox || textCompletions.count == 0)
        return -1;
    const int row = juce::jlimit(0, static_cast<int>(textCompletions.count) - 1, topRow < 0 ? 0 : topRow);
    const juce::String name = kiv::utf8_string(textCompletions.names[row]->name);
    const juce::String word = first_word(text);
    if (name.length() > word.length()) {
        // r is the caret from before the text was replaced. After typing "met" with the caret at
        // 3, the name "metro" gives r = 3 and a highlight from 3 to 5, so "ro" is selected and the
        // next typed letter overwrites it.
        const int r = nameAutocomplete(name, false, false);
        if (r >= 0) {
            editor->setHighlightedRegion({r, r + name.length() - word.length()});
            completionHighlighted = true;
        }
    }
    return row;
}

// Has the provider put the name into the editor's text. Returns the caret from before the change,
// or -1 if the text stayed the same. It relies on currentText, so updateListBox() must have run
// for the present text. The highlight normally keeps its old start, which leaves the letters typed
// by hand outside it while the arrow keys step through names; highlightFromSelection uses the
// provider's start instead.
int AutoCompletionComponent::nameAutocomplete(const juce::String& name, bool highlightFromSelection, bool useWholeName)
{
    const juce::Range<int> kept = editor->getHighlightedRegion();
    // The prefix is as long as the typed word. Typing "Met" and choosing "metro" compares "Met"
    // with "met", which match without regard to case; typing "tro" also compares with "met" and
    // sets nameDiffers.
    const juce::String prefix = name.substring(0, first_word(currentText).length());
    juce::String replacement = name;
    if (!useWholeName && !currentText.equalsIgnoreCase(prefix)) {
        replacement = name.substring(std::max(0, name.indexOfIgnoreCase(prefix)));
        nameDiffers = true;
    } else {
        nameDiffers = false;
    }
    const juce::String text = editor->getText();
    const std::string replacementUtf8 = replacement.toStdString(), textUtf8 = text.toStdString();
    char* newText = nullptr;
    t_atom_long selStart = 0, selEnd = 0;
    // Unlike in "tokenmode", the caret goes out as a character index. The returned text is owned
    // here and freed once it is copied.
    ask("replacenametext", const_cast<char*>(replacementUtf8.c_str()), const_cast<char*>(textUtf8.c_str()),
        arg(editor->getCaretPosition()), &newText, &selStart, &selEnd);
    int before = -1;
    if (newText) {
        const juce::String replaced = kiv::utf8_string(newText);
        sysmem_freeptr(newText);
        if (replaced != text) {
            // Raised only when the text really changes. For an equal text there may be no change
            // message to clear the flag, and the user's next edit would be skipped.
            ignoreTextChange = true;
            before = editor->getCaretPosition();
            setEditorText(replaced);
        }
    }
    const int from = highlightFromSelection ? static_cast<int>(selStart) : kept.getStart();
    editor->setHighlightedRegion({from, std::max(from, static_cast<int>(selEnd))});
    return before;
}

// Shows what the class named by the first word accepts. The attribute prefix is emptied before
// marking, so that one left from attribute mode does not go on filtering.
void AutoCompletionComponent::argumentCompletion(const juce::String& text, int previousMode)
{
    getNameInfo(first_word(text));
    attributePrefix.clear();
    markAttributes();
    updateListBox(text, hasInfo);
    // The headers are set only on entering this mode, once the list exists. Doing it on later
    // keystrokes would undo what the user has opened or closed.
    if (listBox && previousMode != AUTOCOMPLETE_TOKEN_ARGUMENTS) {
        listBox->setHeaderOpen(s_arguments(), true);
        listBox->setHeaderOpen(s_attributes(), false);
    }
}

void AutoCompletionComponent::attributeCompletion(const juce::String& text, int previousMode)
{
    getNameInfo(first_word(text));
    attributePrefix = autocomplete::attribute_prefix(text);
    markAttributes();
    updateListBox(text, hasInfo);
    // With a single match left, its description is shown without waiting for a selection.
    if (markedAttributeCount == 1 && content)
        if (auto* a = autocomplete::marked_attribute(attributeInfo, attributeCount, 0))
            content->setDescriptionText(kiv::utf8_string(a->description ? a->description : ""));
    if (listBox && previousMode != AUTOCOMPLETE_TOKEN_ATTRIBUTES) {
        listBox->setHeaderOpen(s_arguments(), false);
        listBox->setHeaderOpen(s_attributes(), true);
    }
}

// The arrays are freed with the counts that belong to them, so the counts may be zeroed only
// afterwards.
void AutoCompletionComponent::freeInfo()
{
    autocomplete_free_arguments(argumentInfo, argumentCount);
    autocomplete_free_attributes(attributeInfo, attributeCount);
    argumentInfo = nullptr;
    attributeInfo = nullptr;
    argumentCount = attributeCount = markedAttributeCount = 0;
}

// Keeps the loaded data while the class name stays the same, which saves two provider calls per
// keystroke. removeListBox() clears the remembered name, so a class without any data, whose popup
// closes, is asked for again next time.
void AutoCompletionComponent::getNameInfo(const juce::String& className)
{
    if (className == infoClassName)
        return;
    freeInfo();
    symbol* cls = gensym(className.toRawUTF8());
    t_atom_long n = 0;
    ask("getargumentinfo", cls, &n, &argumentInfo);
    argumentCount = argumentInfo && n > 0 ? static_cast<long>(n) : 0;
    n = 0;
    ask("getattributeinfo", cls, &n, &attributeInfo);
    attributeCount = attributeInfo && n > 0 ? static_cast<long>(n) : 0;
    hasInfo = argumentCount || attributeCount;
    infoClassName = className;
}

// The marks select the rows of the attribute section, and marked_attribute() turns a row number
// into its entry. Run this again whenever the array or the prefix changes.
void AutoCompletionComponent::markAttributes()
{
    markedAttributeCount = autocomplete::mark_attributes(attributeInfo, attributeCount, attributePrefix);
}

// handledText is set before the editor changes, so that textEditorTextChanged() recognises the
// message that follows as the popup's own write.
void AutoCompletionComponent::setEditorText(const juce::String& text)
{
    handledText = text;
    editor->setText(text, true);
    if (auto* tf = dynamic_cast<TextfieldTextEditor*>(editor))
        tf->reportChanges();
}

void AutoCompletionComponent::argumentsAttributesAutocomplete(const juce::String& insert)
{
    const auto result = autocomplete::insert_attribute(editor->getText(), insert);
    ignoreTextChange = true;
    setEditorText(result.text);
    // Set last, because replacing the text can move the caret.
    editor->setCaretPosition(result.caret);
}

void AutoCompletionComponent::chooseSelectedRow()
{
    eventcontext_begin(0, 0, 0, nullptr);
    autocompleteWithSelectedRow();
    eventcontext_end();
}

// Does nothing without a list, a selected row or a real item, since headers take up rows too.
// Outside name mode the row is an argument or an attribute and goes to the other method.
void AutoCompletionComponent::autocompleteWithSelectedRow()
{
    if (!listBox)
        return;
    const int row = listBox->getSelectedRow();
    if (row < 0)
        return;
    toolkit::Section section = nullptr;
    int index = -1;
    bool header = false;
    listBox->rowToSectionAndRow(row, section, index, header);
    if (header || !section)
        return;
    if (tokenMode != AUTOCOMPLETE_TOKEN_NAME) {
        argumentsAttributesAutocompleteWithSelectedRow(section, index);
        return;
    }
    symbol* name = nullptr;
    symbol* kind = nullptr;
    if (!nameRow(section, index, name, kind))
        return;
    // Lets Tab, Return or the space bar accept the highlighted letters.
    completionHighlighted = true;
    nameAutocomplete(kiv::utf8_string(name->name), false, false);
    updateNameDescription(name, kind);
}

// An attribute is written into the editor, while an argument is merely described. The attribute
// index counts marked entries, not array positions: if entries 1 and 4 are marked, index 1 means
// entry 4.
void AutoCompletionComponent::argumentsAttributesAutocompleteWithSelectedRow(toolkit::Section section, int index)
{
    if (section_symbol(section) == s_attributes()) {
        auto* a = autocomplete::marked_attribute(attributeInfo, attributeCount, index);
        if (!a || !a->name)
            return;
        argumentsAttributesAutocomplete("@" + kiv::utf8_string(a->name->name));
        if (content)
            content->setDescriptionText(kiv::utf8_string(a->description ? a->description : ""));
    } else if (section_symbol(section) == s_arguments() && index >= 0 && index < argumentCount) {
        if (content)
            content->setDescriptionText(
                kiv::utf8_string(argumentInfo[index].description ? argumentInfo[index].description : ""));
    }
}

// The returned text is owned here and freed after use. If the provider gives none, the area keeps
// its former text.
void AutoCompletionComponent::updateNameDescription(symbol* name, symbol* kind)
{
    if (!content)
        return;
    char* text = nullptr;
    ask("getdescription", name, kind, &text);
    if (text) {
        content->setDescriptionText(kiv::utf8_string(text));
        sysmem_freeptr(text);
    }
}

// ---- the popup ----

void AutoCompletionComponent::placeUnderEditor()
{
    // Screen coordinates are needed because the popup is a desktop window of its own. An editor at
    // y = 300 with a height of 22 and an offset of 4 puts it at y = 326.
    const auto p = editor->getScreenPosition();
    setTopLeftPosition(p.x, p.y + editor->getHeight() + verticalOffset);
    lastEditorHeight = editor->getHeight();
}

void AutoCompletionComponent::showListBox()
{
    if (!listBox) {
        listBox = std::make_unique<toolkit::HierarchicalListBox>(juce::String(), this);
        listBox->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        listBox->setOpaque(false);
        listBox->setWantsKeyboardFocus(false);
        listBox->setMouseClickGrabsKeyboardFocus(false);
        listBox->setRowHeight(20);
        listBox->getViewport()->setScrollBarsShown(true, false);
        content = std::make_unique<AutoCompletionContentComp>(listBox.get(), this, false);
        content->setShowDescription(descriptionShown);
        setContentNonOwned(content.get(), false);
    }
    // The position is set before the window is made visible, so it does not appear at an old place
    // first.
    if (!juce::ResizableWindow::isOnDesktop()) {
        placeUnderEditor();
        addToDesktop(getDesktopWindowStyleFlags());
        setAlwaysOnTop(true);
        setVisible(true);
    }
}

// May be called when the popup is already closed. The content component was built around the list
// box, so it is detached and deleted first. Since this deletes the list, a list callback must not
// call it directly; the double-click handler defers it.
void AutoCompletionComponent::removeListBox()
{
    hasInfo = false;
    infoClassName.clear();
    hoverRow = -1;
    clearContentComponent();
    content.reset();
    listBox.reset();
    if (juce::ResizableWindow::isOnDesktop())
        removeFromDesktop();
    setVisible(false);
}

// Call this once the name lists or the argument and attribute counts are up to date, because
// updateContent() makes the list read its rows again.
void AutoCompletionComponent::updateListBox(const juce::String& text, bool show)
{
    if (!show) {
        removeListBox();
        return;
    }
    showListBox();
    currentText = text;
    listBox->updateContent();
    listBox->repaint();
    if (tokenMode != AUTOCOMPLETE_TOKEN_NAME)
        listBox->scrollToSectionHeader(getSectionAtIndex(0));
    const auto size = autocomplete::popup_size(listBox->getNumRows(), statics().windowHSize, statics().windowVSize);
    // Keeps resized() from recording this computed size as one the user chose.
    sizingByCode = true;
    setContentComponentSize(size.x, size.y);
    sizingByCode = false;
}

void AutoCompletionComponent::showDescription(bool show)
{
    descriptionShown = show;
    if (content && content->isShowingDescription() != show)
        content->setShowDescription(show);
}

void AutoCompletionComponent::notifyTextChanged()
{
    // An editor that changes height would overlap the popup or leave a gap, so the window follows
    // its lower edge.
    if (editor->getHeight() != lastEditorHeight && juce::ResizableWindow::isOnDesktop())
        placeUnderEditor();
}

void AutoCompletionComponent::notifyKeyPressed(const juce::KeyPress& key)
{
    // Up and Down apply the row they land on at once. Other printable characters refresh the list
    // here without autofill.
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey) {
        removeListBox();
    } else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) {
        // Remembered for textEditorTextChanged(), which then skips autofill; otherwise the
        // completion would put back what was just deleted.
        lastKeyDeleted = true;
    } else if (code == juce::KeyPress::upKey) {
        // Up stops at the first row even though the model calls the selection circular. With
        // nothing selected the row is not 0, so the step goes ahead.
        if (listBox && listBox->getSelectedRow() != 0) {
            listBox->selectPrevious();
            chooseSelectedRow();
        }
    } else if (code == juce::KeyPress::downKey) {
        if (listBox) {
            if (key.getModifiers().isShiftDown())
                listBox->selectPrevious();
            else
                listBox->selectNext();
            chooseSelectedRow();
        }
    } else if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey) {
        const auto range = editor->getHighlightedRegion();
        if (!range.isEmpty() && completionHighlighted)
            editor->setCaretPosition(range.getEnd());
    } else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
    } else if (!key.getModifiers().isCommandDown() && key.getTextCharacter() >= ' ') {
        tryToComplete(false);
    }
}

// Moves the caret to the end of a highlighted completion, because a space typed while the letters
// are selected would replace them. That replacement is what a disabled preference leaves in place.
// The result is false in both cases.
bool AutoCompletionComponent::handleSpaceBar()
{
    const auto range = editor->getHighlightedRegion();
    if (spaceAccepts && !range.isEmpty() && completionHighlighted)
        editor->setCaretPosition(range.getEnd());
    completionHighlighted = false;
    return false;
}

// ---- window ----

void AutoCompletionComponent::mouseMove(const juce::MouseEvent& e)
{
    // The event may come from a nested child, so its position is converted to the list's
    // coordinates before the row is looked up.
    hoverRow = listBox ? listBox->getRowContainingPosition(e.getEventRelativeTo(listBox.get()).x,
                                                           e.getEventRelativeTo(listBox.get()).y)
                       : -1;
}

void AutoCompletionComponent::paint(juce::Graphics& g)
{
    g.fillAll(theme_colour("toolbar_background_active"));
}

void AutoCompletionComponent::resized()
{
    juce::ResizableWindow::resized();
    // A size set by updateListBox(), or while the window is hidden, is not the user's choice and
    // is not remembered. A width or height of 0 is not stored, since 0 stands for no recorded
    // size.
    if (!sizingByCode && isShowing() && content) {
        if (content->getWidth())
            statics().windowHSize = content->getWidth();
        if (content->getHeight())
            statics().windowVSize = content->getHeight();
    }
    // The button sits in the strip below the content: in a window 200 high it spans 185 to 197.
    // The null check is needed because setup calls in the constructor can resize the window before
    // the button is made.
    if (doneButton)
        doneButton->setBounds(7, getHeight() - 15, 12, 12);
}

int AutoCompletionComponent::getDesktopWindowStyleFlags() const
{
    return juce::ResizableWindow::getDesktopWindowStyleFlags() | 0x402;
}

// ---- list model ----

bool AutoCompletionComponent::nameSection(toolkit::Section section) const
{
    return section_symbol(section) == s_text_completion() || section_symbol(section) == s_descriptions_tags();
}

// Goes by the section and the bounds, not by tokenMode. The result can be true with a null kind,
// when the provider gave no kinds; a null name gives false.
bool AutoCompletionComponent::nameRow(toolkit::Section section, int row, symbol*& name, symbol*& kind) const
{
    const NameList* list = section_symbol(section) == s_text_completion()   ? &textCompletions
                           : section_symbol(section) == s_descriptions_tags() ? &descriptionMatches
                                                                             : nullptr;
    if (!list || row < 0 || row >= list->count)
        return false;
    name = list->names[row];
    kind = list->kinds ? list->kinds[row] : nullptr;
    return name != nullptr;
}

juce::StringArray AutoCompletionComponent::sectionNames(toolkit::Section section) const
{
    juce::StringArray out;
    symbol* name = nullptr;
    symbol* kind = nullptr;
    for (int i = 0; nameRow(section, i, name, kind); ++i)
        out.add(kiv::utf8_string(name->name));
    return out;
}

int AutoCompletionComponent::getNumSections()
{
    if (tokenMode == AUTOCOMPLETE_TOKEN_NAME && object_classname(completer) == gensym("message"))
        return 1;
    return 2;
}

// The same index means different sections in name mode and in the other modes, so the list has to
// be updated after tokenMode changes.
toolkit::Section AutoCompletionComponent::getSectionAtIndex(int index)
{
    if (index < 0 || index > 1)
        return nullptr;
    if (tokenMode == AUTOCOMPLETE_TOKEN_NAME)
        return index == 0 ? s_text_completion() : s_descriptions_tags();
    return index == 0 ? s_arguments() : s_attributes();
}

bool AutoCompletionComponent::isSectionOpen(toolkit::Section section)
{
    const symbol* s = section_symbol(section);
    auto& st = statics();
    return s == s_text_completion()    ? st.textCompletionOpen
           : s == s_descriptions_tags() ? st.descriptionsTagsOpen
           : s == s_arguments()         ? st.argumentsOpen
           : s == s_attributes()        ? st.attributesOpen
                                        : false;
}

// The state goes into the shared statics, so it outlasts the list and this object. An unknown
// section is ignored.
void AutoCompletionComponent::sectionSetOpen(toolkit::Section section, bool open)
{
    const symbol* s = section_symbol(section);
    auto& st = statics();
    bool* slot = s == s_text_completion()    ? &st.textCompletionOpen
                 : s == s_descriptions_tags() ? &st.descriptionsTagsOpen
                 : s == s_arguments()         ? &st.argumentsOpen
                 : s == s_attributes()        ? &st.attributesOpen
                                              : nullptr;
    if (slot)
        *slot = open;
}

bool AutoCompletionComponent::getSectionHeaderShowItemCount(toolkit::Section section)
{
    return nameSection(section);
}

int AutoCompletionComponent::getSectionDefaultShowingItemCount(toolkit::Section section)
{
    return nameSection(section) ? 5 : 0;
}

// For attributes this is the number marked, so rows can disappear as the prefix grows, while the
// header text is built with the full attributeCount.
int AutoCompletionComponent::getNumRowsForSection(toolkit::Section section)
{
    const symbol* s = section_symbol(section);
    if (s == s_text_completion())
        return static_cast<int>(textCompletions.count);
    if (s == s_descriptions_tags())
        return static_cast<int>(descriptionMatches.count);
    if (s == s_arguments())
        return static_cast<int>(argumentCount);
    if (s == s_attributes())
        return static_cast<int>(markedAttributeCount);
    return 0;
}

// The outputs are cleared first, so a row out of range comes back empty. Name rows ask the
// provider anew on each call; nothing is cached here.
void AutoCompletionComponent::getSectionItem(toolkit::Section section, int row, juce::Image& icon, juce::Image*,
                                             juce::String& text, juce::String& detail)
{
    icon = {};
    text.clear();
    detail.clear();
    symbol* name = nullptr;
    symbol* kind = nullptr;
    if (nameRow(section, row, name, kind)) {
        text = kiv::utf8_string(name->name);
        char* digest = nullptr;
        t_jsurface* surface = nullptr;
        ask("getnametextandicon", name, kind, &digest, &surface);
        if (digest) {
            detail = "- " + kiv::utf8_string(digest);
            sysmem_freeptr(digest);
        }
        if (surface) {
            // The copy gives the icon pixels of its own, since the surface it came from is
            // destroyed right after.
            icon = ::jgraphics_image_from_surface(surface).createCopy();
            jgraphics_surface_destroy(surface);
        }
    } else if (section_symbol(section) == s_arguments() && row >= 0 && row < argumentCount) {
        const auto& a = argumentInfo[row];
        text = a.name ? kiv::utf8_string(a.name->name) : juce::String();
        detail = autocomplete::argument_detail(a);
    } else if (section_symbol(section) == s_attributes()) {
        if (auto* a = autocomplete::marked_attribute(attributeInfo, attributeCount, row)) {
            text = "@" + kiv::utf8_string(a->name ? a->name->name : "");
            detail = autocomplete::attribute_detail(*a);
        }
    }
}

juce::String AutoCompletionComponent::getSectionHeaderName(toolkit::Section section)
{
    const symbol* s = section_symbol(section);
    if (s == s_text_completion())
        return TRANS("Text Completion");
    if (s == s_descriptions_tags())
        return TRANS("Descriptions and Tags");
    if (s == s_arguments())
        return autocomplete::section_header_name(infoClassName, hasInfo, "Arguments", argumentCount);
    return autocomplete::section_header_name(infoClassName, hasInfo, "Attributes", attributeCount);
}

void AutoCompletionComponent::topWasSelected()
{
    setEditorText(currentText);
}

juce::Colour AutoCompletionComponent::getSectionItemTextColour(toolkit::Section, int, bool)
{
    return theme_colour("toolbar_enabled_off");
}

// The stripes follow the row in the whole list, not in the section, so they keep alternating
// across a section border: flat rows 0 and 2 get one colour and row 1 the other.
juce::Colour AutoCompletionComponent::getSectionItemBackgroundColour(toolkit::Section section, int row, bool selected)
{
    if (selected)
        return theme_colour("inspector_selectedrow");
    int flat = 0;
    if (listBox)
        listBox->sectionAndRowToRow(section, row, flat);
    return theme_colour(flat % 2 ? "inspector_background" : "refbar_stripe2");
}

bool AutoCompletionComponent::paintSectionHeader(toolkit::Section section, juce::Graphics& g, int width, int height,
                                                 bool selected)
{
    g.setColour(theme_colour("inspector_header_background"));
    g.fillRect(0, 0, width, height);
    g.setColour(theme_colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    const bool open = isSectionOpen(section);
    g.setColour(theme_colour("kivwindow_posttext"));
    drawDisclosureTriangle(section, g, width, height, open, selected, false);
    const juce::Font headerFont = getSectionHeaderFont(section);
    g.setFont(headerFont);
    const juce::String name = getSectionHeaderName(section);
    g.drawText(name, 23, 0, std::max(0, width - 23), height, juce::Justification::centredLeft, false);
    // The show-more text is left out where it would meet the name. In a header 250 wide, a text of
    // 60 starts at 185: it is drawn beside a name of 150, which ends at 173, but not beside one of
    // 170, which ends at 193.
    if (open && sectionShowsMoreOrLess(section)) {
        const juce::String more = getSectionHeaderShowMoreText(section);
        const int moreWidth = headerFont.getStringWidth(more);
        const int moreStart = width - 5 - moreWidth;
        if (headerFont.getStringWidth(name) + 23 < moreStart)
            g.drawText(more, moreStart, 0, moreWidth, height, juce::Justification::centredRight, false);
    }
    return true;
}

void AutoCompletionComponent::paintBackground(juce::Graphics& g, int x, int y, int w, int h)
{
    g.setColour(theme_colour("inspector_background"));
    g.fillRect(x, y, w, h);
}

// Works from the clicked section and row, so it does not depend on the list's selection.
void AutoCompletionComponent::sectionItemClicked(toolkit::Section section, int row, const juce::MouseEvent&)
{
    if (tokenMode != AUTOCOMPLETE_TOKEN_NAME) {
        argumentsAttributesAutocompleteWithSelectedRow(section, row);
        return;
    }
    symbol* name = nullptr;
    symbol* kind = nullptr;
    if (!nameRow(section, row, name, kind))
        return;
    nameAutocomplete(kiv::utf8_string(name->name), false, false);
    updateNameDescription(name, kind);
}

void AutoCompletionComponent::sectionItemDoubleClicked(toolkit::Section section, int row, const juce::MouseEvent&)
{
    symbol* name = nullptr;
    symbol* kind = nullptr;
    if (tokenMode != AUTOCOMPLETE_TOKEN_NAME || !nameRow(section, row, name, kind))
        return;
    nameAutocomplete(kiv::utf8_string(name->name), false, false);
    // The list is inside this click: hide it once the click has returned.
    juce::Component::SafePointer<AutoCompletionComponent> self(this);
    // This object may be deleted before the message is delivered; self is then null and nothing is
    // done.
    juce::MessageManager::callAsync([self] {
        if (!self)
            return;
        self->removeListBox();
        const auto range = self->editor->getHighlightedRegion();
        if (!range.isEmpty() && self->completionHighlighted)
            self->editor->setCaretPosition(range.getEnd());
    });
}

// ---- watchers and listeners ----

void AutoCompletionComponent::componentMovedOrResized(bool wasMoved, bool)
{
    // The window does not follow a moving editor, so it closes instead. A mere resize is left to
    // notifyTextChanged(), which repositions it.
    if (wasMoved)
        removeListBox();
}

void AutoCompletionComponent::componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized)
{
    // The base class must still get this call, because it decides from it whether to run the
    // two-argument overload.
    juce::ComponentMovementWatcher::componentMovedOrResized(c, wasMoved, wasResized);
    if (&c == watchedTop && wasMoved)
        removeListBox();
}

void AutoCompletionComponent::textEditorTextChanged(juce::TextEditor&)
{
    // Change messages arrive later and may cover several changes: one whose text was already
    // handled, or set here, is not a new change.
    const bool alreadyHandled = ignoreTextChange || editor->getText() == handledText;
    // One message uses up the flag, so the next edit is judged by its text alone.
    ignoreTextChange = false;
    if (!alreadyHandled) {
        if (listBox)
            listBox->deselectAllRows();
        if (content)
            content->setDescriptionText({});
        const auto range = editor->getHighlightedRegion();
        const int caret = editor->getCaretPosition();
        // A deletion while a completion is still highlighted steps the caret back by one and
        // starts the highlight there before the new query.
        if (completionHighlighted && lastKeyDeleted && !range.isEmpty() && caret > 0) {
            editor->setCaretPosition(caret - 1);
            editor->setHighlightedRegion({caret - 1, std::max(range.getEnd(), caret - 1) + 1});
        }
        tryToComplete(!lastKeyDeleted);
        lastKeyDeleted = false;
        // Recorded after tryToComplete(), which may itself have extended the text.
        handledText = editor->getText();
    }
    if (completionHighlighted && editor->getHighlightedRegion().isEmpty())
        completionHighlighted = false;
}

void AutoCompletionComponent::buttonClicked(juce::Button* b)
{
    if (b == doneButton.get())
        removeListBox();
}

}  // namespace kiv::patcherview

// Run this before the edits that should have the popup, since it sets the hook that makes one.
void kiv::patcherview::install_box_autocompletion()
{
    TextfieldAutoCompletion::maker = &AutoCompletionComponent::make;
}
