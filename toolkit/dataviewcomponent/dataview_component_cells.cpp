// Cell components, auto-sized columns, hints and hovering of the data view's table.
#include <algorithm>
#include <cmath>

#include "kiv/dataview_cell_extras.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/jdrag.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

namespace {

// The cell kind of a column for a row, with the client's flags and options when it chooses.
int cell_kind(t_jdataview* dv, t_jcolumn* column, symbol* name, void* row, long* flags, symbol** options)
{
    *flags = 0;
    *options = gensym("");
    // An id without a column gives kind 0, which the callers take as no component.
    if (!column)
        return 0;
    // Only a client that chooses per row fills in flags and options; a column's own kind goes with
    // the zero flags set above.
    if (jcolumn_getrowcomponentmsg(column))
        return static_cast<int>(jdataview_getcellcomponent(dv, name, row, flags, options));
    return static_cast<int>(jcolumn_getcomponent(column));
}

}  // namespace

// As with JUCE's refreshComponentForCell, the list hands over the existing component and takes
// back the result, so existing is either returned or deleted here. A cell is reused only while its
// row reference still matches; another row coming into its place gets a new one.
juce::Component* DataViewComponent::refreshComponentForSectionCell(Section section, int row, int columnId, bool,
                                                                   juce::Component* existing)
{
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    long flags = 0;
    symbol* options = nullptr;
    const int kind = cell_kind(dataView, jdataview_id2column(dataView, columnId), name, rowObj, &flags, &options);
    if (kind == 0) {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<DataTableComponent*>(existing);
    bool wasEditing = false;
    if (existing) {
        // Read before the delete below, so that a replacement can take up the editing of the cell
        // it follows.
        wasEditing = cell && cell->isEditing();
        if (!cell || cell->getRowRef() != rowObj) {
            delete existing;
            cell = nullptr;
        }
    }
    if (!cell) {
        cell = newCustomComponent(kind, flags, options);
        if (!cell)
            return nullptr;
        if (flags & kCellDisabled)
            cell->setEnabled(false);
    }
    if (list)
        if (juce::Component* rowComp = list->getSectionRowComponent(section, row))
            rowComp->setMouseClickGrabsKeyboardFocus(false);
    // The order matters: first_value finds the row by section and row number, so these are set
    // before setState, while initialize needs the row reference for the slider's default value.
    cell->section = section;
    cell->row = row;
    cell->columnId = columnId;
    cell->setState();
    cell->setRowRef(rowObj);
    cell->initialize();
    if (wasEditing)
        cell->edit();
    return cell;
}

// Returns true when the list must do its own refresh, false when the cell was updated here or
// there is none to update.
bool DataViewComponent::refreshCell(Section section, int row, int columnId, juce::Rectangle<int>& dirty)
{
    auto* cell = dynamic_cast<DataTableComponent*>(list->getSectionCellComponent(section, row, columnId));
    if (!cell)
        return false;
    // dirty gathers the areas of successive calls: x 0, y 20, 80 by 20 joined with x 80, y 20, 60
    // by 20 gives x 0, y 20, 140 by 20. An empty one is replaced rather than joined.
    dirty = dirty.isEmpty() ? list->getSectionCellPosition(section, row, columnId, true)
                            : dirty.getUnion(list->getSectionCellPosition(section, row, columnId, true));
    // The list owns its cells: one that has to go or be replaced is left to the list's own
    // refresh, so that it never keeps a deleted one.
    long flags = 0;
    symbol* options = nullptr;
    void* rowObj = rowObject(section, row);
    if (cell_kind(dataView, jdataview_id2column(dataView, columnId), columnName(columnId), rowObj, &flags, &options) ==
            0 ||
        cell->getRowRef() != rowObj)
        return true;
    // Kind and row reference were just checked, so this keeps the cell and only reloads it, and
    // the result can be dropped.
    refreshComponentForSectionCell(section, row, columnId, list->isRowSelectedInSection(section, row), cell);
    return false;
}

// An auto-sized column takes the widest of 32, the header label and the row texts, plus 8; others
// use their own width, or 100 if that is 0 or the column is unknown. With a label of 50 and a text
// of 70 in a menu cell the client chose for the row, the width is 70 + 20 + 8 = 98, and a zoom of
// 1.5 makes it 147.
int DataViewComponent::getColumnAutoSizeWidthForSection(Section section, int columnId)
{
    juce::AffineTransform transform;
    double zoom = 1.0;
    const bool zoomed = dataview_host().zoomOf && dataview_host().zoomOf(patcherView, transform, zoom);
    t_jcolumn* column = jdataview_id2column(dataView, columnId);
    double w = 100;
    if (column && jcolumn_getautosize(column)) {
        const juce::String label = list ? list->getHeader().getColumnName(columnId) : juce::String();
        w = std::max(32.0, static_cast<double>(font.getStringWidthFloat(label)));
        symbol* name = columnName(columnId);
        for (int row = 0, n = getNumRowsForSection(section); row < n; ++row) {
            void* rowObj = rowObject(section, row);
            char text[2048] = "";
            jdataview_getcelltext(dataView, name, rowObj, text, sizeof text);
            long flags = 0;
            symbol* options = nullptr;
            const int kind = jcolumn_getrowcomponentmsg(column)
                                 ? static_cast<int>(jdataview_getcellcomponent(dataView, name, rowObj, &flags, &options))
                                 : 0;
            if (text[0])
                w = std::max(w, font.getStringWidthFloat(kiv::utf8_string(text)) + (kind == kCellMenu ? 20.0 : 0.0));
        }
        w += 8;
    } else if (column && jcolumn_getwidth(column) != 0) {
        w = static_cast<double>(jcolumn_getwidth(column));
    }
    if (zoomed)
        return juce::roundToInt(w * zoom);
    return static_cast<int>(w);
}

juce::String DataViewComponent::getSectionCellTooltip(Section section, int row, int columnId)
{
    if (!list)
        return {};
    // The client gets the x, y, width and height of the cell; a nonzero result from it means no
    // hint.
    const juce::Rectangle<int> r = list->getSectionCellPosition(section, row, columnId, true);
    t_atom_long rect[4] = {r.getX(), r.getY(), r.getWidth(), r.getHeight()};
    char text[2048] = "";
    if (jdataview_getcelltooltip(dataView, columnName(columnId), rowObject(section, row), rect, text, sizeof text) != 0)
        return {};
    // A client may fill the whole buffer without a terminating zero.
    text[sizeof text - 1] = 0;
    return kiv::utf8_string(text);
}

void DataViewComponent::mouseEnteredSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e)
{
    jdataview_cellenter(dataView, columnName(columnId), rowObject(section, row), e.x, e.y);
    hoverSection = section;
    hoverRow = row;
    hoverColumn = columnId;
    showInfoButton(section, row, columnId);
}

