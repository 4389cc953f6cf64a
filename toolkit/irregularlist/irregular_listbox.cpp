// The irregular list box: geometry, content updates, painting, mouse and dragging.
#include "irregularlist/irregular_listbox_parts.h"

namespace juce {

// Works out row geometry from the model's line counts, keeps the cached row count and the
// selection in step with the model, and leaves the placing of row components to the inner
// viewport. Heights are not cached: a row's top is the sum of the heights above it, asked from the
// model again on each call. After the model's data changes, updateContent must run, because row
// lookups stop at the cached count.
IrregularListBox::IrregularListBox(const String& name, IrregularListBoxModel* m)
    : Component(name)
    , model(m)
{
    // Created before anything else, since colourChanged below already writes to it.
    viewport = std::make_unique<ListViewport>(*this);
    addAndMakeVisible(viewport.get());
    setWantsKeyboardFocus(true);
    colourChanged();
}

// The viewport holds a reference to this list and reads its members, so it is destroyed here,
// before those members are.
IrregularListBox::~IrregularListBox()
{
    headerComponent.reset();
    viewport.reset();
}

void IrregularListBox::setModel(IrregularListBoxModel* newModel)
{
    if (model == newModel)
        return;
    model = newModel;
    repaint();
    updateContent();
}

void IrregularListBox::setLineHeight(int height)
{
    // Anything below 2, zero and negatives included, becomes 1, so a row with lines still has a
    // height.
    lineHeight = height < 2 ? 1 : height;
    viewport->setSingleStepSizes(20, lineHeight);
    updateContent();
}

void IrregularListBox::setMinimumContentWidth(int width)
{
    minimumRowWidth = width;
    updateContent();
}

void IrregularListBox::setOutlineThickness(int thickness)
{
    outlineThickness = thickness;
    resized();
}

void IrregularListBox::setHeaderComponent(std::unique_ptr<Component> header)
{
    headerComponent = std::move(header);
    if (headerComponent)
        addAndMakeVisible(headerComponent.get());
    // The new header's height is read here for the top inset, so the header must be given its
    // height before it is handed over.
    resized();
}

int IrregularListBox::getRowHeight(int row) const
{
    if (!model || row < 0 || row >= totalItems)
        return 0;
    return lineHeight * jmax(0, model->getLinesForRow(row));
}

// Linear in the row number. With heights 20, 60 and 40 the tops are 0, 20 and 80; a row at or past
// the count gets the full height, 120.
int IrregularListBox::getRowTop(int row) const
{
    int top = 0;
    for (int r = 0; r < row && r < totalItems; ++r)
        top += getRowHeight(r);
    return top;
}

int IrregularListBox::getContentHeight() const
{
    return getRowTop(totalItems);
}

Rectangle<int> IrregularListBox::getRowPosition(int row, bool relativeToComponentTopLeft) const
{
    int y = viewport->getY() + getRowTop(row);
    if (relativeToComponentTopLeft)
        y -= viewport->getViewPositionY();
    return {viewport->getX(), y, viewport->getViewedComponent()->getWidth(), getRowHeight(row)};
}

// Counts rows from the first one in view until their full heights fill the view, then adds one.
// Heights 20, 60 and 40 in a view of 100 make 3 rows, so the result is 4. An empty list or a view
// without height gives 1.
int IrregularListBox::getPageSize() const
{
    const int visibleHeight = viewport->getMaximumVisibleHeight();
    if (visibleHeight <= 0)
        return 1;
    const int first = viewport->firstRowWithBottomAtLeast(viewport->getViewPositionY());
    int taken = 0;
    int sum = 0;
    for (int r = jmax(0, first); first >= 0 && r < totalItems && sum < visibleHeight; ++r) {
        sum += getRowHeight(r);
        ++taken;
    }
    return taken + 1;
}

void IrregularListBox::updateContent()
{
    hasDoneInitialUpdate = true;
    totalItems = model ? model->getNumRows() : 0;
    bool selectionChanged = false;
    // The set is ordered, so its last value is the highest selected row and one comparison tells
    // whether the list has shrunk below it. With rows 2 and 9 selected and 5 rows left, 9 is
    // dropped and 2 becomes the last selected row.
    if (selected.size() > 0 && selected[selected.size() - 1] >= totalItems) {
        selected.removeRange({totalItems, std::numeric_limits<int>::max()});
        lastRowSelected = selected.size() > 0 ? selected[0] : -1;
        selectionChanged = true;
    }
    viewport->updateVisibleArea(isVisible());
    viewport->resized();
    // Told after the viewport's refresh, with -1 when no selected row is left.
    if (selectionChanged && model)
        model->selectedRowsChanged(lastRowSelected);
}

void IrregularListBox::scrollToEnsureRowIsOnscreen(int row)
{
    viewport->scrollToEnsureRowIsOnscreen(row);
}

void IrregularListBox::repaintRow(int row)
{
    repaint(getRowPosition(row, true));
}

int IrregularListBox::getVisibleRowWidth() const
{
    return viewport->getViewWidth();
}

Viewport* IrregularListBox::getViewport() const noexcept
{
    return viewport.get();
}

Component* IrregularListBox::getRowComponent(int row) const
{
    return viewport->getComponentForRowIfOnscreen(row);
}

void IrregularListBox::mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel)
{
    bool used = false;
    if (wheel.deltaX != 0.0f && viewport->getHorizontalScrollBar().isVisible()) {
        used = true;
        viewport->getHorizontalScrollBar().mouseWheelMove(e, wheel);
    }
    if (wheel.deltaY != 0.0f && viewport->getVerticalScrollBar().isVisible()) {
        used = true;
        viewport->getVerticalScrollBar().mouseWheelMove(e, wheel);
    }
    if (!used)
        Component::mouseWheelMove(e, wheel);
}

