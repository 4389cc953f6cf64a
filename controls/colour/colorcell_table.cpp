// The colour cell in a data view's table: the table builds the cell before it places it, so the
// colour cell inside is made (again) for each place the table gives.
#include <memory>

#include "kiv/dataview_table_component.h"
#include "kiv/jcolorcell.h"

namespace kiv::controls::colour {
namespace {

using kiv::toolkit::DataTableComponent;
using kiv::toolkit::DataViewComponent;

class ColourTableCell : public DataTableComponent {
public:
    ColourTableCell(DataViewComponent* o, long f, symbol* opts) : DataTableComponent(o, f, opts) {}

    void setState() override
    {
        place();
        colour->repaint();
    }
    bool returnKeyPressed() override
    {
        if (!colour || !isEnabled())
            return false;
        colour->returnKeyPressed();
        notePopup();
        return true;
    }
    void ownerClosing(bool) override
    {
        if (colour)
            colour->ownerClosing();
        if (owner->popupCell == this)
            owner->popupCell = nullptr;
    }
    void resized() override
    {
        if (colour)
            colour->setBounds(getLocalBounds());
    }
    // Hears the colour cell's clicks after the cell: a click may have opened the popup.
    void mouseUp(const juce::MouseEvent&) override { notePopup(); }

private:
    void place()
    {
        if (colour && placedSection == section && placedRow == row && placedColumn == columnId)
            return;
        t_jdataview* dv = owner->dataView;
        colour.reset();
        colour = std::make_unique<ColorCustomComponent>(dv, static_cast<t_jdataview_section*>(section), row,
                                                        jdataview_id2colname(dv, columnId), options,
                                                        owner->getPatcherView());
        placedSection = section;
        placedRow = row;
        placedColumn = columnId;
        colour->addMouseListener(this, false);
        addAndMakeVisible(*colour);
        colour->setBounds(getLocalBounds());
    }
    // The view closes an open popup when it goes or is obscured.
    void notePopup()
    {
        if (colour && colour->popup())
            owner->popupCell = this;
    }

    std::unique_ptr<ColorCustomComponent> colour;
    kiv::toolkit::Section placedSection = nullptr;
    int placedRow = -1;
    int placedColumn = 0;
};

}  // namespace

DataTableComponent* make_colour_table_cell(DataViewComponent* owner, long flags, symbol* options)
{
    return new ColourTableCell(owner, flags, options);
}

}  // namespace kiv::controls::colour
