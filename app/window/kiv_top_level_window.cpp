/*
 * Puts an owner object's component into a desktop window and keeps that window in step with the
 * owner's title, dirty state, file path and background colour. The native window's style is fixed
 * when it is made, so a change of floating, border, menu bar or opacity goes through
 * recreateDesktopWindow, which takes the window off the desktop and adds it again with the state
 * it had. New windows without a saved position are cascaded through a small table of slots shared
 * by all windows. Moves and activation changes are reported back to the owner, the window object
 * and the application object.
 */
#include "window/kiv_top_level_window.h"
#include <atomic>

#include <X11/Xlib.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jwind_list.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/x11_window.h"
#include "menus/sysmenu.h"
#include "objects/app_interfaces.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

constexpr int kSlots = 6;
constexpr int kNoSlot = 127;
// Window coordinates from files are taken within this far of the origin before they are fitted.
constexpr double kFarCoordinate = 1e6;

// Number of windows holding each cascade slot; a window holds at most one and gives it back
// through releaseSlot.
std::array<std::int8_t, kSlots> s_slots{};

// The menu bar shown unless "hidemenubar" took it away.
void follow_menu_wish(KivTopLevelWindow& w)
{
    w.showMenuBar(w.menuBarWanted());
}
bool s_inside_titleset = false;

symbol* sym(const char* s)
{
    return gensym(s);
}

object* application()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

int round_coordinate(double v)
{
    // The small addition lifts values a hair under one half, so 10.49999999 gives 11; it also
    // makes an exact -10.5 give -10, where lround alone would give -11.
    return static_cast<int>(std::lround(v + 1.5e-8));
}

juce::Rectangle<int> user_area_of_main_display()
{
    if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return main->userArea;
    // Without a primary display the area is empty at 0, 0, and the cascade starts from there.
    return {};
}

// The lowest-numbered slot with the smallest count.
int choose_slot()
{
    int best = 0;
    // The strict comparison keeps the lower slot on a tie: counts 1, 1, 0, 0, 0, 0 give slot 2.
    for (int i = 1; i < kSlots; ++i)
        if (s_slots[static_cast<size_t>(i)] < s_slots[static_cast<size_t>(best)])
            best = i;
    return best;
}

juce::Component* component_of(object* owner, const char* message)
{
    // The owner's method writes its answer through this pointer; it stays null when there is no
    // owner.
    void* out = nullptr;
    if (owner)
        object_method(owner, sym(message), &out);
    return static_cast<juce::Component*>(out);
}

// A connection of our own for writing properties on the window.
Display* x11()
{
    // Opened once on first use and kept; null without DISPLAY or when the connection fails, so
    // callers test it.
    static Display* const display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    return display;
}

::Window native_window(const juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer ? static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())) : 0;
}

}  // namespace

bool KivTopLevelWindow::insideTitleSet()
{
    return s_inside_titleset;
}

KivTopLevelWindow::KivTopLevelWindow(t_jwind* wind, object* owner)
    : toolkit::TopLevelWindow(wind, owner, {}), constrainer_(owner)
{
    // Read before the native title bar is switched on, since JUCE reports 0 for a native one;
    // recreateDesktopWindow restores this height.
    titleBarHeight_ = DocumentWindow::getTitleBarHeight();
    setWantsKeyboardFocus(false);
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(false);
    setResizable(true, false);
    setConstrainer(&constrainer_);
    constrainer_.setSizeLimits(50, 50, 32768, 32768);

    double r[4] = {0.0, 0.0, 0.0, 0.0};
    if (owner)
        object_attr_getdouble_array(owner, sym("windowrect"), 4, r);
    int slot = kNoSlot;
    // A position of exactly 0, 0 counts as not placed. With the work area at 0, 0 and slot 2, the
    // window's content goes to 75, 97; the width and height are kept.
    if (r[0] == 0.0 && r[1] == 0.0) {
        slot = choose_slot();
        const auto origin = user_area_of_main_display().getPosition();
        r[0] = origin.x + 25 + 25 * slot;
        r[1] = origin.y + 47 + 25 * slot;
    }
    // The patcher keeps its own rectangle; the window fits the screens.
    for (double& v : r)
        v = std::isfinite(v) ? juce::jlimit(-kFarCoordinate, kFarCoordinate, v) : 0.0;
    // Must come before the bounds are computed, because the menu bar's height is part of them.
    follow_menu_wish(*this);
    setBounds(fitToScreens(getBoundsForContentComponentBounds(
        {round_coordinate(r[0]), round_coordinate(r[1]), round_coordinate(r[2]), round_coordinate(r[3])})));
    // Counted only after setBounds, because that call can run moved(), which releases whatever
    // slot the window holds.
    if (slot != kNoSlot) {
        ++s_slots[static_cast<size_t>(slot)];
        slot_ = slot;
    }

    addToDesktop(getDesktopWindowStyleFlags());
    // Needs the native window that addToDesktop has just made.
    applyNativeKind();
    updateTitle();
    updateDirty();
    applyBackgroundRule();
}

