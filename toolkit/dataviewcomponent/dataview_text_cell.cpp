// The text cell of the data view's table: an editable label with an optional button, icon, unit
// or value menu.
#include <algorithm>
#include <vector>

#include "kiv/atom.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/jdialog.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/juce_text.h"
#include "kiv/locatefile.h"
#include "kiv/modal_editor_window.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "dataviewcomponent/cell_text.h"
#include "popupmenu/dark_style_menu.h"

namespace kiv::toolkit {

namespace {

// Atoms for a value with its unit, atoms for a menu, and bytes for text and paths. Longer values
// and menus are cut to these sizes.
constexpr int kUnitRoom = 16;
constexpr int kMenuRoom = 128;
constexpr int kTextRoom = 2048;
constexpr int kIconIndent = 20;
constexpr long kAnyTypeCount = 0;
constexpr t_fourcc kFolderType = 0x666f6c64;  // 'fold'

// The cell's value; empty when the client gives none.
std::vector<atom> cell_value(DataTableComponent& cell, int room)
{
    std::vector<atom> value(static_cast<std::size_t>(room));
    t_atom_long count = room;
    t_jdataview* dv = cell.owner->dataView;
    if (jdataview_getcellvalue(dv, jdataview_id2colname(dv, cell.columnId), cell.getRowRef(), &count, value.data()) !=
            0 ||
        count < 1)
        return {};
    // The client may report more atoms than fit, so the size never exceeds the room that was
    // filled.
    value.resize(static_cast<std::size_t>(std::min<t_atom_long>(count, room)));
    return value;
}

bool toolkit_choose_folder(juce::String& fullPath)
{
    short folder = 0;
    // The dialog gives a folder id, which is then turned into a full path. Cancelling and an id
    // without a path both return false and leave fullPath as it was.
    if (jdialog_choosefolder(&folder, 0) != 0)
        return false;
    char path[kTextRoom] = "";
    if (path_topathname(folder, "", path) != 0)
        return false;
    fullPath = kiv::utf8_string(path);
    return true;
}

bool toolkit_choose_file(const std::vector<t_fourcc>& types, juce::String& name, short& path)
{
    char found[kTextRoom] = "";
    if (jdialog_openfile(found, &path, nullptr, types.data(), static_cast<short>(types.size())) != 0)
        return false;
    name = kiv::utf8_string(found);
    return true;
}

// Moves the cell to where its row now is in the view; false when the client took the row away
// (a cleared view frees the sections its cells name).
bool follow_row(DataTableComponent& cell)
{
    t_jdataview* dv = cell.owner->dataView;
    void* ref = cell.getRowRef();
    t_jdataview_section* now = nullptr;
    const t_atom_long at = jdataview_row2id(dv, ref, &now);
    // Maps the row reference to section and id and back again. A row that has gone does not come
    // back as the same reference, and then the cell's place stays unchanged.
    if (!ref || jdataview_id2row(dv, now, at) != ref)
        return false;
    cell.section = now;
    cell.row = static_cast<int>(at);
    return true;
}

}  // namespace

LabelCustomComponent::LabelCustomComponent(DataViewComponent* o, long f, symbol* opts)
    : DataTableComponent(o, f, opts),
      text(std::make_unique<BoxyLabel>("", "", this, static_cast<juce::Label::Listener*>(this)))
{
    addAndMakeVisible(*text);
    // No edit on a single click, an edit on a double click unless the flag forbids it, and losing
    // the focus keeps the typed text rather than dropping it.
    text->setEditable(false, (f & kTextNoDoubleClickEdit) == 0, false);
    text->setFont(owner->font);
    // The first matching flag decides the label: choose, set or clear, view, scan, and otherwise
    // edit. The width is kept for resized to lay out.
    if (f & kTextButton) {
        const char* name = "edit";
        buttonWidth = 40;
        if (f & kTextChooseButton) {
            name = "choose";
            buttonWidth = 60;
        } else if (f & kTextSetClearButton) {
            // Only the starting label; setState changes it as the cell's text changes.
            name = text->getText().isEmpty() ? "set" : "clear";
            buttonWidth = 60;
        } else if (f & kTextViewButton) {
            name = "view";
        } else if (f & kTextScanButton) {
            name = "scan";
        }
        btn = std::make_unique<BoxyTextButton>(cell_tr(name), juce::String());
        btn->addListener(this);
        addAndMakeVisible(*btn);
    }
    // The integer flag is tested first, so a cell that also has a float or unit flag drags in
    // whole numbers.
    if (f & kTextIntDraggable) {
        text->draggable = true;
    } else if (f & (kTextUnitDraggable | kTextFloatDraggable)) {
        text->draggable = true;
        text->isFloat = true;
    }
}

// hideEditor takes whether to discard the edit, hence the negated follow_row. When the row still
// exists, follow_row has also moved the cell to the row's present place, so the edit is written
// there and not to an old position.
LabelCustomComponent::~LabelCustomComponent()
{
    // An open edit reaches the client while this cell is still whole, and only for a row the view
    // still has.
    if (text->isBeingEdited())
        text->hideEditor(!follow_row(*this));
    if (btn)
        btn->removeListener(this);
}

// Width of the number part: 60 percent of the cell but at most 60 pixels, so 80 gives 48 and 200
// gives 60. resized, paint and the menu's position all rely on it, which keeps the label, arrows,
// unit and menu lined up.
int LabelCustomComponent::numberWidth() const
{
    return std::min(60, juce::roundToInt(getWidth() * 0.6));
}

void LabelCustomComponent::lookAndFeelChanged()
{
    text->setFont(owner->font);
}

// The first matching layout wins: room for an icon, a button on the left, a number part, or the
// label over the whole cell.
void LabelCustomComponent::resized()
{
    juce::Rectangle<int> r = getLocalBounds();
    if (flags & kTextIcon) {
        text->setBounds(r.withTrimmedLeft(kIconIndent));
    } else if ((flags & kTextButton) && btn) {
        btn->setBounds(r.removeFromLeft(buttonWidth));
        text->setBounds(r);
    } else if (flags & (kTextUnitDraggable | kTextValueMenu | kTextUnit)) {
        // A value menu has its arrows on the left, so the label moves right to leave them room.
        const int x = (flags & kTextValueMenu) ? 10 : 0;
        text->setBounds(x, 0, numberWidth(), getHeight());
    } else {
        text->setBounds(r);
    }
}

void LabelCustomComponent::setState()
{
    t_jdataview* dv = owner->dataView;
    symbol* column = jdataview_id2colname(dv, columnId);
    if (isUnitCell()) {
        const std::vector<atom> value = cell_value(*this, kUnitRoom);
        // The last atom is the unit, which paint draws beside the label. For the value 120 ms the
        // label shows 120.
        text->setText(cell_atoms_text(value.data(), static_cast<long>(value.size()) - 1), juce::dontSendNotification);
        return;
    }
    t_atom_long length = 0;
    // The length is asked for first so the buffer fits: 5 gives 6 bytes with the terminator. If
    // the client does not answer, a fixed buffer is used, and a length of 0 skips the text call.
    const bool answered = jdataview_getcelltextlength(dv, column, getRowRef(), &length) == 0;
    juce::String shown;
    if (!answered || length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(answered ? length + 1 : kTextRoom), 0);
        jdataview_getcelltext(dv, column, getRowRef(), buffer.data(), static_cast<t_atom_long>(buffer.size()));
        // Ends the text inside the buffer whatever the client wrote.
        buffer.back() = 0;
        shown = kiv::utf8_string(buffer.data());
    }
    // No notification, because showing the client's text must not count as an edit and be sent
    // back to it.
    text->setText(shown, juce::dontSendNotification);
    if ((flags & kTextButton) && (flags & kTextSetClearButton) && !(flags & kTextChooseButton) && btn)
        btn->setButtonText(shown.isEmpty() ? "set" : "clear");
}

