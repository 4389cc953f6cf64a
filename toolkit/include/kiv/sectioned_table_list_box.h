#pragma once
// The sectioned variant of the toolkit's table list box: the row layout of the sectioned list
// box, several columns, header rows drawn by a component of their own, and a column header
// with auto-size menu items.
#include "kiv/sectioned_list_box.h"

namespace kiv::toolkit {

class HierarchicalTableListBoxModel {
public:
    virtual ~HierarchicalTableListBoxModel() = default;

    virtual int getNumSections() = 0;
    virtual Section getSectionAtIndex(int index) = 0;
    virtual bool isSectionHeaderSelectable(Section) { return false; }
    virtual bool isSectionOpen(Section) = 0;
    virtual void sectionSetOpen(Section, bool) = 0;
    virtual bool sectionShowsAll(Section) = 0;
    virtual void sectionSetShowsAll(Section, bool) {}
    virtual bool isSectionHeaderVisible(Section) = 0;
    virtual void topWasSelected() {}
    virtual bool sectionHeaderDrawsGradient(Section) = 0;
    virtual int getNumRowsForSection(Section) = 0;
    // True when a default showing count is set and the section has more rows.
    virtual bool sectionShowsMoreOrLess(Section section);
    virtual juce::String getSectionHeaderName(Section) = 0;
    // 0: no limit.
    virtual int getSectionDefaultShowingItemCount(Section) { return 0; }
    // "Show First %d Results" while showing all, else "Show %d More" (rows beyond the count).
    virtual juce::String getSectionHeaderShowMoreText(Section section);
    virtual juce::Image getSectionHeaderIcon(Section) = 0;
    virtual juce::Font getSectionHeaderFont(Section) = 0;
    virtual void paintSectionCell(juce::Graphics&, Section, int row, int columnId, int width, int height,
                                  bool selected) = 0;
    virtual void paintSectionRowBackground(juce::Graphics&, Section, int row, int width, int height,
                                           bool selected) = 0;
    virtual juce::Component* refreshComponentForSectionCell(Section, int row, int columnId, bool selected,
                                                            juce::Component* existing) = 0;
    virtual void sectionOpenStateChanged(Section) {}
    virtual void sectionShowsAllChanged(Section) {}
    virtual void sectionReserved1() {}
    virtual bool sectionReserved2() { return false; }
    virtual bool sectionReserved3() { return false; }
    virtual void sectionCellClicked(Section, int row, int columnId, const juce::MouseEvent&) = 0;
    virtual void sectionCellDoubleClicked(Section, int row, int columnId, const juce::MouseEvent&) = 0;
    virtual void backgroundClicked(const juce::MouseEvent&) = 0;
    virtual void sortOrderChanged(int columnId, bool forwards) = 0;
    virtual juce::String getSectionCellTooltip(Section, int row, int columnId) = 0;
    virtual juce::String getSectionDragSourceDescription(Section, const juce::SparseSet<int>& rows) = 0;
    virtual void mouseEnteredSectionCell(Section, int row, int columnId, const juce::MouseEvent&) = 0;
    virtual void mouseExitedSectionCell(Section, int row, int columnId, const juce::MouseEvent&) = 0;
    virtual void mouseMovedInSectionCell(Section, int row, int columnId, const juce::MouseEvent&) = 0;
    virtual void paintBackground(juce::Graphics&, int x, int y, int width, int height) = 0;
    virtual void returnKeyPressedInSection(Section, int row) = 0;
    virtual void deleteKeyPressedInSection(Section, int row) = 0;
    virtual bool otherKeyPressedInSection(const juce::KeyPress&, Section, int row) = 0;
    virtual bool keyPressedWhenNothingSelected(const juce::KeyPress&) = 0;
    virtual bool ignoreAllKeyPresses() = 0;
    virtual juce::Colour getSectionHeaderBackgroundColour(Section, bool highlighted) = 0;
    virtual juce::Colour getSectionHeaderTextColour(Section, bool highlighted) = 0;
    virtual juce::Colour getSectionItemTextColour(Section, int, bool) { return juce::Colour(0xff000000); }
    virtual juce::Colour getSectionItemBackgroundColour(Section, int row, bool selected) = 0;
    // Whether a header row gets an outline line at its top and at its bottom.
    virtual void getSectionHeaderOutline(bool& top, bool& bottom) = 0;
    virtual juce::Colour getSectionHeaderOutlineColour(Section, bool highlighted) = 0;
    // The column header's background, text and line colours, when the model has its own.
    virtual bool getColumnHeaderColours(juce::Colour&, juce::Colour&, juce::Colour&) { return false; }
    virtual int getRowHeight() { return 20; }
    virtual void selectedRowsChangedInSection(Section, int row) = 0;
    virtual void allRowsUnselected() = 0;
    virtual int getColumnAutoSizeWidthForSection(Section, int columnId) = 0;

