// Default answers of the sectioned table's model.
#include <algorithm>
#include <cstdio>

#include "kiv/sectioned_table_list_box.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

// Compares a section's row total with its default item count to decide whether it overflows and
// how its toggle reads: a default of 5 with 12 rows gives true and "Show 7 More", or "Show First 5
// Results" once all rows show.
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
    return kiv::utf8_string(text);
}

}  // namespace kiv::toolkit
