// The row components and the viewport that places them: one component per visible row, reused
// by row number as the list scrolls.
#include "irregularlist/irregular_listbox_parts.h"

namespace juce {

// Keeps one component for each row from firstIndex to lastIndex and handles the mouse on them.
// Scrolling or resizing reaches updateVisibleArea, which sizes the content, and then
// updateContents, which finds the rows in view, adjusts the number of components and calls update
// on each. A row repaints here just when its number or selection changes, while its custom
// component is offered to the model on every update. Mouse events go the other way, from the row
// to the owner's selection and then to the model.
void IrregularListBox::RowComponent::update(int newRow, bool nowSelected)
{
    if (row != newRow || isSelected != nowSelected) {
        repaint();
        row = newRow;
        isSelected = nowSelected;
    }
    if (auto* m = owner.getModel()) {
        setMouseCursor(m->getMouseCursorForRow(row));
        // The release comes first, so the model gets ownership of the old component and may return
        // the same one without reset deleting it. A model that returns another one, or null, has
        // to dispose of the old one itself.
        customComponent.reset(m->refreshComponentForRow(newRow, nowSelected, customComponent.release()));
        if (customComponent) {
            addAndMakeVisible(customComponent.get());
            customComponent->setBounds(getLocalBounds());
        }
    }
}

void IrregularListBox::RowComponent::paint(Graphics& g)
{
    if (auto* m = owner.getModel())
        m->paintListBoxItem(row, g, getWidth(), getHeight(), isSelected);
}

void IrregularListBox::RowComponent::performSelection(const MouseEvent& e, bool isMouseUp)
{
    owner.selectRowsBasedOnModifierKeys(row, e.mods, isMouseUp);
    if (auto* m = owner.getModel())
        m->listBoxItemClicked(row, e);
}

void IrregularListBox::RowComponent::mouseDown(const MouseEvent& e)
{
    isDragging = false;
    isDraggingToScroll = false;
    selectRowOnMouseUp = false;
    if (!isEnabled())
        return;
    // A viewport that scrolls on every drag may take this press for a scroll.
    const Viewport* vp = owner.getViewport();
    const bool mayScroll = vp && vp->getScrollOnDragMode() == Viewport::ScrollOnDragMode::all &&
                           (vp->canScrollVertically() || vp->canScrollHorizontally());
    // A row that is already selected waits for the release, so that a drag can still take the
    // whole selection along. A press that may turn into a scroll waits too.
    if (owner.selectOnMouseDown && !isSelected && !mayScroll)
        performSelection(e, false);
    else
        selectRowOnMouseUp = true;
}

void IrregularListBox::RowComponent::mouseUp(const MouseEvent& e)
{
    if (isEnabled() && selectRowOnMouseUp && !isDragging && !isDraggingToScroll)
        performSelection(e, true);
}

void IrregularListBox::RowComponent::mouseDoubleClick(const MouseEvent& e)
{
    if (isEnabled())
        if (auto* m = owner.getModel())
            m->listBoxItemDoubleClicked(row, e);
}

void IrregularListBox::RowComponent::mouseDrag(const MouseEvent& e)
{
    startDrag(e);
    // Once seen, scrolling stays noted until the next press, so the release does not select even
    // if the scroll has ended by then.
    if (!isDraggingToScroll)
        if (auto* vp = owner.getViewport())
            isDraggingToScroll = vp->isCurrentlyScrollingOnDrag();
}

void IrregularListBox::RowComponent::startDrag(const MouseEvent& e)
{
    auto* m = owner.getModel();
    if (!m || !isEnabled() || !e.mouseWasDraggedSinceMouseDown() || isDragging)
        return;
    SparseSet<int> rowsToDrag;
    // An unselected row is dragged alone when selection waits for the mouse release; otherwise the
    // whole selection goes.
    if (owner.selectOnMouseDown || owner.isRowSelected(row))
        rowsToDrag = owner.getSelectedRows();
    else
        rowsToDrag.addRange(Range<int>::withStartAndLength(row, 1));
    // Possible when the press was left undecided for scrolling and nothing was selected before.
    if (rowsToDrag.size() == 0)
        return;
    const var description = m->getDragSourceDescription(rowsToDrag);
    if (description.isVoid() || (description.isString() && description.toString().isEmpty()))
        return;
    // Set before the drag starts: further mouse moves then return early, and the release no longer
    // selects. A refused description leaves it false, so the release still counts as a click.
    isDragging = true;
    owner.startDragAndDrop(e, rowsToDrag, description, true);
}

void IrregularListBox::RowComponent::mouseMove(const MouseEvent& e)
{
    if (isEnabled())
        if (auto* m = owner.getModel())
            m->listBoxItemMouseMoved(row, e);
}

void IrregularListBox::RowComponent::mouseExit(const MouseEvent& e)
{
    if (isEnabled())
        if (auto* m = owner.getModel())
            m->listBoxItemMouseMoved(-1, e);
}

void IrregularListBox::RowComponent::resized()
{
    if (customComponent)
        customComponent->setBounds(getLocalBounds());
}

String IrregularListBox::RowComponent::getTooltip()
{
    if (auto* m = owner.getModel())
        return m->getTooltipForRow(row);
    return {};
}

IrregularListBox::ListViewport::ListViewport(IrregularListBox& list)
    : owner(list)
{
    setWantsKeyboardFocus(false);
    auto content = std::make_unique<Component>();
    content->setWantsKeyboardFocus(false);
    // Mouse events outside the rows reach the list itself.
    content->setInterceptsMouseClicks(false, true);
    setInterceptsMouseClicks(false, true);
    // The viewport takes ownership and deletes the content along with itself.
    setViewedComponent(content.release());
}

IrregularListBox::ListViewport::~ListViewport()
{
    // The rows are children of the content, which the base class deletes later.
    while (!rows.empty())
        rows.pop_back();
}

// Adds up heights from the top. A row that ends exactly at y still counts: with heights 20 and 60,
// y = 20 gives row 0 and y = 21 gives row 1.
int IrregularListBox::ListViewport::firstRowWithBottomAtLeast(int y) const
{
    int bottom = 0;
    for (int r = 0; r < owner.totalItems; ++r) {
        bottom += owner.getRowHeight(r);
        if (bottom >= y)
            return r;
    }
    return -1;
}

IrregularListBox::RowComponent* IrregularListBox::ListViewport::getComponentForRowIfOnscreen(int row) const
{
    if (rows.empty() || row < firstIndex || row > lastIndex)
        return nullptr;
    // Same slot rule as in updateContents: row number modulo the number of components. Consecutive
    // rows never share a slot, as there are as many slots as rows in view.
    return rows[static_cast<size_t>(row) % rows.size()].get();
}

void IrregularListBox::ListViewport::visibleAreaChanged(const Rectangle<int>&)
{
    updateVisibleArea(true);
    if (auto* m = owner.getModel())
        m->listWasScrolled();
}

void IrregularListBox::ListViewport::updateVisibleArea(bool makeSureItUpdatesContent)
{
    hasUpdated = false;
    auto& content = *getViewedComponent();
    const int visibleHeight = getMaximumVisibleHeight();
    const int newW = jmax(owner.minimumRowWidth, getMaximumVisibleWidth());
    const int newH = owner.getContentHeight();
    int newY = content.getY();
    // Pulls the content down when it has become too short for its scroll position. In a view of
    // 100, content of height 300 at -250 would end at 50, so it moves to -200.
    if (newY + newH < visibleHeight && newH > visibleHeight)
        newY = visibleHeight - newH;
    content.setBounds(content.getX(), newY, newW, newH);
    // Changing the bounds may already have come back through visibleAreaChanged and refreshed the
    // rows; this avoids doing it twice.
    if (makeSureItUpdatesContent && !hasUpdated)
        updateContents();
}

void IrregularListBox::ListViewport::updateContents()
{
    hasUpdated = true;
    auto& content = *getViewedComponent();
    const int total = owner.totalItems;
    if (total <= 0) {
        rows.clear();
        firstIndex = firstWholeIndex = 0;
        lastIndex = -1;
    } else {
        const int y = getViewPositionY();
        const int visibleHeight = getMaximumVisibleHeight();
        // A position below the last row finds none and stands for the last row.
        const auto or_last = [total](int r) { return r < 0 ? total - 1 : r; };
        firstIndex = or_last(firstRowWithBottomAtLeast(y));
        // The first row that reaches at least lineHeight - 1 pixels below the view's top; a tall
        // row may be cut and still qualify. With line height 20, heights 20, 60 and 40 and y = 10,
        // firstIndex is 0 and this is 1.
        firstWholeIndex = or_last(firstRowWithBottomAtLeast(y + owner.lineHeight - 1));
        lastIndex = or_last(firstRowWithBottomAtLeast(y + visibleHeight - 1));

        const auto needed = static_cast<size_t>(lastIndex - firstIndex + 1);
        if (rows.size() > needed)
            rows.resize(needed);
        while (rows.size() < needed) {
            rows.push_back(std::make_unique<RowComponent>(owner));
            content.addAndMakeVisible(*rows.back());
        }
        int top = owner.getRowTop(firstIndex);
        for (int row = firstIndex; row <= lastIndex; ++row) {
            const int height = owner.getRowHeight(row);
            // With 4 components, rows 5 to 8 use slots 1, 2, 3 and 0. After scrolling by one, row
            // 9 takes slot 1 from row 5 and rows 6 to 8 keep theirs.
            auto* comp = rows[static_cast<size_t>(row) % rows.size()].get();
            comp->setBounds(0, top, content.getWidth(), height);
            comp->update(row, owner.isRowSelected(row));
            top += height;
        }
    }
    // The header follows the content's x, so it scrolls sideways with the rows but not up and
    // down.
    if (owner.headerComponent)
        owner.headerComponent->setBounds(owner.outlineThickness + content.getX(), owner.outlineThickness,
                                         jmax(owner.getWidth() - owner.outlineThickness * 2, content.getWidth()),
                                         owner.headerComponent->getHeight());
}

void IrregularListBox::ListViewport::selectRow(int row, bool dontScroll, int lastSelectedRow, int totalRows,
                                               bool isMouseClick)
{
    hasUpdated = false;
    if (!dontScroll) {
        const int height = owner.getRowHeight(row);
        if (row <= firstWholeIndex) {
            // A click on a tall row cut at the top selects it where it is.
            if (!(isMouseClick && row == firstWholeIndex && height > 1))
                setViewPosition(getViewPositionX(), owner.getRowTop(row));
        } else if (row >= lastIndex) {
            const int rowsOnScreen = lastIndex - firstWholeIndex;
            // A jump of a screenful or more puts the row at the top, but no further than the last
            // rowsOnScreen rows. With firstWholeIndex 10, lastIndex 15 and 100 rows, going from 12
            // to 17 puts row 17 on top, while going to 98 puts row 95 there.
            if (row >= lastSelectedRow + rowsOnScreen && rowsOnScreen < totalRows - 1 && !isMouseClick) {
                const int topRow = jmax(0, jmin(row, jmax(0, totalRows - rowsOnScreen)));
                setViewPosition(getViewPositionX(), owner.getRowTop(topRow));
            } else if (!(isMouseClick && row == lastIndex && height > 1)) {
                // Scrolls just far enough to show the row's bottom: top 300 and height 60 in a
                // view of 200 give position 160.
                setViewPosition(getViewPositionX(),
                                jmax(0, owner.getRowTop(row) + height - getMaximumVisibleHeight()));
            }
        }
    }
    // Without a scroll no callback has run, yet the rows must still show the new selection.
    if (!hasUpdated)
        updateContents();
}

void IrregularListBox::ListViewport::scrollToEnsureRowIsOnscreen(int row)
{
    if (row < firstWholeIndex)
        setViewPosition(getViewPositionX(), owner.getRowTop(row));
    else if (row >= lastIndex)
        setViewPosition(getViewPositionX(),
                        jmax(0, owner.getRowTop(row) + owner.getRowHeight(row) - getMaximumVisibleHeight()));
}

void IrregularListBox::ListViewport::paint(Graphics& g)
{
    if (isOpaque())
        g.fillAll(owner.findColour(ListBox::backgroundColourId));
    if (auto* m = owner.getModel())
        m->paintBackground(g, 0, 0, getWidth(), getHeight());
}

bool IrregularListBox::ListViewport::keyPressed(const KeyPress& key)
{
    // Plain (or, with multiple selection, shifted) scrolling keys go up to the list; with other
    // modifiers they scroll, which the toolkit's viewport does for unmodified keys only.
    const KeyPress plain(key.getKeyCode());
    if (Viewport::respondsToKey(plain)) {
        const int allowed = owner.multipleSelection ? ModifierKeys::shiftModifier : 0;
        // Returning false lets the list handle the key. Shift and down goes up with multiple
        // selection but scrolls with single selection; control and down scrolls in both. Held
        // mouse buttons are left out, as they would count as modifiers.
        if ((key.getModifiers().withoutMouseButtons().getRawFlags() & ~allowed) == 0)
            return false;
        return Viewport::keyPressed(plain);
    }
    return Viewport::keyPressed(key);
}

}  // namespace juce