// Puts an info button after the text of the cell, for columns that ask for it and only while the
// window has the focus. A button already there for the same cell is kept; another cell's button is
// dropped before the new one is made.
void DataViewComponent::showInfoButton(Section section, int row, int columnId)
{
    t_jcolumn* column = jdataview_id2column(dataView, columnId);
    juce::ComponentPeer* peer = getTopLevelComponent()->getPeer();
    if (!list || !column || !jcolumn_getshowinfobutton(column) || !peer || !peer->isFocused())
        return;
    if (infoButton && infoSection == section && infoRow == row && infoColumn == columnId)
        return;
    infoButton.reset();
    symbol* name = columnName(columnId);
    void* rowObj = rowObject(section, row);
    t_jrgba c{};
    jdataview_getcelltextcolor(dataView, name, rowObj, &c);
    juce::Colour textColour = juce_color_from_jrgba(&c);
    juce::Colour rowColour = getSectionItemBackgroundColour(section, row, false);
    const juce::Rectangle<int> cell = list->getSectionCellPosition(section, row, columnId, true);
    const double h = cell.getHeight();
    const int side = static_cast<int>(0.5 * h);
    const double indent = jdataview_getcellindent(dataView, name, rowObj);
    // The button follows the text but stays inside the cell. In a cell 200 wide and 20 high, a
    // text of 60 with an indent of 10 gives 77; a text of 190 is held at 200 - 14 = 186, and with
    // the 2 added below, the button of side 10 ends at 198.
    const int along = std::min(static_cast<int>(getSectionCellTextWidth(section, row, columnId) + indent + 7),
                               static_cast<int>(cell.getWidth() - (0.5 * h + 4)));
    // The bounds are in screen coordinates, so the list's position on the screen is added to the
    // cell's place in the list.
    const juce::Point<int> origin = list->getScreenPosition();
    const juce::Rectangle<int> bounds(origin.x + cell.getX() + along + 2,
                                      origin.y + cell.getY() + static_cast<int>(0.2 * h) + 2, side, side);
    auto button = std::make_unique<InfoButtonComponent>(this, bounds, textColour, rowColour);
    button->section = section;
    button->row = row;
    button->columnId = columnId;
    button->appearAfter(200);
    infoButton = std::move(button);
    infoSection = section;
    infoRow = row;
    infoColumn = columnId;
    repaint();
}

void DataViewComponent::mouseMovedInSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e)
{
    // If the move is in another cell than the stored one, an enter is sent first, so the client
    // hears of the cell before the move inside it.
    if (section != hoverSection || row != hoverRow || columnId != hoverColumn) {
        hoverSection = section;
        hoverRow = row;
        hoverColumn = columnId;
        jdataview_cellenter(dataView, columnName(columnId), rowObject(section, row), e.x, e.y);
    }
    jdataview_cellmove(dataView, columnName(columnId), rowObject(section, row), e.x, e.y);
}

