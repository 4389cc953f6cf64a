#pragma once
// A list box whose rows have different heights: each row is a whole number of lines tall. It
// otherwise behaves as the toolkit's list box: reused row components for the visible rows,
// single or multiple selection by clicks, modifier keys and keys, dragging of selected rows,
// an optional outline and header. The model is asked for counts and heights at each use; its
// owner calls updateContent() after changing its data. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce {

class IrregularListBoxModel {
public:
    virtual ~IrregularListBoxModel() = default;

    virtual int getNumRows() = 0;
    // The row's height in lines (the list's line height each).
    virtual int getLinesForRow(int row);
    virtual void paintListBoxItem(int row, Graphics& g, int width, int height, bool selected) = 0;
    // A component to put in the row, given the one it had (which the model reuses or deletes).
    virtual Component* refreshComponentForRow(int row, bool selected, Component* existing);
    virtual void listBoxItemClicked(int row, const MouseEvent& e);
    virtual void listBoxItemDoubleClicked(int row, const MouseEvent& e);
    // Row −1: the mouse is over the list outside any row.
    virtual void listBoxItemMouseMoved(int row, const MouseEvent& e);
    virtual void backgroundClicked(const MouseEvent& e);
    virtual void selectedRowsChanged(int lastRowSelected);
    virtual void deleteKeyPressed(int lastRowSelected);
    virtual void returnKeyPressed(int lastRowSelected);
    virtual void listWasScrolled();
    virtual var getDragSourceDescription(const SparseSet<int>& rows);
    virtual String getTooltipForRow(int row);
    virtual MouseCursor getMouseCursorForRow(int row);
    virtual void paintBackground(Graphics& g, int x, int y, int width, int height);
};

class IrregularListBox : public Component, public SettableTooltipClient {
public:
    IrregularListBox(const String& name = {}, IrregularListBoxModel* model = nullptr);
    ~IrregularListBox() override;

    void setModel(IrregularListBoxModel* newModel);
    IrregularListBoxModel* getModel() const noexcept { return model; }

    // Heights below 2 give 1.
    void setLineHeight(int height);
    int getLineHeight() const noexcept { return lineHeight; }
    void setMultipleSelectionEnabled(bool on) noexcept { multipleSelection = on; }
    void setClickingTogglesRowSelection(bool on) noexcept { alwaysFlipSelection = on; }
    void setRowSelectedOnMouseDown(bool on) noexcept { selectOnMouseDown = on; }
    void setMinimumContentWidth(int width);
    void setOutlineThickness(int thickness);
    void setHeaderComponent(std::unique_ptr<Component> header);

    void updateContent();

    // Row geometry in content coordinates.
    int getRowHeight(int row) const;
    int getRowTop(int row) const;
    int getContentHeight() const;
    // The row's rectangle in the list (relative to the content's top when false).
    Rectangle<int> getRowPosition(int row, bool relativeToComponentTopLeft) const;
    // The number of rows Page Up and Page Down move.
    int getPageSize() const;
    int getNumRows() const noexcept { return totalItems; }

    void selectRow(int row, bool dontScroll = false, bool deselectOthersFirst = true);
    void selectRowInternal(int row, bool dontScroll, bool deselectOthersFirst, bool isMouseClick);
    void deselectRow(int row);
    void deselectAllRows();
    void flipRowSelection(int row);
    void selectRangeOfRows(int firstRow, int lastRow, bool dontScrollToShowThisRange = false);
    void selectRowsBasedOnModifierKeys(int row, ModifierKeys modifiers, bool isMouseUpEvent);
    SparseSet<int> getSelectedRows() const { return selected; }
    bool isRowSelected(int row) const { return selected.contains(row); }
    int getLastRowSelected() const { return isRowSelected(lastRowSelected) ? lastRowSelected : -1; }

    void scrollToEnsureRowIsOnscreen(int row);
    void repaintRow(int row);
    int getVisibleRowWidth() const;
    Viewport* getViewport() const noexcept;
    // The row component showing the row, when the row is on screen.
    Component* getRowComponent(int row) const;

    ScaledImage createSnapshotOfRows(const SparseSet<int>& rows, int& x, int& y);
    void startDragAndDrop(const MouseEvent& e, const SparseSet<int>& rows, const var& description,
                          bool allowDraggingToOtherWindows);

    bool keyPressed(const KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void mouseWheelMove(const MouseEvent& e, const MouseWheelDetails& wheel) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseMove(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    void paint(Graphics& g) override;
    void paintOverChildren(Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void colourChanged() override;
    void parentHierarchyChanged() override;

    class ListViewport;
    class RowComponent;

private:
    friend class ListViewport;
    friend class RowComponent;

    IrregularListBoxModel* model = nullptr;
    std::unique_ptr<ListViewport> viewport;
    std::unique_ptr<Component> headerComponent;
    SparseSet<int> selected;
    int totalItems = 0;
    int lineHeight = 22;
    int minimumRowWidth = 0;
    int outlineThickness = 0;
    int lastRowSelected = -1;
    bool multipleSelection = false;
    bool alwaysFlipSelection = false;
    bool hasDoneInitialUpdate = false;
    bool selectOnMouseDown = true;

    JUCE_DECLARE_NON_COPYABLE(IrregularListBox)
};

}  // namespace juce
