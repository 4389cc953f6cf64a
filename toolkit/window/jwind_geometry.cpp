// Rectangles of the window's content, full screen, and the base of the top-level window.
#include <cmath>

#include "menus/menu_bar.h"
#include "window/jwind_internal.h"
#include "window/window_order.h"

using kiv::toolkit::TopLevelWindow;

namespace kiv::toolkit {

// The last base argument keeps JUCE from putting the window on the desktop during construction.
// The menu bar and its keys are attached only if they are installed by then.
TopLevelWindow::TopLevelWindow(t_jwind* wind, object*, const juce::String& name)
    : juce::DocumentWindow(name, juce::Colours::white, juce::DocumentWindow::allButtons, false), wind_(wind)
{
    if (auto* bar = installed_menu_bar())
        setMenuBar(bar);
    if (auto* keys = installed_menu_keys())
        addKeyListener(keys);
}

TopLevelWindow::~TopLevelWindow() = default;

void TopLevelWindow::showMenuBar(bool shown)
{
    if (!shown)
        setMenuBar(nullptr);
    else if (!getMenuBarComponent())
        setMenuBar(installed_menu_bar());
}

void TopLevelWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();
    window::note_brought_to_front(this);
}

bool TopLevelWindow::externalEditorEnabled()
{
    return window::has_text(window::owner_symbol(owner(), "filepath"));
}

void TopLevelWindow::closeButtonPressed()
{
    jwind_close(wind_);
}

}  // namespace kiv::toolkit

namespace kiv::toolkit::window {

int style_flags(t_jwind* x)
{
    return x && x->component ? x->component->getDesktopWindowStyleFlags() : 0;
}

int round_coordinate(double v)
{
    // lround takes halves away from zero. The small addition lifts values that fall just short of
    // a half, so 10.49999999 gives 11, and it turns -2.5 into -2 instead of -3.
    return static_cast<int>(std::lround(v + 1.5e-8));
}

juce::Component* content_of(TopLevelWindow& w)
{
    juce::Component* content = w.getContentComponent();
    return content ? content : &w;
}

juce::Rectangle<int> content_screen_rect(TopLevelWindow& w)
{
    juce::Component* content = content_of(w);
    juce::Point<int> position = content->getPosition();
    // A position is relative to the parent, so a direct child needs the window's own added:
    // content at (4, 26) in a window at (100, 80) gives (104, 106). When content_of fell back to
    // the window itself, the position is already the one wanted.
    if (content->getParentComponent() == &w)
        position += w.getPosition();
    return {position.x, position.y, content->getWidth(), content->getHeight()};
}

void set_content_screen_rect(TopLevelWindow& w, double x, double y, double width, double height)
{
    const juce::Rectangle<int> content(round_coordinate(x), round_coordinate(y), round_coordinate(width),
                                       round_coordinate(height));
    // fitToScreens works on the whole window with its frame, so the content can end up elsewhere
    // than asked.
    w.setBounds(w.fitToScreens(w.getBoundsForContentComponentBounds(content)));
}

// Rebuilds are suspended while the flags change; at most one follows.
void prepare_fullscreen(t_jwind* x)
{
    TopLevelWindow& w = *x->component;
    // Read once before any change, so each test sees the style the window had on entry. What is
    // changed here leaves a mark in x, and restore_after_fullscreen undoes just the marked parts.
    // x->component must be set.
    const int style = w.getDesktopWindowStyleFlags();
    w.setRecreateDisabled(true);
    if (style & TopLevelWindow::floatingStyle) {
        x->wasfloating = 1;
        w.setFloating(false);
    }
    if (!(style & juce::ComponentPeer::windowHasTitleBar)) {
        x->hadnotitlebar = 1;
        w.setPlainBorder(false);
    }
    if (!(style & juce::ComponentPeer::windowIsResizable)) {
        x->wasnotresizable = 1;
        w.setResizable(true, false);
    }
    w.setRecreateDisabled(false);
}

void restore_after_fullscreen(t_jwind* x)
{
    TopLevelWindow& w = *x->component;
    w.setRecreateDisabled(true);
    // Each mark is cleared as it is used, so a second call without a new prepare_fullscreen
    // changes nothing.
    if (x->wasfloating) {
        x->wasfloating = 0;
        w.setFloating(true);
    }
    if (x->hadnotitlebar) {
        x->hadnotitlebar = 0;
        w.setPlainBorder(true);
    }
    if (x->wasnotresizable) {
        x->wasnotresizable = 0;
        w.setResizable(false, false);
    }
    w.setRecreateDisabled(false);
}

}  // namespace kiv::toolkit::window