void DataViewComponent::mouseExitedSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e)
{
    jdataview_cellexit(dataView, columnName(columnId), rowObject(section, row), e.x, e.y);
    // With the stored place cleared, the next move counts as a new cell even when it is the one
    // just left.
    hoverSection = nullptr;
    hoverRow = -1;
    hoverColumn = -1;
    // Going from the cell onto its button also exits the cell; the button must outlast that to be
    // clicked.
    if (infoButton && !infoButton->isMouseOver(true)) {
        infoButton.reset();
        infoSection = nullptr;
        infoRow = -1;
        infoColumn = 0;
    }
}

namespace {

// Passes mouse-enter and mouse-exit of the cell's children on to the cell, so that entering a
// child counts as entering the cell.
class ChildMouseForwarder : public juce::MouseListener {
public:
    explicit ChildMouseForwarder(DataTableComponent& cell) : cell_(cell) {}
    void mouseEnter(const juce::MouseEvent& e) override
    {
        // The listener also hears the cell's own events; those are skipped, as the cell handles
        // them itself and would be told twice.
        if (e.eventComponent != &cell_)
            cell_.mouseEnter(e.getEventRelativeTo(&cell_));
    }
    void mouseExit(const juce::MouseEvent& e) override
    {
        if (e.eventComponent != &cell_)
            cell_.mouseExit(e.getEventRelativeTo(&cell_));
    }

private:
    DataTableComponent& cell_;
};

}  // namespace

DataTableComponent::DataTableComponent(DataViewComponent* o, long f, symbol* opts)
    : owner(o),
      flags(f),
      mouseListener(std::make_unique<ChildMouseForwarder>(*this)),
      creationTime(juce::Time::getApproximateMillisecondCounter()),
      options(opts)
{
    // true asks for the events of the children too. The component does not own its listeners, so
    // the destructor takes this one off.
    addMouseListener(mouseListener.get(), true);
}

// Wraps a change of value in a begin and an end call with the same column and row. If the table is
// deleted during the begin call, set is not run; if after set the table is deleted or waiting to
// be freed, or the column is gone, the end call is not sent.
void DataTableComponent::sendChange(const std::function<void(DataViewComponent&, symbol*, void*)>& set)
{
    // Only locals after the first client call: the client may delete this cell.
    juce::Component::SafePointer<DataViewComponent> view(owner);
    t_jdataview* dv = owner->dataView;
    const int id = columnId;
    symbol* column = jdataview_id2colname(dv, id);
    void* row = rowRef;
    jdataview_begincellchange(dv, column, row);
    if (!view)
        return;
    set(*view, column, row);
    if (!view || view->wantFree || !jdataview_id2column(dv, id))
        return;
    jdataview_endcellchange(dv, column, row);
}

DataTableComponent::~DataTableComponent()
{
    // The list deletes cells on its own refresh; the table must not keep one as its pop-up cell.
    if (owner && owner->popupCell == this)
        owner->popupCell = nullptr;
    if (mouseListener)
        removeMouseListener(mouseListener.get());
}

void DataTableComponent::notifyClicked()
{
    owner->notifySectionCellClicked(section, row, columnId);
}

void DataTableComponent::notifyContextualClicked()
{
    if (owner->getList())
        owner->getList()->selectRowInSection(section, row, false, true);
    jdataview_contextualclick(owner->dataView, jdataview_id2colname(owner->dataView, columnId), rowRef);
}

void DataTableComponent::mouseEnter(const juce::MouseEvent& e)
{
    owner->mouseEnteredSectionCell(section, row, columnId, e);
}

void DataTableComponent::mouseExit(const juce::MouseEvent& e)
{
    owner->mouseExitedSectionCell(section, row, columnId, e);
}

void DataTableComponent::paint(juce::Graphics& g)
{
    if (jdataview_getpaintcellseparator(owner->dataView))
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

// Draws a pair of triangles, one up and one down, sized by the cell's height alone. At height 20
// they are 5.2 wide, with bases at y 8 and 12 and tips at y 4 and 16.
void DataTableComponent::drawArrows(juce::Graphics& g, float x, float)
{
    juce::Colour colour;
    jcolor_getjucecolor(gensym("kivwindow_posttext"), colour);
    const auto h = static_cast<float>(getHeight());
    const float m = 0.5f * h;
    g.setColour(colour);
    juce::Path up;
    up.addTriangle(x, m - 0.1f * h, x + 0.26f * h, m - 0.1f * h, x + 0.13f * h, m - 0.3f * h);
    juce::Path down;
    down.addTriangle(x, m + 0.1f * h, x + 0.26f * h, m + 0.1f * h, x + 0.13f * h, m + 0.3f * h);
    g.fillPath(up);
    g.fillPath(down);
}

}  // namespace kiv::toolkit
