/*
 * Adds auto-size choices to the column header's popup menu and takes the header's colours from the
 * table's section model. The two items go ahead of the base class's own, and a chosen id is either
 * handled here through the table or passed on to the base. Painting first puts the colours on the
 * component and then lets the base class draw with them.
 */
#include "kiv/sectioned_table_list_box.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

void HierarchicalTableHeaderComponent::addMenuItems(juce::PopupMenu& menu, int columnIdClicked)
{
    if (table_.isAutoSizeMenuOptionShown()) {
        // Greyed out when the menu was opened away from a column, where the id is 0.
        menu.addItem(autoSizeColumnId, kiv::utf8_string(str_tr("Auto-size this column")), columnIdClicked != 0);
        menu.addItem(autoSizeAllId, kiv::utf8_string(str_tr("Auto-size all columns")), getNumColumns(true) > 0);
        menu.addSeparator();
    }
    juce::TableHeaderComponent::addMenuItems(menu, columnIdClicked);
}

void HierarchicalTableHeaderComponent::reactToMenuItem(int menuReturnId, int columnIdClicked)
{
    if (menuReturnId == autoSizeColumnId) {
        table_.autoSizeColumn(columnIdClicked);
    } else if (menuReturnId == autoSizeAllId) {
        table_.autoSizeAllColumns();
        // The columns are then fitted together into the visible width.
        resizeAllColumnsToFit(table_.getVisibleContentWidth());
    } else {
        juce::TableHeaderComponent::reactToMenuItem(menuReturnId, columnIdClicked);
    }
}

void HierarchicalTableHeaderComponent::paint(juce::Graphics& g)
{
    juce::Colour background, text, line;
    HierarchicalTableListBoxModel* model = table_.getSectionModel();
    if (model && model->getColumnHeaderColours(background, text, line)) {
        setColour(backgroundColourId, background);
        setColour(textColourId, text);
        setColour(outlineColourId, line);
    } else {
        // Without this, colours set by an earlier paint would stay after the model stops giving
        // any.
        for (int id : {backgroundColourId, textColourId, outlineColourId})
            removeColour(id);
    }
    juce::TableHeaderComponent::paint(g);
}

}  // namespace kiv::toolkit
