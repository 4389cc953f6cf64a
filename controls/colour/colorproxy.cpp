// A colour proxy: the panel's client on behalf of one colour well, turning the panel's
// notifications into callback kinds 1 (begin), 2 (change), 3 (end) and 4 (stop).
#include "classes/method_call.h"
#include "colour/colorpanel_internal.h"
#include "kiv/class.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

kivclass* s_class = nullptr;

void call(t_colorproxy* x, long kind, const t_jrgba* color)
{
    if (x->callback)
        x->callback(x->client, kind, color);
}

// Turns panel messages into a gesture: the first colour after attaching opens it, later colours
// are changes, and mouse up or detaching closes it.
t_kiv_err colorproxy_notify(t_colorproxy* x, symbol*, symbol* msg, void*, void* data)
{
    const PanelSymbols& s = panel_symbols();
    if (msg == s.panelattaching) {
        x->state = COLORPROXY_READY;
    } else if (msg == s.colorchanged && data) {
        // The state's own number is passed on as the kind, so the state values must stay in step
        // with the callback kinds.
        long kind = static_cast<long>(x->state);
        // The last gesture has ended, so this colour begins a new one.
        if (x->state > COLORPROXY_CHANGING) {
            x->state = COLORPROXY_READY;
            kind = COLORPROXY_BEGIN;
        }
        call(x, kind, static_cast<const t_jrgba*>(data));
        // Tracking starts only with a gesture's first colour, after the client has heard of it.
        // From then on the state is changing.
        if (x->state == COLORPROXY_READY) {
            if (t_colorpanel* panel = colorpanel_get())
                tracking_start(panel);
            x->state = COLORPROXY_CHANGING;
        }
    } else if (msg == s.paneldetaching) {
        // A gesture still open when the panel detaches is ended first, so the client gets its end
        // before the stop.
        if (x->state == COLORPROXY_CHANGING) {
            call(x, COLORPROXY_END, nullptr);
            x->state = COLORPROXY_ENDED;
        }
        call(x, COLORPROXY_STOP, nullptr);
    } else if (msg == s.colormouseup) {
        if (x->state <= COLORPROXY_CHANGING) {
            call(x, COLORPROXY_END, nullptr);
            x->state = COLORPROXY_ENDED;
        }
    }
    return 0;
}

void* colorproxy_construct(t_colorproxy_callback callback, object* client)
{
    auto* x = s_class ? static_cast<t_colorproxy*>(object_alloc(s_class)) : nullptr;
    if (!x)
        return nullptr;
    x->callback = callback;
    x->client = client;
    x->state = COLORPROXY_READY;
    return x;
}

// Without a panel there is nothing to undo. The target is released only if it is this proxy, so
// that another client keeps the panel.
void colorproxy_free(t_colorproxy* x)
{
    t_colorpanel* panel = colorpanel_get();
    if (!panel)
        return;
    tracking_stop(panel);
    if (panel->target == &x->ob)
        release_target(panel);
}

}  // namespace

void colorproxy_initclass()
{
    if (s_class)
        return;
    kivclass* c = class_new("colorproxy", as_method(&colorproxy_construct), as_method(&colorproxy_free),
                            sizeof(t_colorproxy), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&colorproxy_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorpanel_enable), "enable", atomtype_cant, 0);
    // The class is published in s_class only once registered. Until then colorproxy_construct
    // returns null, and a failed registration frees the class so a later call can try again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}

}  // namespace kiv::controls::colour

extern "C" {

// Goes through object_new, which hands both arguments to colorproxy_construct, so their order here
// must match its parameters.
t_colorproxy* colorproxy_new(t_colorproxy_callback callback, object* client)
{
    return static_cast<t_colorproxy*>(object_new(gensym("nobox"), gensym("colorproxy"),
                                                 reinterpret_cast<void*>(callback), client));
}

void colorproxy_enable(t_colorproxy* proxy, const t_jrgba* color, long show)
{
    colorpanel_enable(proxy, color, show);
}

}
