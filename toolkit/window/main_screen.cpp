// Moving windows onto the main display's user area, cascading.
#include "kiv/jwind_list.h"
#include "window/window_list.h"

namespace kiv::toolkit::window {

namespace {
constexpr int kDefaultTitleHeight = 75;
constexpr long kFirstOffset = 100;
}  // namespace

int title_height_for_move(juce::Component& c)
{
    auto* peer = c.getPeer();
    if (!peer)
        return kDefaultTitleHeight;
    if (peer->isMaximised())
        peer->setMaximised(false);
    if (peer->isFullScreen())
        peer->setFullScreen(false);
    if (peer->isMinimised())
        peer->setMinimised(false);
    // The frame size may be unknown or have a zero top; both fall through to the default height.
    if (const auto frame = peer->getFrameSizeIfPresent(); frame && frame->getTop() > 0)
        return frame->getTop();
    return kDefaultTitleHeight;
}

// Puts c at the offsets and advances both by title_height for the next window. From offsets 100,
// 100 with a title height of 75, the next window goes to 175, 175. A null offset means 100, and
// nothing is carried over.
void move_onto_area(juce::Component& c, juce::Rectangle<int> area, int title_height, long* xoffset, long* yoffset)
{
    const auto b = c.getScreenBounds();
    if (b.getWidth() <= 0 || b.getHeight() <= 0)
        return;
    // The title bar above b must fit too. The bottom edge is not tested, so a window that merely
    // reaches below the area stays put.
    const bool on_area = b.getX() >= area.getX() && b.getY() - title_height >= area.getY()
                         && b.getRight() <= area.getRight() && b.getY() <= area.getBottom();
    if (on_area)
        return;
    long x = xoffset ? *xoffset : kFirstOffset;
    long y = yoffset ? *yoffset : kFirstOffset;
    // Each offset wraps on its own: in an area 1000 wide, 900 is kept and 901 starts again at 100.
    if (x > area.getWidth() - 100)
        x = kFirstOffset;
    if (y > area.getHeight() - 100)
        y = kFirstOffset;
    c.setTopLeftPosition(area.getX() + static_cast<int>(x), area.getY() + static_cast<int>(y));
    if (xoffset)
        *xoffset = x + title_height;
    if (yoffset)
        *yoffset = y + title_height;
}

}  // namespace kiv::toolkit::window

void jwind_movecomponenttomainscreen(juce::Component* c, long* xoffset, long* yoffset)
{
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (!c || !main)
        return;
    const int title = kiv::toolkit::window::title_height_for_move(*c);
    kiv::toolkit::window::move_onto_area(*c, main->userArea, title, xoffset, yoffset);
}

extern "C" void jwind_moveallwindowstomaindisplay(void)
{
    // Shared by the whole loop; windows already on the area leave the offsets unchanged.
    long x = 100;
    long y = 100;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        jwind_movecomponenttomainscreen(desktop.getComponent(i), &x, &y);
}