KivTopLevelWindow::~KivTopLevelWindow()
{
    // Stops a queued handleAsyncUpdate from running on a window that is being taken apart.
    cancelPendingUpdate();
    setVisible(false);
    jwind_checkactive(windowObject());
    clearContentComponent();
    releaseSlot();
    removeFromDesktop();
}

void KivTopLevelWindow::releaseSlot()
{
    // The marker makes repeated calls harmless: a window that was moved, hidden and then deleted
    // lowers its count once.
    if (slot_ != kNoSlot)
        --s_slots[static_cast<size_t>(slot_)];
    slot_ = kNoSlot;
}

juce::Rectangle<int> KivTopLevelWindow::getBoundsForContentComponentBounds(juce::Rectangle<int> c)
{
    // With a border of 4, bars of 50 in total and content at 100, 100 sized 400 by 300, the window
    // is at 96, 46 and sized 408 by 358.
    const auto border = getBorderThickness();
    auto* bar = getMenuBarComponent();
    const int bars = getTitleBarHeight() + (bar ? bar->getHeight() : 0);
    return {c.getX() - border.getLeft(), c.getY() - (bars + border.getTop()),
            c.getWidth() + border.getLeftAndRight(), std::max(0, c.getHeight() + bars) + border.getTopAndBottom()};
}

void KivTopLevelWindow::setName(const juce::String& name)
{
    // Lets code reached from the base class's setName learn through insideTitleSet that the title
    // is being set from here.
    s_inside_titleset = true;
    toolkit::TopLevelWindow::setName(name);
    s_inside_titleset = false;
}

void KivTopLevelWindow::updateTitle()
{
    symbol* title = owner() ? object_attr_getsym(owner(), sym("title")) : nullptr;
    setName(title ? kiv::utf8_string(title->name) : juce::String());
    setProxyIcon();
}

void KivTopLevelWindow::updateDirty()
{
    // A window without an owner counts as unmodified.
    const bool dirty = owner() && object_attr_getchar(owner(), sym("dirty")) != 0;
    if (dirty == dirty_)
        return;
    dirty_ = dirty;
    passDocumentState();
}

void KivTopLevelWindow::passDocumentState()
{
    // Both properties are written together because they belong to the native window and are lost
    // with it; recreateDesktopWindow calls this again for the new one.
    const ::Window w = native_window(*this);
    if (Display* d = x11(); d && w) {
        kiv_x11_set_text_property(d, w, "_KIV_REPRESENTED_FILE", represented_.empty() ? nullptr : represented_.c_str());
        kiv_x11_set_cardinal_property(d, w, "_KIV_DOCUMENT_EDITED", dirty_ ? 1 : 0);
    }
}

