// The one colour panel object: its target proxy, the colour window's messages, and the timer
// that turns the release of the mouse after a drag in the window into "colormouseup".
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "colour/colorpanel_internal.h"
#include "kiv/class.h"
#include "kiv/registry.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

// In milliseconds. A release is noticed at the first tick after it, so "colormouseup" can trail
// the button by about this long.
constexpr int kTrackingMs = 100;

kivclass* s_class = nullptr;
t_colorpanel* s_panel = nullptr;
button_reader s_reader = nullptr;

class ColorPanelMouseTrackTimer : public juce::Timer {
public:
    explicit ColorPanelMouseTrackTimer(t_colorpanel* panel) : panel_(panel) {}
    void timerCallback() override { tracking_tick(panel_); }
    // True from tracking_start until the tick that reports the release. The timer goes on ticking
    // after that, and this flag keeps one drag from being reported again and again.
    bool armed = false;

private:
    t_colorpanel* panel_;
};

ColorPanelMouseTrackTimer* timer_of(t_colorpanel* x)
{
    return static_cast<ColorPanelMouseTrackTimer*>(x->timer);
}

bool realtime_left_button()
{
    return juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown();
}

// The colour window closed, or an object the panel hears was freed.
void close_down(t_colorpanel* x)
{
    // Both "panelclosing" and a "free" notice lead here; whichever comes second finds visible
    // already 0 and leaves.
    if (!x->visible)
        return;
    kivcolorwindow_init(nullptr);
    tracking_stop(x);
    release_target(x);
    x->visible = 0;
}

// With a target, the colour goes out as a notification that carries the colour's pointer and the
// selection is left alone. A null colour is ignored.
void colorpanel_colorchanged(t_colorpanel* x, const t_jrgba* color)
{
    if (!color)
        return;
    if (x->target) {
        object_notify(x, panel_symbols().colorchanged, const_cast<t_jrgba*>(color));
        return;
    }
    apply_to_selection(x, color);
}

void colorpanel_panelclosing(t_colorpanel* x)
{
    close_down(x);
}

t_kiv_err colorpanel_notify(t_colorpanel* x, symbol*, symbol* msg, void*, void*)
{
    if (msg == panel_symbols().free)
        close_down(x);
    return 0;
}

// Gives null while the class is unregistered or when allocation fails. The timer starts as null
// because tracking_start makes it on demand.
void* colorpanel_new()
{
    auto* x = s_class ? static_cast<t_colorpanel*>(object_alloc(s_class)) : nullptr;
    if (!x)
        return nullptr;
    x->target = nullptr;
    x->color = t_jrgba{0, 0, 0, 1};
    x->visible = 0;
    x->tracking = 0;
    x->timer = nullptr;
    return object_register(gensym("nobox"), symbol_unique(), x);
}

// The timer goes with its panel (only the set-up's panel lives for the whole run).
void colorpanel_free(t_colorpanel* x)
{
    if (x == s_panel)
        s_panel = nullptr;
    tracking_stop(x);
    // Deleting through timer_of gives the pointer its real type, so the juce::Timer destructor
    // runs.
    delete timer_of(x);
    x->timer = nullptr;
}

}  // namespace

const PanelSymbols& panel_symbols()
{
    static const PanelSymbols s{gensym("colorchanged"), gensym("paneldetaching"), gensym("panelattaching"),
                                gensym("colormouseup"), gensym("free")};
    return s;
}

button_reader set_left_button_reader(button_reader reader)
{
    button_reader previous = s_reader;
    s_reader = reader;
    return previous;
}

bool left_button_down()
{
    return s_reader ? s_reader() : realtime_left_button();
}

void tracking_start(t_colorpanel* x)
{
    if (!x->timer)
        x->timer = new ColorPanelMouseTrackTimer(x);
    timer_of(x)->armed = true;
    // On a timer that is already running this restarts the interval; it does not add a second
    // timer.
    timer_of(x)->startTimer(kTrackingMs);
    x->tracking = 1;
}

void tracking_stop(t_colorpanel* x)
{
    if (x->tracking && x->timer)
        timer_of(x)->stopTimer();
    x->tracking = 0;
}

void tracking_tick(t_colorpanel* x)
{
    ColorPanelMouseTrackTimer* t = timer_of(x);
    if (!t || !t->armed || left_button_down())
        return;
    // Disarmed before the notification, so a tick that arrives while a listener is still running
    // finds nothing to report.
    t->armed = false;
    object_notify(x, panel_symbols().colormouseup, nullptr);
}

void release_target(t_colorpanel* x)
{
    if (!x->target)
        return;
    // The notice goes out while the target is still attached, since after the detach it would not
    // hear it. The local copy keeps the detach aimed at the object that was notified, even if a
    // listener changes x->target.
    object* target = x->target;
    object_notify(x, panel_symbols().paneldetaching, nullptr);
    object_detach_byptr(target, x);
    x->target = nullptr;
}

}  // namespace kiv::controls::colour

extern "C" {

void colorpanel_initclass(void)
{
    using namespace kiv::controls::colour;
    using kiv::objects::as_method;
    // s_class is set only once registration has succeeded, so after a failure the call can be
    // repeated. The panel has its own test below, so a repeat call also makes a new panel when the
    // old one was freed.
    if (!s_class) {
        kivclass* c = class_new("colorpanel", as_method(&colorpanel_new), as_method(&colorpanel_free),
                                sizeof(t_colorpanel), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&colorpanel_colorchanged), "colorchanged", atomtype_cant, 0);
        class_addmethod(c, as_method(&colorpanel_panelclosing), "panelclosing", 0);
        class_addmethod(c, as_method(&colorpanel_notify), "notify", atomtype_cant, 0);
        if (class_register(gensym("nobox"), c) != 0) {
            class_free(c);
            return;
        }
        s_class = c;
    }
    colorproxy_initclass();
    colorselector_initclass();
    if (!s_panel)
        s_panel = static_cast<t_colorpanel*>(colorpanel_new());
    panel_symbols();
}

void colorpanel_shutdown(void)
{
    using namespace kiv::controls::colour;
    kivcolorwindow_close();
    if (s_panel)
        tracking_stop(s_panel);
}

t_colorpanel* colorpanel_get(void)
{
    return kiv::controls::colour::s_panel;
}

// A null colour ends tracking and releases the proxy if it is the current target. A colour with a
// proxy makes that proxy the target. A colour with a null proxy clears the target, so colours
// picked next go to the selection. Without a panel nothing happens.
void colorpanel_enable(t_colorproxy* proxy, const t_jrgba* color, long show)
{
    using namespace kiv::controls::colour;
    t_colorpanel* x = s_panel;
    if (!x)
        return;
    if (!color) {
        tracking_stop(x);
        if (proxy && x->target == &proxy->ob)
            release_target(x);
        return;
    }
    if (x->target != reinterpret_cast<object*>(proxy)) {
        release_target(x);
        x->target = reinterpret_cast<object*>(proxy);
        if (proxy) {
            // Attached before the notification, so the new target itself receives
            // "panelattaching".
            object_attach_byptr(proxy, x);
            object_notify(x, panel_symbols().panelattaching, nullptr);
        }
    }
    x->color = *color;
    // Without show the window just gets the colour, and visible keeps its value.
    if (!show) {
        kivcolorwindow_setcolor(&x->color);
        return;
    }
    kivcolorwindow_init(&x->ob);
    kivcolorwindow_show(&x->color, 1);
    x->visible = 1;
}

}
