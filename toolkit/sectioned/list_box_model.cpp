// Default answers of the sectioned list box's model.
#include "kiv/jconvert.h"
#include "kiv/sectioned_list_box.h"
#include "kiv/translate.h"
#include "sectioned/section_paint.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

bool HierarchicalListBoxModel::sectionShowsMoreOrLess(Section section)
{
    // A default count of 0 means the section has no limit and gets no such text. With a count of
    // 5, 8 rows give true and 5 rows give false.
    const int m = getSectionDefaultShowingItemCount(section);
    return m != 0 && getNumRowsForSection(section) > m;
}

juce::String HierarchicalListBoxModel::getSectionHeaderShowMoreText(Section section)
{
    // The text names what a click will do, not the present state, so a section that already shows
    // all its rows offers "Show Less".
    return kiv::utf8_string(str_tr(sectionShowsAll(section) ? "Show Less" : "Show More"));
}

juce::Font HierarchicalListBoxModel::getSectionHeaderFont(Section)
{
    return sectioned::system_font(13.0f, true);
}

void HierarchicalListBoxModel::getSectionItem(Section, int, juce::Image& icon, juce::Image*, juce::String& text,
                                              juce::String& detail)
{
    icon = juce::Image();
    text.clear();
    detail.clear();
}

juce::Font HierarchicalListBoxModel::getSectionItemFont(Section, int)
{
    return sectioned::system_font(13.0f, false);
}

void HierarchicalListBoxModel::drawDisclosureTriangle(Section section, juce::Graphics& g, int, int height, bool open,
                                                      bool selected, bool)
{
    g.setColour(getSectionHeaderTextColour(section, selected));
    sectioned::fill_disclosure_triangle(g, height, open);
}

void HierarchicalListBoxModel::drawMoreOrLess(Section section, juce::Graphics& g, int width, int height)
{
    const juce::String text = getSectionHeaderShowMoreText(section);
    // Measured in the font already set on g, so the caller sets the header font first. In a row
    // 200 wide, text 40 wide starts at 155.
    const int tw = g.getCurrentFont().getStringWidth(text);
    g.drawText(text, width - tw - 5, 0, tw + 5, height, juce::Justification::centredLeft, true);
}

juce::Component* HierarchicalListBoxModel::refreshComponentForSectionRow(Section, int, bool,
                                                                         juce::Component* existing)
{
    // The existing component is handed over with the call, so it would leak if null were returned
    // without deleting it.
    delete existing;
    return nullptr;
}

juce::Colour HierarchicalListBoxModel::getSectionItemBackgroundColour(Section, int row, bool selected)
{
    if (selected)
        return juce::Colour(0xffadd8e6);
    // paintItem passes the row within the section, so the stripes start again with the grey one in
    // each section.
    return juce::Colour(row % 2 == 0 ? 0xfff5f5f5 : 0xffffffff);
}

}  // namespace kiv::toolkit
