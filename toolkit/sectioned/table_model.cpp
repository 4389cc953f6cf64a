// Default answers of the sectioned table's model.
#include <algorithm>
#include <cstdio>

#include "kiv/sectioned_table_list_box.h"

namespace kiv::toolkit {

bool HierarchicalTableListBoxModel::sectionShowsMoreOrLess(Section section)
{
    const int m = getSectionDefaultShowingItemCount(section);
    return m != 0 && getNumRowsForSection(section) > m;
}

juce::String HierarchicalTableListBoxModel::getSectionHeaderShowMoreText(Section section)
{
    const int m = getSectionDefaultShowingItemCount(section);
    char text[64];
    if (sectionShowsAll(section))
        std::snprintf(text, sizeof text, "Show First %d Results", m);
    else
        std::snprintf(text, sizeof text, "Show %d More", m == 0 ? 0 : std::max(0, getNumRowsForSection(section) - m));
    return juce::String::fromUTF8(text);
}

}  // namespace kiv::toolkit
