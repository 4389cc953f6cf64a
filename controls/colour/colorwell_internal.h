// The colour well's record and its view component.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jcolorpanel.h"
#include "kiv/jcolorwell.h"
#include "kiv/jgraphics_fillspec.h"
#include "kiv/jrgba.h"
#include "kiv/symbol.h"

namespace kiv::controls::colour {

class ColorWellComponent;

struct t_colorwell {
    t_jbox b;
    ColorWellComponent* component; // the last view's component (the box deletes it)
    object* view;                  // the view the box is attached to while visible
    symbol* colorattrname;
    t_atom_long popupoffset;
    symbol* preview;
    t_jrgba bgcolor;
    t_jrgba pickercolor;
    t_fillspec fill;
    symbol* dragrole;
    char draggable;
    char isfillattr;
    symbol* captiontext;
    object* caption; // owned
    object* captionview;
    object* popup;
    symbol* stylemapname;
    double popupclosetime;
    t_rect popuprect; // the box's rectangle in the view when the popup was last placed
    char enable;
    char dynamiccolor_enable;
    symbol* dynamiccolor;
    char dynamiccolor_on;
    char dynamiccolor_fillgradient;
    t_colorproxy* proxy; // owned
};

// The toolkit's clock, in milliseconds.
double colorwell_now();

// Recoloured copy of an icon: opaque black becomes the fill the dictionary describes (over the
// bounds of the shape it paints), opaque white the colour. Null without a source.
std::unique_ptr<juce::Drawable> colorwell_remap(const juce::Drawable* source, t_dictionary* black, juce::Colour white);
// The fill dictionary that opaque black of the icon becomes for a colour; with a translucent
// colour a hard split of the colour over black and over white. The caller frees it.
t_dictionary* colorwell_blackfill(const t_jrgba& colour, const t_fillspec& fill, bool isfill);

class ColorWellComponent : public juce::Component {
public:
    explicit ColorWellComponent(t_colorwell* owner);
    ~ColorWellComponent() override;

    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The box's drag as payload text, or empty when it is not draggable.
    juce::String dragDescription() const;
    // The image of a drag: the well painted on a grey square at 90% alpha.
    juce::Image dragImage();
    // Hides the caption and, unless the popup closed less than 500 ms ago, toggles it.
    void showColorPopup();

    void setPopupShowing(bool showing, bool repaintNow = true);
    bool popupShowing() const { return popup_showing_; }
    void setFill(const t_fillspec& fill);
    // The box is going: the component, which its view may keep a while, draws and sends nothing more.
    void forgetOwner() { owner_ = nullptr; }

private:
    void loadPreview();

    t_colorwell* owner_;
    bool popup_showing_ = false;
    int mouse_down_x_ = 0;
    std::shared_ptr<juce::Drawable> preview_;
    juce::Colour background_;
    t_fillspec fill_{};
};

}  // namespace kiv::controls::colour
