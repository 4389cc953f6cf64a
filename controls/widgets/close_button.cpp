/*
 * Draws a round button with a cross and passes clicks on to a box object. The listener that it
 * owns links it to the box and also supplies the box for the colours; without one, theme colours
 * are used.
 */
#include "kiv/close_button.h"

#include "kiv/jdrag.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "widgets/widget_theme.h"

namespace kiv::controls {
namespace {

juce::Colour box_colour(object* box, const char* name)
{
    t_jrgba c{0, 0, 0, 0};
    object_attr_getjrgba(box, gensym(name), &c);
    return juce_color_from_jrgba(&c);
}

}  // namespace

void CloseButtonBoxListener::buttonClicked(juce::Button*)
{
    object_method(box_, gensym("click"));
}

CloseButton::CloseButton(const juce::String& name) : juce::Button(name)
{
    // A click leaves the keyboard focus and the stacking order as they were.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
}

CloseButton::~CloseButton()
{
    if (boxListener_)
        removeListener(boxListener_.get());
}

void CloseButton::setBoxListener(std::unique_ptr<CloseButtonBoxListener> listener)
{
    // The button's listener list holds a plain pointer, so the old listener is removed before the
    // assignment below deletes it. Null leaves the button without a box.
    if (boxListener_)
        removeListener(boxListener_.get());
    boxListener_ = std::move(listener);
    if (boxListener_)
        addListener(boxListener_.get());
}

void CloseButton::paintButton(juce::Graphics& g, bool, bool)
{
    juce::Colour circle, cross;
    if (object* box = boxListener_ ? boxListener_->box() : nullptr) {
        circle = box_colour(box, "bgcolor");
        cross = box_colour(box, "color");
    } else {
        circle = widgets::theme_colour("toolbar_enabled_off");
        cross = widgets::theme_colour("toolbar_background_active");
    }
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(circle);
    g.fillEllipse(0, 0, w, h);
    // The inset comes from the width on both axes.
    const float m = 0.3f * w;
    // For a button of 13 by 13 the inset is 3.9, so the cross runs from 3.9 to 9.1.
    g.setColour(cross);
    g.drawLine(m, m, w - m, h - m, 1.0f);
    g.drawLine(w - m, m, m, h - m, 1.0f);
}

}  // namespace kiv::controls
