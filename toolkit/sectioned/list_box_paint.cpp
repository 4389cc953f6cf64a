// Header and item rows of the sectioned list box, unless the model paints them.
#include "kiv/sectioned_list_box.h"
#include "sectioned/section_rows.h"

namespace kiv::toolkit {

void HierarchicalListBox::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // For a null model or a row past the last section the place has no section, so neither branch
    // runs. That is why paintHeader and paintItem can dereference model_ without a check.
    const auto at = sectioned::place_of(model_, row);
    if (at.header)
        paintHeader(at.section, g, width, height, selected);
    else if (at.item())
        paintItem(at.section, at.row, g, width, height, selected);
}

void HierarchicalListBox::paintHeader(Section s, juce::Graphics& g, int width, int height, bool selected)
{
    auto& m = *model_;
    // True means the model has painted the whole row itself, and none of the default drawing
    // follows.
    if (m.paintSectionHeader(s, g, width, height, selected))
        return;
    // The selected background is asked for only when the header can be selected.
    g.fillAll(m.getSectionHeaderBackgroundColour(s, selected && m.isSectionHeaderSelectable(s)));
    const bool open = m.isSectionOpen(s);
    m.drawDisclosureTriangle(s, g, width, height, open, selected, false);

    g.setFont(m.getSectionHeaderFont(s));
    g.setColour(m.getSectionHeaderTextColour(s, selected));
    juce::String title = m.getSectionHeaderName(s);
    if (m.getSectionHeaderShowItemCount(s))
        title << " (" << m.getNumRowsForSection(s) << ")";
    // The title starts at 26 to stay clear of the disclosure triangle, which reaches x = 18 at
    // most.
    g.drawText(title, 26, 0, width - 26, height, juce::Justification::centredLeft, true);

    if (open && m.sectionShowsMoreOrLess(s)) {
        const auto& font = g.getCurrentFont();
        // The text is drawn only if it fits to the right of the title, item count included. With a
        // width of 200 and a title 100 wide, 74 is left, so text 80 wide is dropped.
        if (font.getStringWidth(m.getSectionHeaderShowMoreText(s)) < width - font.getStringWidth(title) - 26)
            m.drawMoreOrLess(s, g, width, height);
    }
}

void HierarchicalListBox::paintItem(Section s, int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& m = *model_;
    if (m.paintSectionRowItem(s, row, g, width, height, selected))
        return;
    g.fillAll(m.getSectionItemBackgroundColour(s, row, selected));
    const juce::Font font = m.getSectionItemFont(s, row);
    g.setColour(m.getSectionItemTextColour(s, row, selected));
    juce::Image icon;
    juce::String text, detail;
    // The icon starts out invalid, so a model that leaves it alone gets none drawn.
    m.getSectionItem(s, row, icon, nullptr, text, detail);

    if (icon.isValid())
        g.drawImageAt(icon, 16, 4);

    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, 36, 0, width - 36, height, juce::Justification::centredLeft, true);
    if (detail.isNotEmpty()) {
        // The detail follows the text on the same line, so the text is measured in the bold font
        // it was drawn with. Text 50 wide puts the detail at 86.
        const int x = 36 + bold.getStringWidth(text);
        g.setFont(font);
        g.drawText(" " + detail, x, 0, width - x, height, juce::Justification::centredLeft, true);
    }
}

}  // namespace kiv::toolkit