void KivTopLevelWindow::setProxyIcon()
{
    object* o = owner();
    symbol* filepath = o ? object_attr_getsym(o, sym("filepath")) : nullptr;
    if (!filepath || !filepath->name[0] || object_attr_getlong(o, sym("titleoverride")) != 0)
        return;
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = {};
    if (path_frompathname(filepath->name, &folder, name) != 0 || !name[0])
        return;
    // A native path is the file's own: conforming it would read ':' and '\\' in its names as
    // separators and name another file.
    if (filepath->name[0] == '/') {
        represented_ = filepath->name;
        passDocumentState();
        return;
    }
    char native[MAX_PATH_CHARS] = {};
    if (path_nameconform(filepath->name, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return;
    represented_ = native;
    passDocumentState();
}

juce::Colour KivTopLevelWindow::getOwnerBackgroundColor() const
{
    object* o = jwind_getowner(windowObject());
    double rgba[4] = {1.0, 1.0, 1.0, 1.0};
    juce::Colour c = juce::Colours::white;
    if (o && object_attr_getdouble_array(o, sym("bgcolor"), 4, rgba) == 4)
        c = juce::Colour::fromFloatRGBA(static_cast<float>(rgba[0]), static_cast<float>(rgba[1]),
                                        static_cast<float>(rgba[2]), static_cast<float>(rgba[3]));
    // Transparency is kept without a title bar or in full screen. The last case covers
    // recreateDesktopWindow, which asks while the window is off the desktop and has no peer to
    // report full screen.
    if (plainBorder_ || peerFullScreen() || (!isOnDesktop() && reallyFullScreen_))
        return c;
    if (o && object_attr_getchar(o, sym("enabletransparentbgwithtitlebar")))
        return c;
    // Under an ordinary title bar the alpha is dropped, so a half-transparent grey becomes the
    // same grey, solid.
    return c.withAlpha(1.0f);
}

void KivTopLevelWindow::applyBackgroundRule()
{
    const juce::Colour c = getOwnerBackgroundColor();
    // A new colour of the same opacity needs only a repaint; going between solid and transparent
    // needs a new native window, whose style flags depend on isOpaque.
    if (c.isOpaque() == isOpaque())
        setBackgroundColour(c);
    else
        recreateDesktopWindow();
}

void KivTopLevelWindow::updateBackgroundColor()
{
    applyBackgroundRule();
}

void KivTopLevelWindow::handleAsyncUpdate()
{
    applyBackgroundRule();
}

void KivTopLevelWindow::makeVisible()
{
    if (!owner())
        return;
    if (auto* content = component_of(owner(), "getcomponent")) {
        // The content takes the window's size first, and the false below keeps the window from
        // resizing to fit the content.
        content->setSize(getWidth(), getHeight());
        setContentNonOwned(content, false);
    }
    setVisible(true);
    toFront(true);
    setBroughtToFrontOnMouseClick(true);
}

void KivTopLevelWindow::makeInvisible()
{
    // Hidden before the check, as in the destructor, so the check sees a window that is no longer
    // showing. The content is not owned and outlives its removal.
    setVisible(false);
    jwind_checkactive(windowObject());
    clearContentComponent();
    releaseSlot();
}

void KivTopLevelWindow::updateComponent()
{
    setContentNonOwned(component_of(owner(), "getcomponent"), false);
}

bool KivTopLevelWindow::peerFullScreen() const
{
    auto* peer = getPeer();
    return peer && (peer->isFullScreen() || juce::Desktop::getInstance().getKioskModeComponent() == this);
}

bool KivTopLevelWindow::isFullScreen() const
{
    return peerFullScreen();
}

void KivTopLevelWindow::setReallyFullScreen(bool full)
{
    // Remembered apart from the peer's state, so that recreateDesktopWindow can enter full screen
    // again.
    reallyFullScreen_ = full;
    setFullScreen(full);
}

void KivTopLevelWindow::setTopmost(bool topmost)
{
    setAlwaysOnTop(topmost);
}

void KivTopLevelWindow::setRecreateDisabled(bool disabled)
{
    recreateDisabled_ = disabled;
    // However many recreations were asked for while disabled, one is done now.
    if (!disabled && recreatePending_) {
        recreatePending_ = false;
        recreateDesktopWindow();
    }
}

void KivTopLevelWindow::setFloating(bool floating)
{
    if (floating == floating_)
        return;
    floating_ = floating;
    recreateDesktopWindow();
}

void KivTopLevelWindow::setPlainBorder(bool plain)
{
    if (plain == plainBorder_)
        return;
    // Set before recreating, which reads it for the colour, the style flags and the title bar.
    plainBorder_ = plain;
    recreateDesktopWindow();
}

namespace {
// "hidemenubar" hides every window's menu bar until "showmenubar".
std::atomic<bool> s_menubars_hidden{false};
}  // namespace

void KivTopLevelWindow::setMenuBarsHidden(bool hidden)
{
    if (s_menubars_hidden.exchange(hidden) == hidden)
        return;
    auto& desktop = juce::Desktop::getInstance();
    // Runs backwards because recreating a window takes it out of the desktop's list and adds it at
    // the end, leaving the lower indices unchanged.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* w = dynamic_cast<KivTopLevelWindow*>(desktop.getComponent(i)))
            // Every window, floating ones and those wanting no menu too, follows the wish.
            if (w->menuBarWanted() != (w->getMenuBarComponent() != nullptr))
                w->recreateDesktopWindow();
}

bool KivTopLevelWindow::menuBarWanted() const
{
    return !s_menubars_hidden.load();
}

// A window wanting no menu keeps its bar (every window carries the program's menus here), so
// only "hidemenubar" changes what it shows.
void KivTopLevelWindow::updateUserWantsMenu()
{
    if (menuBarWanted() != (getMenuBarComponent() != nullptr))
        recreateDesktopWindow();
}

int KivTopLevelWindow::getDesktopWindowStyleFlags() const
{
    int flags = toolkit::TopLevelWindow::getDesktopWindowStyleFlags();
    if (isOpaque())
        flags |= juce::ComponentPeer::windowHasDropShadow;
    if (floating_)
        flags |= floatingStyle;
    if (plainBorder_)
        flags |= plainBorderStyle;
    if (headsUp)
        flags |= headsUpStyle;
    return flags;
}

void KivTopLevelWindow::applyNativeKind()
{
    const ::Window w = native_window(*this);
    Display* d = x11();
    // A window that stops floating needs no undoing here, since setFloating gives it a fresh
    // native window.
    if (d && w && (floating_ || headsUp))
        kiv_x11_set_utility_window(d, w, floating_ ? 1 : 0);
}

void KivTopLevelWindow::recreateDesktopWindow()
{
    if (!isOnDesktop())
        return;
    if (recreateDisabled_) {
        recreatePending_ = true;
        return;
    }
    ++recreations_;
    // Everything the old peer knows is read here, before removeFromDesktop destroys it.
    const bool wasVisible = isVisible();
    auto* peer = getPeer();
    void* above = peer ? peer->getNativeHandleToStayAbove() : nullptr;
    const bool inhibited = peer && peer->getInhibitOsBoundsConstraints();

    if (owner())
        object_method(owner(), sym("recreate_invis"));
    setVisible(false);
    // Leaves reallyFullScreen_ alone, so the wish survives and is applied again below.
    if (peerFullScreen())
        setFullScreen(false);
    removeFromDesktop();

    // Has to precede getDesktopWindowStyleFlags, because the colour decides isOpaque and with it
    // the drop shadow flag.
    setBackgroundColour(getOwnerBackgroundColor());
    if (plainBorder_) {
        setTitleBarHeight(0);
        setUsingNativeTitleBar(false);
        setTitleBarButtonsRequired(0, false);
    } else {
        setUsingNativeTitleBar(true);
        setTitleBarHeight(titleBarHeight_);
        int buttons = 0;
        if (hasCloseButton)
            buttons |= closeButton;
        if (hasZoomButton && isResizable())
            buttons |= maximiseButton;
        if (hasMinimiseButton)
            buttons |= minimiseButton;
        setTitleBarButtonsRequired(buttons, false);
    }

    follow_menu_wish(*this);
    addToDesktop(getDesktopWindowStyleFlags());
    applyNativeKind();
    if (wasVisible)
        toFront(false);
    if (!plainBorder_ && !floating_ && !peerFullScreen() && !kivcore_single_check())
        setProxyIcon();
    // setProxyIcon may be skipped or return early, so the new native window gets its file and
    // dirty state here in any case.
    passDocumentState();
    if (reallyFullScreen_)
        setFullScreen(true);
    if (auto* made = getPeer()) {
        made->setNativeWindowToStayAbove(above);
        if (inhibited)
            made->setInhibitOsBoundsConstraints(true);
    }
    // Shown again only once the new peer is fully set up; the owner hears "recreate_vis" last,
    // pairing the earlier "recreate_invis".
    setVisible(wasVisible);
    if (owner())
        object_method(owner(), sym("recreate_vis"));
}

void KivTopLevelWindow::moved()
{
    toolkit::TopLevelWindow::moved();
    // Once moved, the window no longer covers its cascade place, so the slot is free for another.
    releaseSlot();
    if (const bool full = peerFullScreen(); full != lastFullScreen_)
        fullScreenChanged(full);
}

void KivTopLevelWindow::fullScreenChanged(bool on)
{
    // Stored before anyone is told, so a move caused by the notification does not report the same
    // change twice.
    lastFullScreen_ = on;
    if (owner())
        object_notify(owner(), sym(on ? "fullscreen_entered" : "fullscreen_exited"), nullptr);
    object_attr_touch(windowObject(), sym("fullscreen"));
}

void KivTopLevelWindow::broughtToFront()
{
    toolkit::TopLevelWindow::broughtToFront();
    object* app = application();
    // Handles a raise that the application object has not yet recorded as an activation.
    if (app && object_attr_getobj(app, sym("activewindow")) != windowObject())
        activeWindowStatusChanged();
}

void KivTopLevelWindow::activeWindowStatusChanged()
{
    toolkit::TopLevelWindow::activeWindowStatusChanged();
    // The command target may close the window when told.
    const juce::Component::SafePointer<juce::Component> alive(this);
    t_jwind* wind = windowObject();
    auto* target = static_cast<object*>(object_attr_getobj(wind, sym("commandtarget")));
    if (isActiveWindow()) {
        object_attr_setchar(wind, sym("active"), 1);
        object* app = application();
        if (app)
            object_attr_setobj(app, sym("activewindow"), wind);
        if (target)
            object_method(target, sym("activate"), reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)));
        // From here on members are read, so a window closed by its target must stop now.
        if (!alive)
            return;
        // Floating windows become the active window but leave the last ordinary one on record.
        if (app && !floating_)
            object_attr_setobj(app, sym("activenonfloatingwindow"), wind);
        sysmenu_update();
    } else {
        object_attr_setchar(wind, sym("active"), 0);
        if (target)
            object_method(target, sym("activate"), nullptr);
    }
    if (alive)
        repaint();
}

