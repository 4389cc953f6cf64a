/*
 * Presents a model made of sections as one flat table. The table acts as its own toolkit model:
 * callbacks that carry a flat row number turn it into a section, a row in that section and a
 * header flag, then pass these to the section model, which may be null. Calls that start from a
 * section row go the other way and use the toolkit's flat-row methods. The row layout is worked
 * out from the section model at each call, so the table's content must be updated whenever a
 * section opens, closes or changes its row count.
 */
#include "kiv/sectioned_table_list_box.h"

#include "sectioned/section_rows.h"

namespace kiv::toolkit {

HierarchicalTableListBox::HierarchicalTableListBox(const juce::String& name, HierarchicalTableListBoxModel* model)
    : juce::TableListBox(name, nullptr), model_(model)
{
    // The base is built with a null model because this object is not yet complete at that point.
    // Setting the model can make the table ask for getNumRows, which needs model_ to be in place
    // already.
    setModel(this);
    if (model_ != nullptr)
        setRowHeight(model_->getRowHeight());
    setHeader(std::make_unique<HierarchicalTableHeaderComponent>(*this));
    // True also brings in the events of nested components, since the mouse is mostly over rows and
    // cells and not the table itself.
    addMouseListener(&cellMouse_, true);
}

HierarchicalTableListBox::~HierarchicalTableListBox()
{
    // cellMouse_ is a member and is destroyed before the base component, so it is unregistered
    // while it still exists.
    removeMouseListener(&cellMouse_);
}

void HierarchicalTableListBox::rowToSectionAndRow(int row, Section& section, int& rowInSection, bool& isHeader)
{
    const auto at = sectioned::place_of(model_, row);
    section = at.section;
    isHeader = at.header;
    // For a row outside the sections rowInSection is left as the caller had it, while section
    // becomes null and isHeader false. A header gives -1.
    if (at.section != nullptr)
        rowInSection = at.row;
}

void HierarchicalTableListBox::sectionAndRowToRow(Section section, int rowInSection, int& row)
{
    // A closed section gives -1, even for its header, and an unknown section or a null model gives
    // 0. If the first section takes 4 rows, row 1 of an open second section with a visible header
    // is 4 + 1 + 1 = 6.
    row = sectioned::list_row_of(model_, section, rowInSection, true);
}

juce::SparseSet<int>& HierarchicalTableListBox::transformRows(const juce::SparseSet<int>& rows, Section& section)
{
    // With several ranges the section is that of the last one. The returned set is shared by the
    // sectioned lists and is overwritten by the next call.
    section = model_ != nullptr ? sectioned::transform_rows(*model_, rows) : nullptr;
    return sectioned::drag_rows();
}

juce::Component* HierarchicalTableListBox::getSectionCellComponent(Section section, int row, int columnId)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    return getCellComponent(columnId, r);
}

juce::Rectangle<int> HierarchicalTableListBox::getSectionCellPosition(Section section, int row, int columnId,
                                                                     bool relativeToComponent)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    return getCellPosition(columnId, r, relativeToComponent);
}

juce::Component* HierarchicalTableListBox::getSectionRowComponent(Section section, int row)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    return getComponentForRowNumber(r);
}

void HierarchicalTableListBox::scrollToEnsureSectionRowIsOnscreen(Section section, int row)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    // A row of a closed section is -1 and has no place to scroll to.
    if (r >= 0)
        scrollToEnsureRowIsOnscreen(r);
}

void HierarchicalTableListBox::selectRowInSection(Section section, int row, bool dontScroll, bool deselectOthersFirst)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    if (r >= 0)
        selectRow(r, dontScroll, deselectOthersFirst);
}

void HierarchicalTableListBox::flipRowSelectionInSection(Section section, int row)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    if (r >= 0)
        flipRowSelection(r);
}

bool HierarchicalTableListBox::isRowSelectedInSection(Section section, int row)
{
    int r = 0;
    sectionAndRowToRow(section, row, r);
    // The check comes first so that a row in a closed section reads as not selected.
    return r >= 0 && isRowSelected(r);
}

