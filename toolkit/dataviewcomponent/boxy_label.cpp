// The text cell's label: boxed look, editing gated by the client, number dragging.
#include "kiv/boxy_label.h"

#include <algorithm>

#include "kiv/atom.h"
#include "kiv/dataview_table_component.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// How long a press must last before timerCallback reports a drag to the cell.
constexpr int kLongPressMs = 200;
constexpr int kDragWatchMs = 100;
constexpr int kDragValueRoom = 16;
// Margin, in pixels, that mouseDrag keeps between the hidden pointer and the display's edges.
constexpr int kScreenInset = 10;

// One set of hooks shared by all labels. Each hook may be empty, and the helpers below then fall
// back to the real pointer.
PointerSource& pointer_source()
{
    static PointerSource source;
    return source;
}

juce::Point<int> pointer_position()
{
    if (pointer_source().position)
        return pointer_source().position();
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}

void move_pointer(juce::Point<int> p)
{
    if (pointer_source().moveTo)
        pointer_source().moveTo(p);
    else
        juce::Desktop::setMousePosition(p);
}

bool button_down()
{
    if (pointer_source().buttonDown)
        return pointer_source().buttonDown();
    // Asked of the server: a release that reached no window of ours never updates the toolkit's
    // own record of the buttons.
    return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

juce::Colour label_theme(const char* name)
{
    juce::Colour c;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

// The first atom of the cell's value, or null when the client gives none.
const atom* drag_first_value(DataTableComponent& cell, atom (&room)[kDragValueRoom])
{
    // Goes in as the room available in the array and is checked afterwards as the number of atoms
    // delivered; zero atoms count as no value.
    t_atom_long count = kDragValueRoom;
    t_jdataview* dv = cell.owner->dataView;
    if (jdataview_getcellvalue(dv, jdataview_id2colname(dv, cell.columnId), cell.getRowRef(), &count, room) != 0 ||
        count < 1)
        return nullptr;
    return room;
}

}  // namespace

// Replaces the whole set, so a hook left empty in source returns to the real pointer.
void set_pointer_source(PointerSource source)
{
    pointer_source() = std::move(source);
}

// Strips the unwanted characters instead of refusing the input: with "," disallowed, a pasted
// "1,5" becomes "15".
juce::String BoxyLabel::DisallowedCharactersInputFilter::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    return chars.isEmpty() ? newInput : newInput.removeCharacters(chars);
}

BoxyLabel::BoxyLabel(const juce::String& name, const juce::String& text, DataTableComponent* c,
                     juce::Label::Listener* l)
    : juce::Label(name, text), cell(c), listener(l)
{
    setLookAndFeel(&look);
    dragWatch.tick = [this] { watchDrag(); };
}

BoxyLabel::~BoxyLabel()
{
    // A drag still going ends with the label: cursor back, end of the change sent.
    if (dragging)
        endDrag();
    if (cell && cell->owner) {
        cell->owner->editingSection = nullptr;
        cell->owner->editingColumn = -1;
        cell->owner->editingRow = -1;
    }
    // False keeps the typed text instead of discarding it, so an open edit is still committed.
    if (isBeingEdited())
        hideEditor(false);
    // The look is a member and is destroyed before the juce::Label base, so the base must stop
    // pointing at it first.
    setLookAndFeel(nullptr);
}

bool BoxyLabel::cellEditable()
{
    t_jdataview* dv = cell->owner->dataView;
    return jdataview_getcelleditable(dv, jdataview_id2colname(dv, cell->columnId), cell->getRowRef()) != 0;
}

void BoxyLabel::mouseDown(const juce::MouseEvent& e)
{
    // The calls to the cell and the client below can delete this label, so self is checked after
    // them before any member is touched again.
    juce::Component::SafePointer<BoxyLabel> self(this);
    downScreen = e.getScreenPosition();
    downX = e.x;
    cell->notifyClicked();
    if (!self)
        return;
    const bool editable = isEnabled() && cellEditable();
    if (self && editable) {
        if (draggable)
            beginDrag();
        if (self && (e.mods.isRightButtonDown() || e.mods.isCtrlDown()))
            cell->notifyContextualClicked();
    }
    if (!self)
        return;
    // The timer is not stopped on release; mouseUpSeen tells its callback what happened. After a
    // release at 80 ms the callback still runs at 200 ms but reports nothing.
    startTimer(kLongPressMs);
    mouseUpSeen = false;
}

void BoxyLabel::timerCallback()
{
    // Makes the repeating JUCE timer fire once per press.
    stopTimer();
    if (!isBeingEdited() && !mouseUpSeen)
        cell->notifyDrag();
}

void BoxyLabel::mouseUp(const juce::MouseEvent&)
{
    if (dragging)
        endDrag();
    mouseUpSeen = true;
}

