#pragma once
// A list box whose rows are grouped into sections, each with an optional header row (disclosure
// triangle, title, item count, "Show More"/"Show Less"). The owner's model answers every count
// and flag at each use; the list box keeps no copy, so the owner calls updateContent after
// changing its data.
#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

namespace sectioned {
// The disclosure triangle of a header row of that height in the current colour: pointing down
// when open, right when closed.
void fill_disclosure_triangle(juce::Graphics& g, int height, bool open);
}  // namespace sectioned

// The program's look and feel paints the rows of sectioned lists with this; a list reaches it
// through its component's look and feel.
class SectionedRowPainter {
public:
    virtual ~SectionedRowPainter() = default;
    // One row in the context's current colour: the icons at 18 and 36, then the bold text and
    // the extra text (after " - " with dash).
    virtual void paintRowItem(juce::Graphics& g, int width, int height, bool, bool, const juce::Font& font,
                              const juce::Image& icon, const juce::Image* secondIcon, const juce::String& text,
                              const juce::String& extraText, bool dash) = 0;
};

// A section is an opaque pointer chosen by the model.
using Section = void*;

class HierarchicalListBoxModel {
public:
    virtual ~HierarchicalListBoxModel() = default;

    virtual int getNumSections() { return 0; }
    virtual Section getSectionAtIndex(int) { return nullptr; }
    virtual bool isSectionHeaderSelectable(Section) { return false; }
    virtual bool isSectionOpen(Section) { return false; }
    virtual void sectionSetOpen(Section, bool) {}
    virtual bool sectionShowsAll(Section) { return false; }
    virtual void sectionSetShowsAll(Section, bool) {}
    virtual bool isSectionHeaderVisible(Section) { return false; }
    virtual void topWasSelected() {}
    virtual int getNumRowsForSection(Section) { return 0; }
    // True when a default showing count is set and the section has more rows.
    virtual bool sectionShowsMoreOrLess(Section section);
    virtual juce::String getSectionHeaderName(Section) { return {}; }
    virtual int getSectionDefaultShowingItemCount(Section) { return 20; }
    // "Show Less" while showing all, else "Show More", translated.
    virtual juce::String getSectionHeaderShowMoreText(Section section);
    virtual bool getSectionHeaderShowItemCount(Section) { return true; }
    virtual juce::Image getSectionHeaderIcon(Section) { return {}; }
    // The system font at 13 points, bold.
    virtual juce::Font getSectionHeaderFont(Section);
    // Clears the icon and both texts; the list box passes no second icon.
    virtual void getSectionItem(Section, int row, juce::Image& icon, juce::Image* secondIcon, juce::String& text,
                                juce::String& detail);
    // The system font at 13 points.
    virtual juce::Font getSectionItemFont(Section, int row);
    virtual void sectionOpenStateChanged(Section) {}
    virtual void sectionShowsAllChanged(Section) {}
    virtual void sectionReserved1() {}
    virtual void sectionItemClicked(Section, int, const juce::MouseEvent&) {}
    virtual void sectionItemDoubleClicked(Section, int, const juce::MouseEvent&) {}
    virtual void sectionReserved2() {}
    // True when the model handled the click.
    virtual bool sectionHeaderClicked(Section, const juce::MouseEvent&) { return false; }
    virtual bool sectionReserved3() { return false; }
    virtual void selectedRowsChangedInSection(Section, int) {}
    // True when the model painted the item or header itself.
    virtual bool paintSectionRowItem(Section, int, juce::Graphics&, int, int, bool) { return false; }
    virtual bool paintSectionHeader(Section, juce::Graphics&, int, int, bool) { return false; }
    virtual void drawDisclosureTriangle(Section section, juce::Graphics& g, int width, int height, bool open,
                                        bool selected, bool flag);
    // The show-more text at the right of the header, in the graphics' current font.
    virtual void drawMoreOrLess(Section section, juce::Graphics& g, int width, int height);
    // Deletes the existing component; item rows have none.
    virtual juce::Component* refreshComponentForSectionRow(Section, int row, bool selected,
                                                           juce::Component* existing);
    virtual juce::Colour getSectionHeaderBackgroundColour(Section, bool) { return juce::Colour(0xffd3d3d3); }
    virtual juce::Colour getSectionHeaderTextColour(Section, bool) { return juce::Colour(0xff555555); }
    virtual juce::Colour getSectionItemTextColour(Section, int, bool) { return juce::Colour(0xff000000); }
    // Selected rows light blue; others alternate by row in section.
    virtual juce::Colour getSectionItemBackgroundColour(Section, int row, bool selected);
    virtual int getRowHeight() { return 20; }
    virtual bool otherKeyPressed(const juce::KeyPress&, int) { return false; }
    virtual void deleteKeyPressed(Section, int) {}
    virtual void returnKeyPressed(Section, int) {}
    virtual bool getSelectionIsCircular() { return true; }
    virtual bool getTopIsSelectable() { return false; }
    virtual juce::String getSectionDragSourceDescription(Section, const juce::SparseSet<int>&) { return {}; }
    virtual void paintBackground(juce::Graphics&, int, int, int, int) {}
};

class HierarchicalListBox : public juce::ListBoxModel, public juce::ListBox {
public:
    // With a model, the row height is the model's.
    HierarchicalListBox(const juce::String& name, HierarchicalListBoxModel* model);
    ~HierarchicalListBox() override;

    virtual HierarchicalListBoxModel* getSectionModel() { return model_; }
    // Up and Down move the selection; other keys go to the model.
    virtual bool otherKeyPressed(const juce::KeyPress& key, int row);
    virtual void selectNext();
    virtual void selectPrevious();

    // The section and row in section of a list row (-1 and isHeader for a header row). A row
    // outside every section leaves rowInSection unchanged and answers a null section.
    void rowToSectionAndRow(int row, Section& section, int& rowInSection, bool& isHeader);
    // The list row of a row in a section (-1 is its header); 0 when the section is not found.
    void sectionAndRowToRow(Section section, int rowInSection, int& row);
    void setHeaderOpen(Section section, bool open);
    void scrollToSectionHeader(Section section);
    // The rows in section of the toolkit's selected rows, in the one row set that every
    // sectioned list shares; section is that of the last range.
    juce::SparseSet<int>& transformRows(const juce::SparseSet<int>& rows, Section& section);

    // The toolkit's list-box model.
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;

    bool keyPressed(const juce::KeyPress& key) override;

private:
    void paintHeader(Section section, juce::Graphics& g, int width, int height, bool selected);
    void paintItem(Section section, int row, juce::Graphics& g, int width, int height, bool selected);
    void toggleOpen(Section section);
    void refresh();

    HierarchicalListBoxModel* model_;
};

}  // namespace kiv::toolkit