juce::Rectangle<int> KivTopLevelWindow::fitToScreens(juce::Rectangle<int> bounds) const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(bounds);
    if (!display)
        return bounds;
    // The native frame lies around the bounds: the whole of it fits the work area.
    const auto* peer = getPeer();
    const auto frame = peer ? native_frame_size(*peer) : juce::BorderSize<int>();
    // With a 1920 by 1080 area, a frame of 30 on top and 2 elsewhere, a 400 wide window at x 1800
    // has an outer width of 404, is pushed to 1516, and ends at 1518.
    const auto fitted = frame.addedTo(bounds).constrainedWithin(display->userArea);
    return frame.subtractedFrom(fitted);
}

void KivTopLevelWindow::moveIfOffDisplay()
{
    auto* peer = getPeer();
    if (!peer)
        return;
    const auto frame = native_frame_size(*peer);
    // Only the title strip above the content counts, as that is what the user can drag; without
    // one the whole window does.
    const int stripHeight = frame.getTop() > 0 ? frame.getTop() : getHeight();
    const juce::Rectangle<int> strip(getX() - frame.getLeft(), getY() - frame.getTop(),
                                     getWidth() + frame.getLeftAndRight(), stripHeight);
    juce::Rectangle<int> onDisplays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays) {
        const auto piece = strip.getIntersection(display.userArea);
        if (!piece.isEmpty())
            onDisplays = onDisplays.isEmpty() ? piece : onDisplays.getUnion(piece);
    }
    // At least 50 pixels each way must show, or the whole strip where it is smaller: a 30 pixel
    // title strip with 20 showing sends the window to the main display.
    if (onDisplays.getHeight() < std::min(strip.getHeight(), 50) ||
        onDisplays.getWidth() < std::min(strip.getWidth(), 50))
        setTopLeftPosition(user_area_of_main_display().getPosition() + juce::Point<int>(100, 100));
}

juce::BorderSize<int> native_frame_size(const juce::ComponentPeer& peer)
{
    const auto frame = peer.getFrameSizeIfPresent();
    return frame ? *frame : juce::BorderSize<int>();
}

void install_window_factory()
{
    const char* display = std::getenv("DISPLAY");
    // Without a display no factory is installed, so no window of this class is made through it.
    if (!display || !*display)
        return;
    toolkit::set_top_level_window_factory(
        [](t_jwind* wind, object* owner) -> std::unique_ptr<toolkit::TopLevelWindow> {
            return std::make_unique<KivTopLevelWindow>(wind, owner);
        });
}

}  // namespace kiv::app