void BoxyLabel::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (isEnabled() && cellEditable())
        juce::Label::mouseDoubleClick(e);
}

void BoxyLabel::openEditor()
{
    if (isEnabled() && cellEditable())
        showEditor();
}

// Picks the value change per pixel from the character under x and stores it in increment. In
// "12.34", a press on "1" or "2" gives 1.0 and one on the point gives 0.1. Text without a point,
// or a press past the last character, gives 0.01.
double BoxyLabel::determineIncrement(int x)
{
    const juce::String text = getText();
    const int point = text.lastIndexOfChar('.');
    if (point < 0)
        return increment = 0.01;
    const juce::BorderSize<int> border = getBorderSize();
    float x0 = static_cast<float>(border.getLeft() + border.getRight());
    if (static_cast<float>(x) < x0)
        return increment = 1.0;
    const juce::Font font = getFont();
    for (int j = 0; j < text.length(); ++j) {
        const float w = font.getStringWidthFloat(juce::String::charToString(text[j]));
        if (static_cast<float>(x) < x0 + w) {
            if (j < point)
                return increment = 1.0;
            if (j == point)
                return increment = 0.1;
            return increment = 1.0 / (10.0 * (j - point));
        }
        x0 += w;
    }
    return increment = 0.01;
}

void BoxyLabel::beginDrag()
{
    juce::Component::SafePointer<BoxyLabel> self(this);
    // Set before the client hears that the change begins, so if that call deletes the label, the
    // destructor still ends the drag.
    dragging = true;
    lastScreenY = pointer_position().y;
    t_jdataview* dv = cell->owner->dataView;
    jdataview_begincellchange(dv, jdataview_id2colname(dv, cell->columnId), cell->getRowRef());
    if (!self)
        return;
    if (isFloat)
        determineIncrement(downX);
    readBack();
    if (!self)
        return;
    savedCursor = getMouseCursor();
    setMouseCursor(juce::MouseCursor::NoCursor);
    // A release may never arrive as a mouseUp, so watchDrag polls the buttons while the drag
    // lasts.
    dragWatch.startTimer(kDragWatchMs);
}

// Takes the value from the client rather than trusting the label's own sum. If the client limits
// or rounds a change, the next step starts from what it accepted. No value reads as 0.
void BoxyLabel::readBack()
{
    atom room[kDragValueRoom]{};
    const atom* a = drag_first_value(*cell, room);
    if (isFloat)
        floatValue = a ? atom_getfloat(a) : 0.0;
    else
        intValue = a ? static_cast<int>(atom_getlong(a)) : 0;
}

void BoxyLabel::mouseDrag(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    const int y = pointer_position().y;
    // Vertical movement alone changes the value; a purely sideways move stops here and sends
    // nothing.
    if (y == lastScreenY)
        return;
    // Screen y grows downwards, so moving up gives a positive delta. From 300 to 297 the delta is
    // 3: an integer rises by 3, a float with increment 0.1 by 0.3.
    const int delta = lastScreenY - y;
    lastScreenY = y;
    juce::Component::SafePointer<BoxyLabel> self(this);
    if (isFloat) {
        floatValue += delta * increment;
        cell->changeValue(juce::String(floatValue));
    } else {
        intValue += delta;
        cell->changeValue(juce::String(intValue));
    }
    if (!self)
        return;
    readBack();
    if (!self)
        return;
    // Keep the pointer inside the display it went down on.
    const juce::Displays::Display* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForPoint(downScreen);
    if (!display)
        return;
    juce::Rectangle<int> area = display->userArea;
    // Ensures at least 20 by 20 before 10 is taken off each side, so the reduced area cannot get a
    // negative size.
    area.setSize(std::max(area.getWidth(), 2 * kScreenInset), std::max(area.getHeight(), 2 * kScreenInset));
    area = area.reduced(kScreenInset);
    const juce::Point<int> p = pointer_position();
    if (!area.contains(p)) {
        move_pointer(area.getCentre());
        // Moving the pointer must not count as dragging. With the centre's y as the new reference,
        // the next event measures from there and the value does not jump.
        lastScreenY = area.getCentre().y;
    }
}

void BoxyLabel::endDrag()
{
    // Cleared first, so neither watchDrag nor the destructor can end the same drag twice.
    dragging = false;
    dragWatch.stopTimer();
    // Puts the pointer back where the button went down, since the drag may have recentred it while
    // it was hidden.
    move_pointer(downScreen);
    setMouseCursor(savedCursor);
    juce::Component::SafePointer<DataViewComponent> view(cell->owner);
    t_jdataview* dv = cell->owner->dataView;
    // The end of the change is not sent when the view is marked for freeing or the column id no
    // longer resolves to a column.
    if (!view || view->wantFree || !jdataview_id2column(dv, cell->columnId))
        return;
    jdataview_endcellchange(dv, jdataview_id2colname(dv, cell->columnId), cell->getRowRef());
}

