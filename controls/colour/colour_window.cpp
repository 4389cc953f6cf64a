// The program's floating colour window: a colour selector with swatches whose changes go to
// one receiver as "colorchanged", and whose close button sends "panelclosing". Colours set from
// the program are not echoed back.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jcolorpanel.h"
#include "kiv/jcolourselector.h"
#include "kiv/jrgba_juce.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

namespace kiv::controls::colour {
namespace {

using kiv::controls::ColourSelectorWithSwatches;
using kiv::controls::JColourSelector;
using kiv::graphics::from_juce_colour;
using kiv::graphics::to_juce_colour;

constexpr int kSelectorFlags = JColourSelector::showAlpha | JColourSelector::showDisplay |
                               JColourSelector::showSliders | JColourSelector::showColourSpace |
                               JColourSelector::showButtons;

// Passes colours between the selector and one receiver. The flag passing_on_ covers both
// directions: a change reported while setColour runs is not sent out, and a setColour made by the
// receiver while it handles "colorchanged" is ignored, so the two can't call each other endlessly.
class ColourWindow : public juce::DocumentWindow, private juce::ChangeListener {
public:
    ColourWindow()
        : juce::DocumentWindow(kiv::utf8_string(str_tr("Colors")), juce::Colours::lightgrey,
                               juce::DocumentWindow::closeButton),
          selector_(kSelectorFlags, 4, 7)
    {
        selector_.setEmbedded(true);
        selector_.addChangeListener(this);
        // The selector is a member, so the window must not own or delete it.
        setContentNonOwned(&selector_, true);
        setResizable(false, false);
        setAlwaysOnTop(true);
    }
    ~ColourWindow() override { selector_.removeChangeListener(this); }

    // Nothing while a change of the window is being passed on.
    void setColour(const t_jrgba& c, bool alpha)
    {
        if (passing_on_)
            return;
        passing_on_ = true;
        // Without alpha the colour is made opaque: red at 0.3 becomes red at 1.0.
        selector_.setCurrentColour(to_juce_colour(alpha ? c : t_jrgba{c.red, c.green, c.blue, 1.0}));
        passing_on_ = false;
    }

    // The receiver is told first, then the window is only hidden. It keeps its place and colour
    // for the next kivcolorwindow_show.
    void closeButtonPressed() override
    {
        if (receiver)
            object_method(receiver, gensym("panelclosing"));
        setVisible(false);
    }

    object* receiver = nullptr;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        if (passing_on_ || !receiver)
            return;
        passing_on_ = true;
        t_jrgba c = from_juce_colour(selector_.getCurrentColour());
        // Hands over the address of a local colour, which is valid only during this call.
        object_method(receiver, gensym("colorchanged"), &c);
        passing_on_ = false;
    }

    ColourSelectorWithSwatches selector_;
    bool passing_on_ = false;
};

std::unique_ptr<ColourWindow> s_window;
// Held apart from the window because kivcolorwindow_init may run before the first show creates
// one.
object* s_receiver = nullptr;
bool s_initialised = false;

}  // namespace
}  // namespace kiv::controls::colour

extern "C" {

void kivcolorwindow_init(object* receiver)
{
    using namespace kiv::controls::colour;
    s_initialised = true;
    s_receiver = receiver;
    if (s_window)
        s_window->receiver = receiver;
}

void kivcolorwindow_show(const t_jrgba* color, long showsalpha)
{
    using namespace kiv::controls::colour;
    if (!s_window) {
        s_window = std::make_unique<ColourWindow>();
        // Placed only when created, so a window the user has moved reappears where it was left.
        if (const juce::Displays::Display* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            s_window->setCentrePosition(d->userArea.getCentre());
    }
    // Set before the colour, so that a new window already has its receiver. A null colour leaves
    // the selector as it is.
    s_window->receiver = s_receiver;
    if (color)
        s_window->setColour(*color, showsalpha != 0);
    s_window->setVisible(true);
    s_window->toFront(true);
}

// Never creates the window: without an earlier init and show the colour is dropped. Alpha is
// always kept here.
void kivcolorwindow_setcolor(const t_jrgba* color)
{
    using namespace kiv::controls::colour;
    if (!s_initialised || !s_window || !color)
        return;
    s_window->setColour(*color, true);
}

long kivcolorwindow_isvisible(void)
{
    using namespace kiv::controls::colour;
    return s_window && s_window->isVisible() ? 1 : 0;
}

void kivcolorwindow_close(void)
{
    using namespace kiv::controls::colour;
    // Goes through the close button's path so the receiver still gets "panelclosing", and must
    // come before the window and receiver are dropped. A window that is already hidden sends
    // nothing.
    if (s_window && s_window->isVisible())
        s_window->closeButtonPressed();
    s_window.reset();
    s_receiver = nullptr;
}

}