    // Key navigation: moving past either end goes on (once), and moving above the top (or past
    // the end of a circular list) deselects all rows and calls topWasSelected.
    bool circularSelection = false;
    bool topSelectable = false;
};

class HierarchicalTableListBox;

// The column header: the toolkit's header menu, after "Auto-size this column" and "Auto-size
// all columns" when the table shows the auto-size options; painted in the model's header colours
// when it has them (as the header's background, text and outline colours).
class HierarchicalTableHeaderComponent : public juce::TableHeaderComponent {
public:
    static constexpr int autoSizeColumnId = 0xf836743;
    static constexpr int autoSizeAllId = 0xf836744;

    explicit HierarchicalTableHeaderComponent(HierarchicalTableListBox& table) : table_(table) {}

    void addMenuItems(juce::PopupMenu& menu, int columnIdClicked) override;
    void reactToMenuItem(int menuReturnId, int columnIdClicked) override;
    void paint(juce::Graphics& g) override;

private:
    HierarchicalTableListBox& table_;
};

class HierarchicalTableListBox : public juce::TableListBox, public juce::TableListBoxModel {
public:
    // With a model, the row height is the model's.
    HierarchicalTableListBox(const juce::String& name, HierarchicalTableListBoxModel* model);
    ~HierarchicalTableListBox() override;

    HierarchicalTableListBoxModel* getSectionModel() const { return model_; }

    void rowToSectionAndRow(int row, Section& section, int& rowInSection, bool& isHeader);
    // -1 for a closed section, 0 for one that is not found.
    void sectionAndRowToRow(Section section, int rowInSection, int& row);
    juce::SparseSet<int>& transformRows(const juce::SparseSet<int>& rows, Section& section);

    juce::Component* getSectionCellComponent(Section section, int row, int columnId);
    juce::Rectangle<int> getSectionCellPosition(Section section, int row, int columnId, bool relativeToComponent);
    juce::Component* getSectionRowComponent(Section section, int row);
    // These do nothing when the list row is negative.
    void scrollToEnsureSectionRowIsOnscreen(Section section, int row);
    void selectRowInSection(Section section, int row, bool dontScroll, bool deselectOthersFirst);
    void flipRowSelectionInSection(Section section, int row);
    bool isRowSelectedInSection(Section section, int row);
    void getSelectedRowsAndSection(juce::SparseSet<int>& rows, Section& section);
    void reportRowInSection(Section, int) {}

    bool otherKeyPressed(const juce::KeyPress& key, int row);
    void selectNext();
    void selectPrevious();

    // The toolkit's table model.
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void backgroundClicked(const juce::MouseEvent& e) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    juce::String getCellTooltip(int row, int columnId) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    // What the toolkit's table model lacks, given from the table's own key and mouse handling.
    bool ignoreAllKeyPresses();
    void mouseEnteredCell(int row, int columnId, const juce::MouseEvent& e);
    void mouseExitedCell(int row, int columnId, const juce::MouseEvent& e);
    void mouseMovedInCell(int row, int columnId, const juce::MouseEvent& e);
    void paintBackground(juce::Graphics& g, int x, int y, int width, int height);

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;

private:
    // Follows the mouse over the table's rows and cells for the cell enter, exit and move calls.
    class CellMouse : public juce::MouseListener {
    public:
        explicit CellMouse(HierarchicalTableListBox& table) : table_(table) {}
        void mouseEnter(const juce::MouseEvent& e) override { track(e, false); }
        void mouseMove(const juce::MouseEvent& e) override { track(e, false); }
        void mouseExit(const juce::MouseEvent& e) override { track(e, true); }

    private:
        void track(const juce::MouseEvent& e, bool exiting);
        HierarchicalTableListBox& table_;
        int row_ = -1;
        int column_ = 0;
    };

    HierarchicalTableListBoxModel* model_;
    CellMouse cellMouse_{*this};
};

// The component of a header row, made for its first visible column: spans the row, paints the
// header and toggles the open and show-all states on clicks.
class HTLBSectionHeaderComponent : public juce::Component {
public:
    HTLBSectionHeaderComponent(int row, HierarchicalTableListBox& table, HierarchicalTableListBoxModel& model,
                               Section section, bool selected);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    // Filled in the header text colour: pointing down when open, right when closed.
    void drawDisclosureTriangle(Section section, juce::Graphics& g, int width, int height, bool open,
                                bool highlighted);

    int getRow() const { return row_; }
    Section getSection() const { return section_; }

private:
    void toggleOpen();
    static juce::Font font();
    int moreTextStart();

    int row_;
    HierarchicalTableListBox& table_;
    HierarchicalTableListBoxModel& model_;
    Section section_;
    bool selected_;
    bool resizing_ = false;
};

}  // namespace kiv::toolkit