// Ends a drag whose release never reached the label, and sets mouseUpSeen just as mouseUp would,
// so that a pending long press stays quiet.
void BoxyLabel::watchDrag()
{
    if (dragging && !button_down()) {
        endDrag();
        mouseUpSeen = true;
    }
}

// Records in the view which cell is being edited. The record must be cleared when editing stops,
// which editorAboutToBeHidden and the destructor both do.
void BoxyLabel::editorShown(juce::TextEditor* editor)
{
    DataViewComponent* view = cell->owner;
    view->editingSection = cell->section;
    view->editingColumn = cell->columnId;
    view->editingRow = cell->row;
    juce::Label::editorShown(editor);
}

void BoxyLabel::editorAboutToBeHidden(juce::TextEditor* editor)
{
    DataViewComponent* view = cell->owner;
    view->editingSection = nullptr;
    view->editingColumn = -1;
    view->editingRow = -1;
    juce::Label::editorAboutToBeHidden(editor);
}

juce::TextEditor* BoxyLabel::createEditorComponent()
{
    auto* editor = new juce::TextEditor(getName());
    editor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
    // Copied before the setColour calls below, so the colours chosen here win over the label's
    // own.
    copyAllExplicitColoursTo(*editor);
    DataViewComponent* view = cell->owner;
    editor->setColour(juce::TextEditor::backgroundColourId,
                      view->getSectionItemBackgroundColour(cell->section, cell->row + 1, false));
    const juce::Colour text = label_theme("toolbar_searchbar_text");
    editor->setColour(juce::TextEditor::textColourId, text);
    editor->setColour(juce::TextEditor::highlightedTextColourId, text);
    editor->setColour(juce::CaretComponent::caretColourId, text);
    editor->setColour(juce::TextEditor::highlightColourId, label_theme("toolbar_searchbar_hilite"));
    editor->setColour(juce::TextEditor::outlineColourId, label_theme("inspector_background").withAlpha(0.0f));
    editor->setColour(juce::TextEditor::focusedOutlineColourId, label_theme("inspector_background").withAlpha(0.0f));
    // Cells without this flag bit are not asked for disallowed characters and accept any text.
    if (cell->flags & 0x2000) {
        t_jdataview* dv = view->dataView;
        const char* chars = static_cast<const char*>(
            jdataview_getcellfilterval(dv, jdataview_id2colname(dv, cell->columnId), cell->getRowRef()));
        if (chars && chars[0])
            editor->setInputFilter(new DisallowedCharactersInputFilter(kiv::utf8_string(chars)), true);
    }
    return editor;
}

void BoxyLabel::textWasEdited()
{
    // The cell hears a committed text here only: it is not a listener of the label's change
    // notice, so one edit reaches the client once.
    if (listener)
        listener->labelTextChanged(this);
}

void BoxyLabel::inputAttemptWhenModal()
{
    juce::Component::SafePointer<BoxyLabel> self(this);
    juce::Label::inputAttemptWhenModal();
    // The base call may close the editor and commit its text, which can reach the client and
    // delete this label, so the cell is touched only if self survived.
    if (self)
        cell->creationTime = juce::Time::getApproximateMillisecondCounter();
}

void BoxyLabel::paint(juce::Graphics& g)
{
    if (cell->shouldNotPaint())
        return;
    juce::Label::paint(g);
}

void BoxyLabelLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    // While editing, the text is left to the editor on top, so it is not drawn twice.
    if (!label.isBeingEdited()) {
        const juce::Font font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId));
        g.setFont(font);
        const juce::Rectangle<int> area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
        // The line limit is how many font heights fit: a 40 pixel area with a 15 pixel font allows
        // 2 lines. The floor of 1 still draws text in an area lower than the font.
        g.drawFittedText(label.getText(), area, label.getJustificationType(),
                         std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                         label.getMinimumHorizontalScale());
        g.setColour(label.findColour(juce::Label::outlineColourId));
    } else if (label.isEnabled()) {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}

juce::Font BoxyTextButton::BoxyTextButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The font grows with the button up to a limit: a height of 20 gives 12, while 25 and above
    // give 15.
    return juce::Font(kiv::utf8_string(systemfontsym()->name), std::min(0.6f * static_cast<float>(buttonHeight), 15.0f),
                      juce::Font::bold);
}

BoxyTextButton::BoxyTextButton(const juce::String& text, const juce::String& tooltip) : juce::TextButton(text, tooltip)
{
    setLookAndFeel(&look);
}

BoxyTextButton::~BoxyTextButton()
{
    // The look is a member and goes before the base button, so it has to be detached here.
    setLookAndFeel(nullptr);
}

}  // namespace kiv::toolkit