void HierarchicalTableListBox::getSelectedRowsAndSection(juce::SparseSet<int>& rows, Section& section)
{
    // The assignment copies the shared set, so the caller's rows survive later calls.
    rows = transformRows(getSelectedRows(), section);
}

int HierarchicalTableListBox::getNumRows()
{
    return model_ != nullptr ? sectioned::num_rows(*model_) : 0;
}

void HierarchicalTableListBox::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto at = sectioned::place_of(model_, row);
    // Header rows get nothing here, as the header component paints its own background over the
    // width of the table.
    if (at.item())
        model_->paintSectionRowBackground(g, at.section, at.row, width, height, selected);
}

void HierarchicalTableListBox::paintCell(juce::Graphics& g, int row, int columnId, int width, int height,
                                         bool selected)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item())
        model_->paintSectionCell(g, at.section, at.row, columnId, width, height, selected);
}

juce::Component* HierarchicalTableListBox::refreshComponentForCell(int row, int columnId, bool selected,
                                                                   juce::Component* existing)
{
    const auto at = sectioned::place_of(model_, row);
    if (!at.item()) {
        // Ownership of the existing component comes with the call, so it is deleted whether or not
        // a new one takes its place.
        delete existing;
        // One header component serves the whole row. It is placed in the first visible column and
        // stretches itself from there, so the other columns have none.
        if (!at.header || columnId != getHeader().getColumnIdOfIndex(0, true))
            return nullptr;
        return new HTLBSectionHeaderComponent(row, *this, *model_, at.section, selected);
    }
    // After sections open or close, a row that was a header can become an item. The section model
    // must not be handed a header component as if it were one of its own cells.
    if (dynamic_cast<HTLBSectionHeaderComponent*>(existing) != nullptr) {
        delete existing;
        existing = nullptr;
    }
    // The model now has charge of the existing component, to reuse or delete.
    return model_->refreshComponentForSectionCell(at.section, at.row, columnId, selected, existing);
}

void HierarchicalTableListBox::cellClicked(int row, int columnId, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item())
        model_->sectionCellClicked(at.section, at.row, columnId, e);
}

void HierarchicalTableListBox::cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item())
        model_->sectionCellDoubleClicked(at.section, at.row, columnId, e);
}

void HierarchicalTableListBox::backgroundClicked(const juce::MouseEvent& e)
{
    if (model_ != nullptr)
        model_->backgroundClicked(e);
}

void HierarchicalTableListBox::sortOrderChanged(int columnId, bool forwards)
{
    if (model_ != nullptr)
        model_->sortOrderChanged(columnId, forwards);
}

int HierarchicalTableListBox::getColumnAutoSizeWidth(int columnId)
{
    int widest = 0;
    if (model_ == nullptr)
        return widest;
    // The widest answer over the sections wins, and closed sections count too. With no sections
    // the result is 0, which the toolkit takes as leaving the column's width alone.
    for (int i = 0, n = model_->getNumSections(); i < n; ++i)
        widest = std::max(widest, model_->getColumnAutoSizeWidthForSection(model_->getSectionAtIndex(i), columnId));
    return widest;
}

juce::String HierarchicalTableListBox::getCellTooltip(int row, int columnId)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item() && at.row >= 0)
        return model_->getSectionCellTooltip(at.section, at.row, columnId);
    return {};
}

void HierarchicalTableListBox::selectedRowsChanged(int lastRowSelected)
{
    if (model_ == nullptr)
        return;
    // A selected header is treated like an empty selection here: in both cases the model is told
    // that no rows are selected.
    const auto at = sectioned::place_of(model_, lastRowSelected);
    if (at.item())
        model_->selectedRowsChangedInSection(at.section, at.row);
    else
        model_->allRowsUnselected();
}

