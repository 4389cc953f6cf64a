// The viewport of an irregular list box, holding the reused row components, and the row
// component itself.
#pragma once

#include <vector>

#include "kiv/irregular_listbox.h"

namespace juce {

// Declares the two halves of the list's display: a viewport that holds as many row components as
// there are rows in view, and the row component that paints one row and turns mouse events into
// selection, clicks and drags. The viewport assigns row numbers through update, and both reach the
// selection and the model through their owner, which must outlive them.
class IrregularListBox::RowComponent : public Component, public TooltipClient {
public:
    explicit RowComponent(IrregularListBox& list)
        : owner(list)
    {
    }

    void update(int newRow, bool nowSelected);

    void paint(Graphics& g) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override;
    void mouseDoubleClick(const MouseEvent& e) override;
    void mouseDrag(const MouseEvent& e) override;
    void mouseMove(const MouseEvent& e) override;
    void mouseExit(const MouseEvent& e) override;
    void resized() override;
    String getTooltip() override;

    IrregularListBox& owner;
    // Owned here between updates; each update with a model hands it to the model and keeps what
    // comes back.
    std::unique_ptr<Component> customComponent;
    int row = -1;
    bool isSelected = false;

private:
    void performSelection(const MouseEvent& e, bool isMouseUp);
    void startDrag(const MouseEvent& e);

    bool isDragging = false;
    bool isDraggingToScroll = false;
    // Set by a press that left the selection to the release.
    bool selectRowOnMouseUp = false;
};

class IrregularListBox::ListViewport : public Viewport {
public:
    explicit ListViewport(IrregularListBox& list);
    ~ListViewport() override;

    // The first row whose bottom is at or below y; −1 when none is.
    int firstRowWithBottomAtLeast(int y) const;
    RowComponent* getComponentForRowIfOnscreen(int row) const;

    void updateVisibleArea(bool makeSureItUpdatesContent);
    void updateContents();
    void selectRow(int row, bool dontScroll, int lastSelectedRow, int totalRows, bool isMouseClick);
    void scrollToEnsureRowIsOnscreen(int row);

    void visibleAreaChanged(const Rectangle<int>&) override;
    void paint(Graphics& g) override;
    bool keyPressed(const KeyPress& key) override;

    // Range of rows that have components, both ends included; an empty list has lastIndex -1.
    int firstIndex = 0;
    int firstWholeIndex = 0;
    int lastIndex = -1;

private:
    IrregularListBox& owner;
    std::vector<std::unique_ptr<RowComponent>> rows;
    // Cleared before a move or resize and set by updateContents, so the caller can tell whether
    // the viewport's callback has already refreshed the rows.
    bool hasUpdated = false;
};

}  // namespace juce
