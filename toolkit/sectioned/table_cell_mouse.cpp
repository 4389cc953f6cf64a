// The cell enter, exit and move calls, from the mouse events of the table and its rows.
#include "kiv/sectioned_table_list_box.h"
#include "sectioned/section_rows.h"

namespace kiv::toolkit {

// Compares the cell under the mouse with the remembered one. The same cell gives a move; a
// different one gives an exit, then an enter. Going from row 3, column 2 to column 4 exits (3, 2)
// and then enters (3, 4).
void HierarchicalTableListBox::CellMouse::track(const juce::MouseEvent& e, bool exiting)
{
    // Events also come from the row and cell components, so the position is converted to the
    // table's coordinates first.
    const auto atTable = e.getEventRelativeTo(&table_).getPosition();
    int row = -1;
    int column = 0;
    // Rows start below the column header, at the list's viewport.
    if (!(exiting && e.eventComponent == &table_) && table_.getLocalBounds().contains(atTable)
        && atTable.y >= table_.getViewport()->getY()) {
        row = table_.getRowContainingPosition(atTable.x, atTable.y);
        column = table_.getHeader().getColumnIdAtX(e.getEventRelativeTo(&table_.getHeader()).x);
    }
    // A position past the last row or beside the columns counts as no cell. Both values are reset
    // so that two such positions compare equal and send no calls.
    if (row < 0 || column == 0) {
        row = -1;
        column = 0;
    }
    if (row == row_ && column == column_) {
        if (row >= 0)
            table_.mouseMovedInCell(row, column, e);
        return;
    }
    if (row_ >= 0)
        table_.mouseExitedCell(row_, column_, e);
    row_ = row;
    column_ = column;
    if (row >= 0)
        table_.mouseEnteredCell(row, column, e);
}

void HierarchicalTableListBox::mouseEnteredCell(int row, int columnId, const juce::MouseEvent& e)
{
    // item() is also false for a null model, so model_ can be used without another check.
    const auto at = sectioned::place_of(model_, row);
    if (at.item())
        model_->mouseEnteredSectionCell(at.section, at.row, columnId, e);
}

void HierarchicalTableListBox::mouseExitedCell(int row, int columnId, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item() && at.row >= 0)
        model_->mouseExitedSectionCell(at.section, at.row, columnId, e);
}

void HierarchicalTableListBox::mouseMovedInCell(int row, int columnId, const juce::MouseEvent& e)
{
    const auto at = sectioned::place_of(model_, row);
    if (at.item() && at.row >= 0)
        model_->mouseMovedInSectionCell(at.section, at.row, columnId, e);
}

}  // namespace kiv::toolkit