void HierarchicalTableListBox::deleteKeyPressed(int lastRowSelected)
{
    if (model_ == nullptr)
        return;
    const auto at = sectioned::place_of(model_, lastRowSelected);
    // Tests the section and not item(), so a selected header also reaches the model, with row -1.
    if (at.section != nullptr)
        model_->deleteKeyPressedInSection(at.section, at.row);
    else
        model_->keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::deleteKey));
}

void HierarchicalTableListBox::returnKeyPressed(int lastRowSelected)
{
    const auto at = sectioned::place_of(model_, lastRowSelected);
    // A null model yields a null section, so this test covers both cases. A header arrives with
    // row -1.
    if (at.section != nullptr)
        model_->returnKeyPressedInSection(at.section, at.row);
}

juce::var HierarchicalTableListBox::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    if (model_ == nullptr)
        return {};
    Section section = nullptr;
    // A reference to the shared set, valid for this call but overwritten when rows are next
    // transformed.
    auto& inSection = transformRows(rows, section);
    return model_->getSectionDragSourceDescription(section, inSection);
}

bool HierarchicalTableListBox::ignoreAllKeyPresses()
{
    return model_ != nullptr && model_->ignoreAllKeyPresses();
}

void HierarchicalTableListBox::paintBackground(juce::Graphics& g, int x, int y, int width, int height)
{
    if (model_ != nullptr)
        model_->paintBackground(g, x, y, width, height);
}

void HierarchicalTableListBox::paint(juce::Graphics& g)
{
    juce::TableListBox::paint(g);
    // Runs after the base has painted the table itself, but child components are drawn later, so
    // the rows appear on top of it.
    paintBackground(g, 0, 0, getWidth(), getHeight());
}

bool HierarchicalTableListBox::keyPressed(const juce::KeyPress& key)
{
    // Returning false leaves the key to the parent components.
    if (ignoreAllKeyPresses())
        return false;
    // Plain Up and Down walk the sections (also from no selection), skipping headers that cannot
    // be selected; with Shift the toolkit extends a multiple selection.
    if (!key.getModifiers().isShiftDown()) {
        if (key.isKeyCode(juce::KeyPress::upKey)) {
            selectPrevious();
            return true;
        }
        if (key.isKeyCode(juce::KeyPress::downKey)) {
            selectNext();
            return true;
        }
    }
    if (juce::TableListBox::keyPressed(key))
        return true;
    // Keys the toolkit does not use go to the section model, with -1 as the row when nothing is
    // selected.
    return otherKeyPressed(key, getLastRowSelected());
}

bool HierarchicalTableListBox::otherKeyPressed(const juce::KeyPress& key, int row)
{
    if (model_ == nullptr)
        return false;
    const auto at = sectioned::place_of(model_, row);
    // Without a selected row there is no section to address, so the key goes to the model's
    // general handler.
    if (at.section == nullptr)
        return model_->keyPressedWhenNothingSelected(key);
    if (key.isKeyCode(juce::KeyPress::upKey)) {
        selectPrevious();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::downKey)) {
        selectNext();
        return true;
    }
    return model_->otherKeyPressedInSection(key, at.section, at.row);
}

// Selects the next row that can be taken. With items in rows 1 to 3, an unselectable header in row
// 4 and an item in row 5, going down from 3 selects 5. Past the last row a circular list either
// starts again at the top or, if the top is selectable, deselects all and notifies the model; any
// other list keeps its selection.
void HierarchicalTableListBox::selectNext()
{
    if (model_ != nullptr)
        sectioned::move_selection(*model_, *this, model_->circularSelection, model_->topSelectable, true);
}

// Going above the first row differs from going past the last: a selectable top is reported even
// when the list is not circular. An unselectable first header counts as part of the edge, so row 1
// is then treated like row 0.
void HierarchicalTableListBox::selectPrevious()
{
    if (model_ != nullptr)
        sectioned::move_selection(*model_, *this, model_->circularSelection, model_->topSelectable, false);
}

}  // namespace kiv::toolkit
