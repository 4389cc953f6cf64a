// The cell factory of the data view's table, and its check-box and slider cells.
#include "kiv/dataview_cell_kinds.h"

#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// Makes the component for a kind of cell and runs the check-box and slider ones.
// newCustomComponent picks the class; the table then places the cell, calls setState to load the
// client's value, sets the row reference and calls initialize. A click or drag travels back
// through jdataview_setcellvalue, for the check box between the begin and end calls of sendChange.
// Colour cells come from a maker registered at run time.
constexpr int kValueRoom = 16;
constexpr int kInset = 2;

ColourCellMaker s_colour_cell_maker = nullptr;

// The first atom of the cell's value, or null when the client gives none.
const atom* first_value(DataTableComponent& cell, atom (&room)[kValueRoom])
{
    // Read before the row reference is set: the row comes from the cell's place.
    t_atom_long count = kValueRoom;
    t_jdataview* dv = cell.owner->dataView;
    void* row = jdataview_id2row(dv, static_cast<t_jdataview_section*>(cell.section), cell.row);
    // count goes in as the capacity of the room, 16, and comes back as the number of atoms given,
    // so an answer without atoms is refused as well as an error.
    if (jdataview_getcellvalue(dv, jdataview_id2colname(dv, cell.columnId), row, &count, room) != 0 || count < 1)
        return nullptr;
    // Points into the caller's array, so it is valid only as long as that array.
    return room;
}

}  // namespace

void set_colour_cell_maker(ColourCellMaker maker)
{
    s_colour_cell_maker = maker;
}

DataTableComponent* DataViewComponent::newCustomComponent(int kind, long flags, symbol* options)
{
    switch (kind) {
    case kCellCheckBox:
        return new CheckBoxCustomComponent(this, flags, options);
    case kCellText:
        return new LabelCustomComponent(this, flags, options);
    case kCellSlider:
        return new SliderCustomComponent(this, flags, options);
    case kCellColour:
        // With no maker registered the colour kind gives null, and refreshComponentForSectionCell
        // then leaves the cell without a component.
        return s_colour_cell_maker ? s_colour_cell_maker(this, flags, options) : nullptr;
    case kCellMenu:
        return new MenuCustomComponent(this, flags, options);
    default:
        return nullptr;
    }
}

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent* o, long f, symbol* opts)
    : DataTableComponent(o, f, opts)
{
    box.setWantsKeyboardFocus(false);
    box.setMouseClickGrabsKeyboardFocus(false);
    // The button does not flip itself; buttonClicked does it, so value and the shown state change
    // together.
    box.setClickingTogglesState(false);
    box.setTriggeredOnMouseDown(true);
    box.addListener(this);
    addAndMakeVisible(box);
}

CheckBoxCustomComponent::~CheckBoxCustomComponent()
{
    box.removeListener(this);
}

void CheckBoxCustomComponent::setState()
{
    atom room[kValueRoom]{};
    const atom* a = first_value(*this, room);
    value = a ? static_cast<int>(atom_getlong(a)) : 0;
    box.setToggleState(value != 0, juce::dontSendNotification);
}

bool CheckBoxCustomComponent::returnKeyPressed()
{
    if (!isEnabled())
        return false;
    // triggerClick posts the click, so buttonClicked runs later from the message loop, after this
    // has returned true.
    box.triggerClick();
    return true;
}

void CheckBoxCustomComponent::resized()
{
    box.setBounds(getLocalBounds().reduced(kInset));
}

void CheckBoxCustomComponent::buttonClicked(juce::Button*)
{
    // sendChange calls the client, which may delete this cell, so the guard is checked before
    // notifyClicked touches it.
    juce::Component::SafePointer<CheckBoxCustomComponent> self(this);
    value = value != 0 ? 0 : 1;
    box.setToggleState(value != 0, juce::dontSendNotification);
    // The lambda takes the number by copy, since it must not read the cell after the begin call.
    // From 0, value turns to 1 and 1 is sent.
    const int sent = value;
    sendChange([sent](DataViewComponent& view, symbol* column, void* row) {
        atom a;
        atom_setlong(&a, sent);
        jdataview_setcellvalue(view.dataView, column, row, 1, &a);
    });
    if (self)
        notifyClicked();
}

SliderCustomComponent::SliderCustomComponent(DataViewComponent* o, long f, symbol* opts)
    : DataTableComponent(o, f, opts), resetToDefault((f & kSliderResetToDefault) != 0)
{
    control.setSliderStyle(juce::Slider::LinearHorizontal);
    control.setWantsKeyboardFocus(false);
    if (f & kSliderNoTextBox)
        control.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    if (f & kSliderUnitRange)
        control.setRange(0.0, 1.0);
    control.addListener(this);
    addAndMakeVisible(control);
}

SliderCustomComponent::~SliderCustomComponent()
{
    control.removeListener(this);
}

void SliderCustomComponent::initialize()
{
    if (!resetToDefault)
        return;
    // Runs after setRowRef, as the default is asked for by row reference; a failed call or no
    // atoms leaves the double click as it was.
    atom room[kValueRoom]{};
    t_atom_long count = kValueRoom;
    t_jdataview* dv = owner->dataView;
    if (jdataview_getcelldefaultvalue(dv, jdataview_id2colname(dv, columnId), getRowRef(), &count, room) == 0 &&
        count >= 1)
        control.setDoubleClickReturnValue(true, atom_getfloat(room));
}

void SliderCustomComponent::setState()
{
    atom room[kValueRoom]{};
    const atom* a = first_value(*this, room);
    control.setValue(a ? atom_getfloat(a) : 0.0, juce::sendNotificationAsync);
}

void SliderCustomComponent::resized()
{
    control.setBounds(getLocalBounds().reduced(kInset));
}

void SliderCustomComponent::sliderValueChanged(juce::Slider*)
{
    atom a;
    atom_setfloat(&a, control.getValue());
    t_jdataview* dv = owner->dataView;
    jdataview_setcellvalue(dv, jdataview_id2colname(dv, columnId), getRowRef(), 1, &a);
}

}  // namespace kiv::toolkit
