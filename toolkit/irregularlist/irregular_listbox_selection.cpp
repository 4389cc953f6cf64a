// Selection and keys of the irregular list box, as the toolkit's list box has them, with the
// page size counted in rows of their own heights.
#include "irregularlist/irregular_listbox_parts.h"

namespace juce {

// Turns clicks and keys into changes of the selected set and of lastRowSelected, the row that
// shift selection and arrow keys start from. Most paths end in selectRowInternal, which changes
// the set, lets the viewport scroll and refresh, and then tells the model. The set is changed
// before the viewport is called, because the rows read their selected state from it during the
// refresh.
void IrregularListBox::selectRow(int row, bool dontScroll, bool deselectOthersFirst)
{
    selectRowInternal(row, dontScroll, deselectOthersFirst, false);
}

void IrregularListBox::selectRowInternal(int row, bool dontScroll, bool deselectOthersFirst, bool isMouseClick)
{
    if (!multipleSelection)
        deselectOthersFirst = true;
    // Nothing to do when the row is selected and no other row has to go; the model is not told
    // again.
    if (isRowSelected(row) && !(deselectOthersFirst && selected.size() > 1))
        return;
    // A row outside the list selects nothing, but still clears the selection when the others were
    // to go.
    if (!isPositiveAndBelow(row, totalItems)) {
        if (deselectOthersFirst)
            deselectAllRows();
        return;
    }
    if (deselectOthersFirst)
        selected.clear();
    selected.addRange({row, row + 1});
    // A list without size has no view to scroll the row into.
    if (getHeight() == 0 || getWidth() == 0)
        dontScroll = true;
    // Gets the previous lastRowSelected to judge how far the selection jumped, so the field is
    // updated afterwards.
    viewport->selectRow(row, dontScroll, lastRowSelected, totalItems, isMouseClick);
    lastRowSelected = row;
    if (model)
        model->selectedRowsChanged(row);
}

void IrregularListBox::deselectRow(int row)
{
    if (!selected.contains(row))
        return;
    selected.removeRange({row, row + 1});
    // The lowest row still selected takes over as the starting point, or -1 when none is left.
    if (row == lastRowSelected)
        lastRowSelected = selected.size() > 0 ? selected[0] : -1;
    viewport->updateContents();
    if (model)
        model->selectedRowsChanged(lastRowSelected);
}

void IrregularListBox::deselectAllRows()
{
    if (selected.isEmpty())
        return;
    selected.clear();
    lastRowSelected = -1;
    viewport->updateContents();
    if (model)
        model->selectedRowsChanged(lastRowSelected);
}

void IrregularListBox::flipRowSelection(int row)
{
    if (isRowSelected(row))
        deselectRow(row);
    else
        selectRowInternal(row, false, false, true);
}

void IrregularListBox::selectRangeOfRows(int firstRow, int lastRow, bool dontScrollToShowThisRange)
{
    if (multipleSelection && firstRow != lastRow) {
        const int highest = jmax(0, totalItems - 1);
        // Clamped before the + 1 below, since select-all passes the greatest int. It also lets the
        // key handler pass rows past either end.
        firstRow = jlimit(0, highest, firstRow);
        lastRow = jlimit(0, highest, lastRow);
        selected.addRange({jmin(firstRow, lastRow), jmax(firstRow, lastRow) + 1});
        // Taken out again so that selectRowInternal does not return early for a selected row, but
        // scrolls to it and tells the model. From 3 to 7, rows 3 to 7 are added, 7 is removed,
        // then selected anew. Rows outside the range stay selected.
        selected.removeRange({lastRow, lastRow + 1});
    }
    selectRowInternal(lastRow, dontScrollToShowThisRange, false, true);
}

void IrregularListBox::selectRowsBasedOnModifierKeys(int row, ModifierKeys mods, bool isMouseUpEvent)
{
    if (multipleSelection && (mods.isCommandDown() || alwaysFlipSelection))
        flipRowSelection(row);
    else if (multipleSelection && mods.isShiftDown() && lastRowSelected >= 0)
        selectRangeOfRows(lastRowSelected, row);
    else if (!mods.isPopupMenu() || !isRowSelected(row))
        selectRowInternal(row, false, !(multipleSelection && !isMouseUpEvent && isRowSelected(row)), true);
}

bool IrregularListBox::keyPressed(const KeyPress& key)
{
    const int last = lastRowSelected;
    const int page = getPageSize();
    const bool extend = multipleSelection && last >= 0 && key.getModifiers().isShiftDown();
    // The extended target may lie outside the list, as selectRangeOfRows clamps it; the plain
    // target is limited by the caller.
    const auto go = [&](int extendTarget, int plainTarget) {
        if (extend)
            selectRangeOfRows(last, extendTarget);
        else
            selectRow(plainTarget);
    };
    if (key.isKeyCode(KeyPress::upKey))
        go(last - 1, jmax(0, last - 1));
    else if (key.isKeyCode(KeyPress::downKey))
        go(last + 1, jmin(totalItems - 1, jmax(0, last) + 1));
    else if (key.isKeyCode(KeyPress::pageUpKey))
        go(last - page, jmax(0, jmax(0, last) - page));
    else if (key.isKeyCode(KeyPress::pageDownKey))
        go(last + page, jmin(totalItems - 1, jmax(0, last) + page));
    else if (key.isKeyCode(KeyPress::homeKey))
        go(0, 0);
    else if (key.isKeyCode(KeyPress::endKey))
        go(totalItems - 1, totalItems - 1);
    else if (key.isKeyCode(KeyPress::returnKey) && isRowSelected(last)) {
        if (model)
            model->returnKeyPressed(last);
    } else if ((key.isKeyCode(KeyPress::deleteKey) || key.isKeyCode(KeyPress::backspaceKey)) && isRowSelected(last)) {
        if (model)
            model->deleteKeyPressed(last);
    } else if (multipleSelection && key == KeyPress('a', ModifierKeys::commandModifier, 0))
        selectRangeOfRows(0, std::numeric_limits<int>::max());
    else
        return false;
    return true;
}

// Claims key state changes while a navigation key is held, so they do not travel on to the parent.
bool IrregularListBox::keyStateChanged(bool isKeyDown)
{
    return isKeyDown &&
           (KeyPress::isKeyCurrentlyDown(KeyPress::upKey) || KeyPress::isKeyCurrentlyDown(KeyPress::pageUpKey) ||
            KeyPress::isKeyCurrentlyDown(KeyPress::downKey) || KeyPress::isKeyCurrentlyDown(KeyPress::pageDownKey) ||
            KeyPress::isKeyCurrentlyDown(KeyPress::homeKey) || KeyPress::isKeyCurrentlyDown(KeyPress::endKey));
}

}  // namespace juce
