// The header row of a sectioned table.
#include "kiv/sectioned_table_list_box.h"
#include "sectioned/section_paint.h"

namespace kiv::toolkit {

// Table and model are held by reference and must outlive the header. The selected flag is taken at
// construction; the table's refreshComponentForCell makes a new header at each refresh instead of
// updating this one.
HTLBSectionHeaderComponent::HTLBSectionHeaderComponent(int row, HierarchicalTableListBox& table,
                                                       HierarchicalTableListBoxModel& model, Section section,
                                                       bool selected)
    : row_(row), table_(table), model_(model), section_(section), selected_(selected)
{
}

void HTLBSectionHeaderComponent::toggleOpen()
{
    // The new state is set before the notice goes out. Refreshing the table is left to the
    // callers, because this component may be gone by the time the notice returns.
    model_.sectionSetOpen(section_, !model_.isSectionOpen(section_));
    model_.sectionOpenStateChanged(section_);
}

void HTLBSectionHeaderComponent::mouseDown(const juce::MouseEvent& e)
{
    // The model's notices or the refresh may delete this component.
    auto& table = table_;
    // The triangle's click zone is x up to and including 17.
    if (e.x <= 17) {
        toggleOpen();
    } else if (model_.sectionShowsMoreOrLess(section_) && e.x > moreTextStart()) {
        model_.sectionSetShowsAll(section_, !model_.sectionShowsAll(section_));
        model_.sectionShowsAllChanged(section_);
    } else {
        // Nothing has changed, so the refresh below is skipped.
        return;
    }
    // Opening a section or showing all its rows changes the number of list rows, so the table has
    // to count them again before it repaints.
    table.updateContent();
    table.repaint();
}

void HTLBSectionHeaderComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    // Kept in a local for the same reason as in mouseDown. A double click toggles the section
    // wherever it lands on the header.
    auto& table = table_;
    toggleOpen();
    table.updateContent();
    table.repaint();
}

juce::Font HTLBSectionHeaderComponent::font()
{
    return sectioned::system_font(15.0f, true);
}

// Measured at each use: a header made by a refresh takes clicks before it first paints.
int HTLBSectionHeaderComponent::moreTextStart()
{
    // The text ends 5 pixels before the right edge. At a width of 300, text 60 wide starts at 235,
    // and both the click test and paint use this value, so the clickable zone matches what is
    // drawn.
    return getWidth() - 5 - font().getStringWidth(model_.getSectionHeaderShowMoreText(section_));
}

void HTLBSectionHeaderComponent::resized()
{
    if (resizing_)
        return;
    // setSize calls resized again when the size changes, and the flag stops that recursion. The
    // header lives in the cell of the first visible column, so it has to widen itself to cover the
    // whole row.
    resizing_ = true;
    setSize(table_.getWidth(), getHeight());
    resizing_ = false;
}

void HTLBSectionHeaderComponent::drawDisclosureTriangle(Section section, juce::Graphics& g, int, int height,
                                                        bool open, bool highlighted)
{
    g.setColour(model_.getSectionHeaderTextColour(section, highlighted));
    sectioned::fill_disclosure_triangle(g, height, open);
}

void HTLBSectionHeaderComponent::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool highlighted = model_.isSectionHeaderSelectable(section_) && selected_;

    if (model_.sectionHeaderDrawsGradient(section_)) {
        // The gradient runs between the item backgrounds of rows 1 and 2, one odd and one even,
        // lightened at the top and darkened at the bottom.
        g.setGradientFill(juce::ColourGradient::vertical(
            model_.getSectionItemBackgroundColour(section_, 1, false).brighter(0.1f), 0.0f,
            model_.getSectionItemBackgroundColour(section_, 2, false).darker(0.1f), static_cast<float>(h)));
        g.fillAll();
    } else {
        g.fillAll(model_.getSectionHeaderBackgroundColour(section_, highlighted));
    }

    bool top = false, bottom = false;
    model_.getSectionHeaderOutline(top, bottom);
    g.setColour(model_.getSectionHeaderOutlineColour(section_, highlighted));
    if (top)
        g.fillRect(0, 0, w, 1);
    if (bottom)
        g.fillRect(0, h - 1, w, 1);

    const bool open = model_.isSectionOpen(section_);
    drawDisclosureTriangle(section_, g, w, h, open, selected_);

    g.setFont(font());
    int textX = 26;
    const juce::Image icon = model_.getSectionHeaderIcon(section_);
    if (icon.isValid()) {
        g.drawImage(icon, juce::Rectangle<float>(26.0f, 2.0f, static_cast<float>(h - 4), static_cast<float>(h - 4)));
        // The icon is a square of h - 4 starting at 26, so the name begins 10 pixels after it.
        // With h = 24 the icon ends at 46 and the name starts at 56.
        textX = h + 32;
    }
    // A row narrower than the start of the name would give a negative text width.
    if (textX < w)
        g.drawText(model_.getSectionHeaderName(section_), textX, 0, w - textX, h - 1,
                   juce::Justification::centredLeft, true);

    if (open && model_.sectionShowsMoreOrLess(section_)) {
        const int x = moreTextStart();
        g.drawText(model_.getSectionHeaderShowMoreText(section_), x, 0, w - x, h, juce::Justification::centredLeft,
                   true);
    }
}

}  // namespace kiv::toolkit
