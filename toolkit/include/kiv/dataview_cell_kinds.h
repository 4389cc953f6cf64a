#pragma once
// The cell components a data view builds for the cell kinds it draws itself: a check box bound to
// an integer (kind 1), a horizontal slider bound to a float (kind 3) and the style menu (kind 5
// with the style flag).
#include "kiv/dataview_table_component.h"

namespace kiv::toolkit {

// Cell kinds and the flags word a column or the client gives for a cell; externals return
// both, so the values are fixed.
enum DataViewCellKind { kCellCheckBox = 1, kCellText = 2, kCellSlider = 3, kCellColour = 4, kCellMenu = 5 };
inline constexpr long kCellDisabled = 0x1000;
inline constexpr long kSliderNoTextBox = 0x1;
inline constexpr long kSliderUnitRange = 0x2;
inline constexpr long kSliderResetToDefault = 0x4;
inline constexpr long kMenuIndex = 0x1;
inline constexpr long kMenuFont = 0x2;
inline constexpr long kMenuCustomPaint = 0x4;
inline constexpr long kMenuStyle = 0x40;

class CheckBoxCustomComponent : public DataTableComponent, private juce::Button::Listener {
public:
    CheckBoxCustomComponent(DataViewComponent* owner, long flags, symbol* options);
    ~CheckBoxCustomComponent() override;

    void setState() override;
    bool returnKeyPressed() override;
    void resized() override;

    juce::ToggleButton& checkBox() { return box; }
    int storedValue() const { return value; }

private:
    // The cell toggles the box itself: the toolkit's own toggling goes on touching the box after
    // its callbacks, and a client may delete the cell (and the box) inside them.
    void buttonClicked(juce::Button*) override;

    juce::ToggleButton box;
    int value = 0;
};

class SliderCustomComponent : public DataTableComponent, private juce::Slider::Listener {
public:
    SliderCustomComponent(DataViewComponent* owner, long flags, symbol* options);
    ~SliderCustomComponent() override;

    void initialize() override;
    void setState() override;
    void resized() override;

    juce::Slider& slider() { return control; }

private:
    void sliderValueChanged(juce::Slider*) override;

    juce::Slider control;
    bool resetToDefault;
};

// A menu cell: shows the value with the menu arrows and, on a click or Return, offers the styles of
// the data view's context (local, library and factory), the current one ticked over the cell.
class MenuCustomComponent : public DataTableComponent {
public:
    MenuCustomComponent(DataViewComponent* owner, long flags, symbol* options);

    void setState() override {}
    bool returnKeyPressed() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    void popupMenu();
};

}  // namespace kiv::toolkit
