// The colour cell of data views (component type 4): shows a colour, fill or dynamic colour value
// as a rounded swatch, edits it in the colour popup through a hidden colour well, takes colour
// drops and drags its colour out. It changes the edited object only through the data view's
// cell value, bracketed by begin and end cell changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jdataview.h"
#include "kiv/jgraphics_fillspec.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
class DataTableComponent;
class DataViewComponent;
}  // namespace kiv::toolkit

namespace kiv::controls::colour {

class ColorCustomComponent : public juce::Component, public juce::DragAndDropTarget {
public:
    // The cell of the row (index in the section) and the named column; option names the edited
    // attribute; the popup opens over the patcher view.
    ColorCustomComponent(t_jdataview* dv, t_jdataview_section* section, long row, symbol* column, symbol* option,
                         object* patcherview);
    ~ColorCustomComponent() override;

    // Reads the cell's value (every paint and after every dynamic colour change).
    void setState();
    // Return opens the popup; the key counts as handled.
    bool returnKeyPressed();
    void ownerClosing();
    void popUpColourSelector();

    void paint(juce::Graphics& g) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    // The payload of a drag out of the cell; empty for a fill cell.
    juce::String dragPayload() const;

    // What the proxy hears from the hidden well and the popup.
    void proxyNotify(symbol* msg, object* sender, void* data);
    void clickInScreen(bool checkFreed);

    int mode() const { return mode_; }
    bool dynamicOn() const { return dynamic_on_ != 0; }
    bool isFill() const { return is_fill_ != 0; }
    juce::Colour colour() const { return colour_; }
    juce::Colour effectiveColour() const;
    // The text written on a dynamic colour in use (empty otherwise); it is drawn bold.
    juce::String shownName() const;
    object* popup() const { return popup_; }
    object* proxy() const { return proxy_; }

private:
    void readDynamic(const atom* av);
    void writeColour(juce::Colour c, bool on, symbol* name);
    void gradientChange(const t_fillspec* fill, bool inTransaction);
    void dynamicChange(symbol* name);
    void beginChange();
    void endChange();
    void closePopup();
    void removeClickScreen();

    t_jdataview* dv_;
    t_jdataview_section* section_;
    long row_;
    symbol* column_;
    symbol* option_;
    object* patcherview_;

    juce::Colour colour_ = juce::Colours::white;
    char in_change_ = 0;
    char editing_ = 0;
    char drop_highlight_ = 0;
    char is_fill_ = 0;
    char fill_gradient_ = 0;
    int mode_ = 0;
    char dynamic_on_ = 0;
    symbol* dynamic_name_;
    symbol* human_name_ = nullptr;
    juce::Colour dynamic_colour_;
    t_fillspec fill_{};
    object* well_ = nullptr;
    object* popup_ = nullptr;
    object* proxy_ = nullptr;
    char drag_started_ = 0;
    // The data view covered by a click screen for the open popup.
    juce::Component::SafePointer<juce::Component> screened_;
};

// The colour cell as a cell of a data view's table, placed by the table: the colour cell maker
// start-up gives the toolkit. options names the edited attribute.
kiv::toolkit::DataTableComponent* make_colour_table_cell(kiv::toolkit::DataViewComponent* owner, long flags,
                                                         symbol* options);

}  // namespace kiv::controls::colour
