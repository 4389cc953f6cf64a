#pragma once
// The cell components a data view builds for the cell kinds it draws itself: a check box bound to
// an integer (kind 1), an editable text (kind 2), a horizontal slider bound to a float (kind 3)
// and the style menu (kind 5 with the style flag). The colour cell (kind 4) comes from a higher
// layer through its maker.
#include <functional>
#include <memory>
#include <vector>

#include "kiv/boxy_label.h"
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
inline constexpr long kMenuNoFontPanel = 0x10;
inline constexpr long kMenuClearItem = 0x20;
inline constexpr long kMenuStyle = 0x40;
inline constexpr long kMenuFixedWidthFonts = 0x80;
inline constexpr long kTextAsSymbol = 0x1;
inline constexpr long kTextIcon = 0x4;
inline constexpr long kTextButton = 0x8;
inline constexpr long kTextChooseButton = 0x10;
inline constexpr long kTextViewButton = 0x20;
inline constexpr long kTextDescriptionButton = 0x40;
inline constexpr long kTextUnitDraggable = 0x80;
inline constexpr long kTextFloatDraggable = 0x100;
inline constexpr long kTextIntDraggable = 0x200;
inline constexpr long kTextNoDoubleClickEdit = 0x400;
inline constexpr long kTextValueMenu = 0x800;
inline constexpr long kTextFiltered = 0x2000;
inline constexpr long kTextAsString = 0x4000;
inline constexpr long kTextUnit = 0x8000;
inline constexpr long kTextSetClearButton = 0x10000;
inline constexpr long kTextScanButton = 0x20000;

// Builds the colour cell (kind 4) of a view; start-up installs it. Without one (null) colour
// cells show their text.
using ColourCellMaker = DataTableComponent* (*)(DataViewComponent* owner, long flags, symbol* options);
void set_colour_cell_maker(ColourCellMaker maker);

// Where a cell's pop-up menu opens: with no ticked item at the cell (its whole screen bounds, or
// a point at its lower-left corner), else with the ticked item over the cell, xOffset further
// right.
juce::Rectangle<int> cell_menu_target(juce::Component& cell, long ticked, long headers, int xOffset, bool wholeCell);
// Runs a cell's pop-up menu at the area with the view's showingMenu set meanwhile; 0 when
// dismissed or when the view went away while it was up (the cell may have gone too).
int show_cell_menu(DataTableComponent& cell, juce::PopupMenu& menu, juce::Rectangle<int> area);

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

// An editable text, decorated by the flags with a button, an icon, a unit with its menu, a value
// menu or a number dragged with the mouse.
class LabelCustomComponent : public DataTableComponent, private juce::Label::Listener, private juce::Button::Listener {
public:
    LabelCustomComponent(DataViewComponent* owner, long flags, symbol* options);
    ~LabelCustomComponent() override;

    void setState() override;
    void notifyDrag() override;
    bool returnKeyPressed() override;
    void changeValue(juce::String text) override;
    void edit() override;
    bool isEditing() override;
    bool shouldNotPaint() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The value menu (units or values); fromClick: a mouse-down on the cell itself.
    void doMouseDown(bool fromClick);

    BoxyLabel& label() { return *text; }
    BoxyTextButton* button() { return btn.get(); }

private:
    void labelTextChanged(juce::Label*) override;
    void buttonClicked(juce::Button*) override;
    void changeValueInternal(const juce::String& value);
    bool isUnitCell() const { return (flags & (kTextUnitDraggable | kTextUnit)) != 0; }
    // min(60, 0.6 of the width): the width of the number in unit and value-menu cells.
    int numberWidth() const;
    // Sets the label's text as a button does: the cell hears it as an edit.
    void setTextFromButton(const juce::String& value);
    void chooseFile(bool allowFolder);
    void editDescription();

    std::unique_ptr<BoxyLabel> text;
    std::unique_ptr<BoxyTextButton> btn;
    int buttonWidth = 0;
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

// The font lists a font menu offers; an empty member stands for the font panel's own.
struct CellFontLists {
    std::function<t_dictionary*(long fixedOnly)> recent;
    std::function<t_dictionary*()> favourites;
    std::function<void(symbol* name)> addFavourite;
};
void set_cell_font_lists(CellFontLists lists);

// What a font menu's result asks for; none for results outside the menu that was shown.
struct FontMenuChoice {
    enum Kind { Nothing, ShowFonts, AddFavourite, Font } kind = Nothing;
    symbol* font = nullptr;
};
FontMenuChoice font_menu_choice(int result, long flags, const std::vector<symbol*>& recent,
                                const std::vector<symbol*>& favourites);

// A menu cell: shows the current choice with the menu arrows and, on a click or Return, offers the
// client's items, their indexes, the fonts or the styles of the data view's context.
class MenuCustomComponent : public DataTableComponent {
public:
    MenuCustomComponent(DataViewComponent* owner, long flags, symbol* options);

    void setState() override;
    bool returnKeyPressed() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    void popupMenu();
    // Fills a font menu: show-fonts, clear, the recent and the favourite fonts and adding the
    // current font to the favourites. Gives the ticked row (-1 when the current font is not a
    // recent one) and the number of headers above it.
    int populateFontMenu(juce::PopupMenu& menu, symbol* current, int& headers);

    int currentIndex() const { return index; }
    const std::vector<symbol*>& recentNames() const { return recent; }
    const std::vector<symbol*>& favouriteNames() const { return favourites; }

protected:
    // Runs the menu at the area (screen coordinates); 0 when dismissed.
    virtual int runMenu(juce::PopupMenu& menu, juce::Rectangle<int> area);

private:
    void popupStyleMenu(juce::PopupMenu& menu);
    // The plain or index menu's items; false when fewer than two.
    bool fillItemMenu(juce::PopupMenu& menu, std::vector<atom>& items, long& ticked);
    void sendFontChoice(const FontMenuChoice& choice, symbol* current);

    int index = 0;
    std::vector<symbol*> recent;
    std::vector<symbol*> favourites;
};

}  // namespace kiv::toolkit