bool LabelCustomComponent::shouldNotPaint()
{
    t_jcolumn* column = jdataview_id2column(owner->dataView, columnId);
    return column && jcolumn_getcustompaint(column);
}

void LabelCustomComponent::paint(juce::Graphics& g)
{
    t_jdataview* dv = owner->dataView;
    symbol* column = jdataview_id2colname(dv, columnId);
    t_jcolumn* col = jdataview_id2column(dv, columnId);
    // A column with its own paint message draws the whole cell, so none of the drawing below
    // applies.
    if (symbol* msg = col ? jcolumn_getcustompaint(col) : nullptr) {
        const bool selected = owner->getList() && owner->getList()->isRowSelectedInSection(section, row);
        owner->customPaint(msg, g, section, row, columnId, getWidth(), getHeight(), selected);
        return;
    }
    t_jrgba c{};
    jdataview_getcelltextcolor(dv, column, getRowRef(), &c);
    const juce::Colour textColour = juce_color_from_jrgba(&c);
    // The label is a child and paints after this method, so the colour and style set here show in
    // the same pass.
    text->setColour(juce::Label::textColourId, textColour);
    t_atom_long style = 0;
    symbol* fontName = nullptr;
    jdataview_getcelltextstyle(dv, column, getRowRef(), &style, &fontName);
    // The font is replaced only when the style differs, not at every paint.
    if (text->getFont().getStyleFlags() != static_cast<int>(style))
        text->setFont(text->getFont().withStyle(static_cast<int>(style)));
    if (flags & kTextIcon) {
        t_jsurface* icon = nullptr;
        jdataview_getcellicon(dv, column, getRowRef(), &icon);
        if (icon) {
            juce::AffineTransform transform;
            double zoom = 1.0;
            const DataViewHost& host = dataview_host();
            // Without a zoom from the host the icon is drawn untransformed.
            if (!(host.zoomOf && host.zoomOf(owner->patcherView, transform, zoom)))
                transform = {};
            // Confines the transform to the icon; the unit, arrows and separator below are drawn
            // in plain cell coordinates.
            juce::Graphics::ScopedSaveState state(g);
            g.addTransform(transform);
            g.drawImageAt(jgraphics_image_from_surface(icon), 1, 1);
        }
    }
    const int m = numberWidth();
    // The unit goes right of the number with the arrows between them. In a cell 200 wide the
    // number part is 60, the arrows are at 72, and the unit starts at 82 with 118 pixels left.
    if (isUnitCell()) {
        const std::vector<atom> value = cell_value(*this, kUnitRoom);
        if (!value.empty()) {
            const juce::Colour unitColour = isEnabled() ? textColour : textColour.withMultipliedAlpha(0.5f);
            owner->drawTextInCell(g, unitColour, cell_atoms_text(&value.back(), 1), m + 22, getWidth() - m - 22,
                                  getHeight(), 0, false);
        }
        drawArrows(g, static_cast<float>(m + 12), 0.0f);
    }
    if (flags & kTextValueMenu)
        drawArrows(g, 6.0f, 0.0f);
    if (jdataview_getpaintcellseparator(dv))
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void LabelCustomComponent::labelTextChanged(juce::Label*)
{
    // The text is copied because the callback may find the cell gone. Both value and self are
    // captured by reference, so sendChange has to run the callback before it returns.
    const juce::String value = text->getText();
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    sendChange([&value, &self](DataViewComponent&, symbol*, void*) {
        if (self)
            self->changeValueInternal(value);
    });
}

// A plain cell hands its text to the view, with flags choosing symbol or string. A unit cell
// parses the text into atoms and puts the present unit back at the end, since the label never
// shows it.
void LabelCustomComponent::changeValueInternal(const juce::String& value)
{
    if (!isUnitCell()) {
        owner->setSectionCellTextValue(section, row, columnId, value.toRawUTF8(), (flags & kTextAsSymbol) != 0,
                                       (flags & kTextAsString) != 0);
        return;
    }
    const std::vector<atom> current = cell_value(*this, kUnitRoom);
    // Without a present value there is no unit to append, so nothing is sent.
    if (current.empty())
        return;
    long count = 0;
    atom* parsed = nullptr;
    atom_setparse(&count, &parsed, value.toRawUTF8());
    if (count > 0 && parsed) {
        std::vector<atom> sent(parsed, parsed + count);
        // Typing 250 over the value 120 ms sends 250 ms.
        sent.push_back(current.back());
        t_jdataview* dv = owner->dataView;
        jdataview_setcellvalue(dv, jdataview_id2colname(dv, columnId), getRowRef(), static_cast<t_atom_long>(sent.size()),
                               sent.data());
    }
    // Released even when parsing gave no atoms; sent holds its own copies.
    if (parsed)
        sysmem_freeptr(parsed);
}

// Writes straight to the client, without going through sendChange as labelTextChanged does.
void LabelCustomComponent::changeValue(juce::String value)
{
    changeValueInternal(value);
}

void LabelCustomComponent::edit()
{
    text->openEditor();
}

// Opens the editor and returns true; with an edit already open it does nothing and returns false.
// The "Other..." menu item also comes through here.
bool LabelCustomComponent::returnKeyPressed()
{
    if (text->isBeingEdited())
        return false;
    text->openEditor();
    return true;
}

bool LabelCustomComponent::isEditing()
{
    return text->isBeingEdited();
}

void LabelCustomComponent::mouseDown(const juce::MouseEvent&)
{
    // A press within 50 milliseconds of creationTime is ignored, as is one while a menu of this
    // view is up.
    if (juce::Time::getApproximateMillisecondCounter() - creationTime >= 50 && !owner->showingMenu)
        doMouseDown(true);
}

void LabelCustomComponent::notifyDrag()
{
    if (flags & kTextValueMenu)
        doMouseDown(false);
}

// Offers the units or the client's values and replaces the last atom of the cell's value with the
// choice. The argument is not read, so a click and a drag do the same.
void LabelCustomComponent::doMouseDown(bool)
{
    if (!isEnabled() || !(flags & (kTextUnitDraggable | kTextValueMenu | kTextUnit)))
        return;
    // Taken before notifyClicked, because that call and the client calls after it can delete the
    // cell. Each is followed by a check before a member is touched.
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(owner);
    notifyClicked();
    if (!self)
        return;
    t_jdataview* dv = owner->dataView;
    symbol* column = jdataview_id2colname(dv, columnId);
    std::vector<atom> items;
    long ticked = -1;
    if (isUnitCell()) {
        t_atom_long count = 0;
        atom* units = nullptr;
        jdataview_getcellunitsyms(dv, column, getRowRef(), &count, &units);
        if (!self) {
            // The list belongs to this method once the call returns, so it is released on this
            // early exit too.
            sysmem_freeptr(units);
            return;
        }
        if (units && count > 0)
            items.assign(units, units + std::min<t_atom_long>(count, kMenuRoom));
        sysmem_freeptr(units);
        const std::vector<atom> value = cell_value(*this, kUnitRoom);
        if (!self)
            return;
        // Ticks the first unit equal to the value's last atom; with no match, ticked stays -1.
        for (std::size_t i = 0; !value.empty() && i < items.size(); ++i)
            if (atom_equal(&items[i], &value.back())) {
                ticked = static_cast<long>(i);
                break;
            }
    } else {
        std::vector<atom> room(kMenuRoom);
        t_atom_long count = kMenuRoom;
        char* enabled = nullptr;
        t_atom_long tick = -1;
        if (jdataview_getcellmenu(dv, column, getRowRef(), &count, room.data(), &enabled, &tick) == 0)
            items.assign(room.begin(), room.begin() + std::clamp<t_atom_long>(count, 0, kMenuRoom));
        // The enabled flags are released unread: every item in this menu can be chosen.
        sysmem_freeptr(enabled);
        if (!self)
            return;
        ticked = tick >= 0 && tick < static_cast<t_atom_long>(items.size()) ? static_cast<long>(tick) : -1;
    }
    if (items.empty())
        return;
    t_jrgba header{};
    jcolor_getcolor(gensym("inspector_menuheader"), &header, nullptr);
    DarkStylePopupMenu menu(0, &header);
    for (std::size_t i = 0; i < items.size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, cell_atoms_text(&items[i], 1), true, static_cast<long>(i) == ticked);
    // One past the last item's id: with 3 items the ids are 1 to 3 and this is 4. It is added only
    // for a value menu.
    const int other = static_cast<int>(items.size()) + 1;
    if (flags & kTextValueMenu) {
        menu.addItem(other, cell_tr("Other..."), true, ticked < 0);
        // Lines the menu up on the "Other..." row, which is ticked when the client named no item.
        if (ticked < 0)
            ticked = other - 1;
    }
    // The offset places the menu beyond the number part, over the unit; without a ticked item the
    // whole cell is the target.
    const int result = show_cell_menu(*this, menu, cell_menu_target(*this, ticked, 0, numberWidth() + 12, true));
    if (result == 0 || !view || !self)
        return;
    if ((flags & kTextValueMenu) && result == other) {
        returnKeyPressed();
        return;
    }
    // Read again because the value may have changed while the menu was up. Only its last atom is
    // replaced, so choosing s for 120 ms sends 120 s.
    std::vector<atom> value = cell_value(*this, kUnitRoom);
    if (value.empty() || !self)
        return;
    value.back() = items[static_cast<std::size_t>(result - 1)];
    sendChange([&value](DataViewComponent& v, symbol* col, void* r) {
        jdataview_setcellvalue(v.dataView, col, r, static_cast<t_atom_long>(value.size()), value.data());
    });
    if (self) {
        setState();
        repaint();
    }
}

void LabelCustomComponent::setTextFromButton(const juce::String& value)
{
    // Setting the text with a synchronous notification can delete the cell, so self is tested
    // before the change is passed on.
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    text->setText(value, juce::sendNotificationSync);
    // The label's change notice reaches no listener: the cell hears the new text once, here.
    if (self)
        labelTextChanged(text.get());
}

void LabelCustomComponent::chooseFile(bool allowFolder)
{
    t_jdataview* dv = owner->dataView;
    symbol* column = jdataview_id2colname(dv, columnId);
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    t_atom_long count = 0;
    t_fourcc* listed = nullptr;
    char freeList = 0;
    jdataview_getcellfiletypes(dv, column, getRowRef(), &count, &listed, &freeList);
    // Copied so the client's list can be released before the dialog opens. A null list gives no
    // types, and a negative count is treated as 0.
    const std::vector<t_fourcc> types(listed, listed ? listed + std::max<t_atom_long>(count, kAnyTypeCount) : listed);
    // The client says through freeList whether its list has to be released here.
    if (freeList && listed)
        sysmem_freeptr(listed);
    if (!self)
        return;
    const DataViewHost& host = dataview_host();
    juce::String result;
    // The folder dialog opens only when the folder type is the single type listed and the caller
    // allows it; buttonClicked allows it for "choose" but not for "set".
    if (allowFolder && types.size() == 1 && types[0] == kFolderType) {
        if (!(host.chooseFolder ? host.chooseFolder(result) : toolkit_choose_folder(result)))
            return;
    } else {
        juce::String name;
        short folder = 0;
        if (!(host.chooseFile ? host.chooseFile(types, name, folder) : toolkit_choose_file(types, name, folder)))
            return;
        // locatefile_extended gets a writable copy, so name itself stays as chosen.
        char found[kTextRoom] = "";
        std::snprintf(found, sizeof found, "%s", name.toRawUTF8());
        short foundIn = 0;
        t_fourcc foundType = 0;
        // The bare name is enough when a search for it ends in the chosen folder. If the search
        // fails or finds a file of that name elsewhere, the full path is stored so the choice
        // stays unambiguous.
        if (locatefile_extended(found, &foundIn, &foundType, types.data(), static_cast<short>(types.size())) == 0 &&
            foundIn == folder) {
            result = name;
        } else {
            char full[kTextRoom] = "";
            if (path_topathname(folder, name.toRawUTF8(), full) != 0)
                return;
            result = kiv::utf8_string(full);
        }
    }
    // The cell may have been deleted while the dialog was open.
    if (self)
        setTextFromButton(result);
}

void LabelCustomComponent::editDescription()
{
    t_jdataview* dv = owner->dataView;
    char described[kTextRoom] = "";
    juce::Component::SafePointer<LabelCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(owner);
    jdataview_getcelldescription(dv, jdataview_id2colname(dv, columnId), getRowRef(), described);
    if (!self)
        return;
    // Ends the text inside the buffer whatever the client wrote.
    described[kTextRoom - 1] = 0;
    auto window = std::make_unique<ModalEditorWindow>(owner, text->getText(), kiv::utf8_string(described), false);
    window->setVisible(true);
    // Paired with the call after the loop. The second one depends on the view still existing,
    // because dv was taken from it.
    jdataview_entermodalstate(dv, 1);
    const int result = window->runModalLoop();
    if (view)
        jdataview_entermodalstate(dv, 0);
    juce::String edited;
    // The text has to be read before the window is destroyed on the next line.
    window->getEditorText(edited);
    window.reset();
    // A result of 0 leaves the cell's text as it was.
    if (result != 0 && self)
        setTextFromButton(edited);
}

void LabelCustomComponent::buttonClicked(juce::Button*)
{
    if (flags & kTextChooseButton) {
        chooseFile(true);
    } else if (flags & kTextSetClearButton) {
        // One button does both jobs: with text present it clears the cell, without text it asks
        // for a file.
        if (text->getText().isNotEmpty())
            setTextFromButton({});
        else
            chooseFile(false);
    } else if (flags & kTextViewButton) {
        return;  // "view" does nothing
    } else if (flags & kTextDescriptionButton) {
        editDescription();
    } else if (flags & kTextScanButton) {
        setTextFromButton(cell_tr("scanning..."));
    }
}

}  // namespace kiv::toolkit
