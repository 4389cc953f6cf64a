// The "svgcolor" box: an icon button that draws an SVG file and recolours it by state, with one
// component in each view that shows the box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "svg/remap.h"

namespace kiv::controls::interfaceboxes {

class SvgButtonComponent;

enum { kRemapGlobal, kRemapMouseOver, kRemapMouseDown, kRemapOn, kRemapOff, kRemapSets };
constexpr long kRemapPairs = 8;

struct t_remapset {
    t_jrgba sources[kRemapPairs];
    t_jrgba targets[kRemapPairs];
    long count;
};

struct t_svgcolor {
    t_jbox b;
    std::map<object*, SvgButtonComponent*>* views;
    symbol* filename;
    symbol* dataname;
    symbol* dragrole;
    t_atom_long dataindex;
    t_atom_long value;
    char togglemode, draggable, freesize, pulsate, visible, drawcontentarea;
    t_remapset remaps[kRemapSets];
    t_dictionary* dictionary;
    t_atom_long bordersize;
    double remapstorage[4];
};

class SvgButtonComponent : public juce::Component, public juce::Timer, public juce::TooltipClient {
public:
    SvgButtonComponent(object* box, object* view, symbol* filename);
    ~SvgButtonComponent() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;
    juce::String getTooltip() override;

    void reload();
    void setFilename(symbol* name);
    void getAndApplyRemaps();
    juce::var getDragSourceDescription();
    // The area the icon was last drawn into.
    juce::Rectangle<float> lastTarget;

    bool toggleMode = false;
    int value = 0;
    bool keepSquare = true;
    float opacity = 1.0f;
    bool drawContentArea = false;
    float opacityStep = 0.05f;
    // The box forgets its components when it is freed first.
    void forgetBox() { box_ = nullptr; }
    juce::Drawable* drawing() const { return drawing_.get(); }

private:
    bool fetchSet(int set, t_remapset& out);
    object* box_;
    object* view_;
    symbol* filename_;
    std::shared_ptr<juce::Drawable> drawing_;
    std::unique_ptr<graphics::DrawableRemapper> remapper_;
};

}  // namespace kiv::controls::interfaceboxes