// Clicks on rows go to the row components; the viewport and its content let other clicks through
// to the list.
void IrregularListBox::mouseUp(const MouseEvent& e)
{
    if (e.mouseWasClicked() && model)
        model->backgroundClicked(e);
}

void IrregularListBox::mouseMove(const MouseEvent& e)
{
    if (model)
        model->listBoxItemMouseMoved(-1, e);
}

void IrregularListBox::mouseExit(const MouseEvent& e)
{
    if (model)
        model->listBoxItemMouseMoved(-1, e);
}

void IrregularListBox::paint(Graphics& g)
{
    // The constructor does not ask the model for its row count, so the first paint does, unless
    // updateContent has already run.
    if (!hasDoneInitialUpdate)
        updateContent();
    g.fillAll(findColour(ListBox::backgroundColourId));
}

void IrregularListBox::paintOverChildren(Graphics& g)
{
    if (outlineThickness > 0) {
        g.setColour(findColour(ListBox::outlineColourId));
        g.drawRect(getLocalBounds(), outlineThickness);
    }
}

void IrregularListBox::resized()
{
    viewport->setBoundsInset(BorderSize<int>(outlineThickness + (headerComponent ? headerComponent->getHeight() : 0),
                                             outlineThickness, outlineThickness, outlineThickness));
    viewport->setSingleStepSizes(20, lineHeight);
    viewport->updateVisibleArea(false);
}

void IrregularListBox::visibilityChanged()
{
    // updateContent does not force a refresh of the rows while the list is hidden, so it is made
    // up for here.
    viewport->updateVisibleArea(true);
}

void IrregularListBox::colourChanged()
{
    setOpaque(findColour(ListBox::backgroundColourId).isOpaque());
    viewport->setOpaque(isOpaque());
    repaint();
}

void IrregularListBox::parentHierarchyChanged()
{
    colourChanged();
}

ScaledImage IrregularListBox::createSnapshotOfRows(const SparseSet<int>& rows, int& x, int& y)
{
    // The selected rows among those on screen, counted with the page size from the first one.
    const int first = jmax(0, viewport->firstRowWithBottomAtLeast(viewport->getViewPositionY()));
    std::vector<Component*> shown;
    Rectangle<int> area;
    // The page size can reach past the rows on screen; those have no component and are skipped.
    for (int r = first, n = getPageSize(); r < first + n; ++r)
        if (rows.contains(r))
            if (auto* comp = viewport->getComponentForRowIfOnscreen(r)) {
                shown.push_back(comp);
                area = area.getUnion(getLocalArea(comp, comp->getLocalBounds()));
            }
    area = area.getIntersection(getLocalBounds());
    x = area.getX();
    y = area.getY();
    Image snapshot(Image::ARGB, jmax(1, area.getWidth()), jmax(1, area.getHeight()), true);
    for (auto* comp : shown) {
        Graphics g(snapshot);
        // A fresh context for each row starts again from the image's own origin. With the area at
        // (2, 26) and a row at (2, 66), the row is drawn at (0, 40).
        g.setOrigin(getLocalPoint(comp, Point<int>()) - area.getPosition());
        if (g.reduceClipRegion(comp->getLocalBounds())) {
            g.beginTransparencyLayer(0.6f);
            comp->paintEntireComponent(g, false);
            g.endTransparencyLayer();
        }
    }
    return ScaledImage(snapshot);
}

void IrregularListBox::startDragAndDrop(const MouseEvent& e, const SparseSet<int>& rows, const var& description,
                                        bool allowDraggingToOtherWindows)
{
    auto* container = DragAndDropContainer::findParentDragContainerFor(this);
    if (!container)
        return;
    int x = 0;
    int y = 0;
    const ScaledImage image = createSnapshotOfRows(rows, x, y);
    // Image position relative to the mouse, so that the picture starts right over the rows: an
    // image at (0, 40) and the mouse at (30, 55) give (-30, -15).
    const Point<int> offset = Point<int>(x, y) - e.getEventRelativeTo(this).position.toInt();
    container->startDragging(description, this, image, allowDraggingToOtherWindows, &offset, &e.source);
}

}  // namespace juce
