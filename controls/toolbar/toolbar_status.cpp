// Export status icon and transport ring: both redrawn from scheduler clocks through queue
// elements, so that their components are touched on the main thread only.
#include <cmath>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/itm.h"
#include "kiv/itmtime.h"
#include "kiv/jaccess.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "svg/remap.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_register.h"
#include "kiv/juce_text.h"

namespace kiv::controls::toolbar {
namespace {

using kiv::objects::as_method;

// Clocks run on the scheduler of the patcher the control shows.
t_scheduler* scheduler_of(object* view)
{
    // Without a view, or with a view that has no patcher, the global scheduler is used, so the
    // control still gets a working clock.
    object* patcher = view ? patcherview_get_patcher(view) : nullptr;
    return patcher ? scheduler_fromobject(patcher) : scheduler_getglobal();
}

object* view_owner(object* view)
{
    return view ? static_cast<object*>(object_attr_getobj(view, sym("owner"))) : nullptr;
}

// ---- toolbarwuskstatus ----

void wuskstatus_qfn(t_toolbarwuskstatus* x)
{
    if (auto* c = dynamic_cast<ToolbarWUSKStatusComponent*>(x->h.component)) {
        // One phase step is a quarter turn: phase 3 gives 3 * pi / 2, or 270 degrees. The angle is
        // set here, not in the tick, because the component belongs to the main thread.
        c->rotation = float(x->phase * juce::MathConstants<double>::halfPi);
        c->repaint();
    }
}

// Status 1 is the state that paint shows with the turning icon.
bool working(t_toolbarwuskstatus* x)
{
    return x->exportpatcher && object_attr_getlong(x->exportpatcher, sym("compilestatus")) == 1;
}

void wuskstatus_tick(t_toolbarwuskstatus* x)
{
    // Set before the status test, so the tick that finds the work finished still causes a redraw
    // with the final status.
    qelem_set(x->qelem);
    if (working(x)) {
        // The clock arms itself again only while the work goes on. Four phases of 500 ms make one
        // turn in two seconds.
        clock_fdelay(x->clock, 500);
        x->phase = (x->phase + 1) % 4;
    }
}

void* wuskstatus_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbarwuskstatus*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbarwuskstatus"))));
    if (!x)
        return nullptr;
    control_init(&x->h, host, control);
    // The queue element and the clock are made before the control attaches to anything, because
    // wuskstatus_notify uses both without testing them.
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&wuskstatus_qfn));
    object* view = host ? host->getActivePatcherview() : nullptr;
    x->clock = clock_new_withscheduler(x, as_method(&wuskstatus_tick), scheduler_of(view));
    reattach(&x->h.ob, x->view, view, true);
    // Only an owner of class wuskpatcher is followed. Its attributes supply the status, the
    // description and the changes that start the animation.
    if (object* owner = view_owner(view); is_class(owner, "wuskpatcher"))
        reattach(&x->h.ob, x->exportpatcher, owner, true);
    return x;
}

void wuskstatus_free(t_toolbarwuskstatus* x)
{
    // Detaches from the view it attached to, which may no longer be the active one.
    reattach(&x->h.ob, x->view, nullptr, false);
    // Both attachments go before the clock and the queue element, so that no later notification
    // finds them freed.
    reattach(&x->h.ob, x->exportpatcher, nullptr, false);
    // The clock is freed before the queue element because its tick sets that element.
    if (x->clock)
        freeobject(reinterpret_cast<object*>(x->clock));
    if (x->qelem)
        qelem_free(x->qelem);
    x->clock = nullptr;
    x->qelem = nullptr;
}

// Handles three events: a watched object being freed, the view getting another owner, and a change
// of status or error in the export patcher. Other notifications are dropped.
void wuskstatus_notify(t_toolbarwuskstatus* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (!sender)
        return;
    // The pointer to a dying object is cleared at once, since later ticks and paints would read
    // attributes through it. Without the export patcher there is nothing to animate, so its clock
    // stops as well.
    if (msg == sym("free")) {
        if (sender == x->view)
            reattach(&x->h.ob, x->view, nullptr, false);
        if (sender == x->exportpatcher) {
            reattach(&x->h.ob, x->exportpatcher, nullptr, false);
            clock_unset(x->clock);
        }
        return;
    }
    symbol* attr = modified_attr(msg, data);
    if (!attr)
        return;
    // A view may get its owner after the control was made, so the export patcher is picked up here
    // as well as in wuskstatus_new.
    if (is_class(sender, "patcherview") && attr == sym("owner")) {
        if (object* owner = view_owner(sender); is_class(owner, "wuskpatcher"))
            reattach(&x->h.ob, x->exportpatcher, owner, true);
        return;
    }
    if (sender != x->exportpatcher || (attr != sym("compilestatus") && attr != sym("error")))
        return;
    // Both attributes cause a redraw, but only compilestatus goes on to start or stop the clock.
    qelem_set(x->qelem);
    if (attr != sym("compilestatus"))
        return;
    if (object_attr_getlong(sender, sym("compilestatus")) == 1) {
        // Each run starts with the icon upright. The zero delay brings on the first tick, which
        // then keeps the clock going.
        x->phase = 0;
        clock_fdelay(x->clock, 0);
    } else {
        clock_unset(x->clock);
    }
}

void wuskstatus_createcomponent(t_toolbarwuskstatus* x, juce::Component** out)
{
    x->h.component = new ToolbarWUSKStatusComponent(x->h.host, &x->h.ob);
    if (out)
        *out = x->h.component;
}

// Paint shows an icon for 1, 2 and 3. Without an export patcher the result is 0, which shows none.
t_atom_long wuskstatus_getstatus(t_toolbarwuskstatus* x)
{
    return x->exportpatcher ? object_attr_getlong(x->exportpatcher, sym("compilestatus")) : 0;
}

symbol* wuskstatus_getdesc(t_toolbarwuskstatus* x)
{
    symbol* d = x->exportpatcher ? object_attr_getsym(x->exportpatcher, sym("statusdesc")) : nullptr;
    // A missing description becomes the empty symbol, for which paint draws no text.
    return d ? d : sym("");
}

void wuskstatus_onclick(t_toolbarwuskstatus* x)
{
    if (x->exportpatcher)
        object_method(x->exportpatcher, sym("wuskstatus"));
}

// ---- toolbartransport ----

void transport_qfn(t_toolbartransport* x)
{
    // The ring asks for the transport's state while it paints, so a repaint is all it needs.
    if (x->h.component)
        x->h.component->repaint();
}

bool running(t_toolbartransport* x)
{
    return x->timebase && itm_getstate(x->timebase) != 0;
}

// Redraws once per beat: each tick works out the time to the next beat and sets the clock for it.
// When the transport has stopped, the tick redraws once more and leaves the clock unset.
void transport_tick(t_toolbartransport* x)
{
    qelem_set(x->qelem);
    if (!running(x))
        return;
    const double t = itm_getticks(x->timebase);
    double b = 0;
    // Asks for the length of one beat in ticks: no bars, one beat, no units.
    itm_barbeatunitstoticks(x->timebase, 0, 1, &b, 0, 0);
    // A beat without a positive length would break the division below, so the clock is left unset.
    if (b <= 0)
        return;
    // With beats of 480 ticks, position 1000 gives (2 + 1) * 480 - 1000 = 440. Exactly on a beat,
    // at 960, it gives a full 480 and not 0, so the clock does not fire again at the same
    // position.
    const double next = (std::floor(t / b) + 1) * b - t;
    clock_fdelay(x->clock, itm_tickstoms(x->timebase, next));
}

void* transport_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbartransport*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbartransport"))));
    if (!x)
        return nullptr;
    control_init(&x->h, host, control);
    object* view = host ? host->getActivePatcherview() : nullptr;
    x->clock = clock_new_withscheduler(x, as_method(&transport_tick), scheduler_of(view));
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&transport_qfn));
    // Without a patcher there is no timebase; the getters then report a stopped transport in 4
    // beats, and setstate does nothing.
    if (object* patcher = view ? patcherview_get_patcher(view) : nullptr) {
        x->timebase = itm_getfromarg(patcher, sym(""));
        if (x->timebase) {
            // The reference and the attachment belong together, and transport_free undoes both.
            // The attachment is what brings "start" to transport_notify.
            itm_reference(x->timebase);
            object_attach_byptr_register(x, x->timebase, sym("nobox"));
        }
    }
    return x;
}

void transport_free(t_toolbartransport* x)
{
    // Freed first, so that no tick can set the queue element once that is gone.
    if (x->clock)
        freeobject(reinterpret_cast<object*>(x->clock));
    if (x->qelem)
        qelem_free(x->qelem);
    x->clock = nullptr;
    x->qelem = nullptr;
    if (x->timebase) {
        // Detached while the reference is still held, so the timebase cannot go away before the
        // call.
        object_detach_byptr(x, x->timebase);
        itm_dereference(x->timebase);
    }
    x->timebase = nullptr;
}

// Only "start" needs handling, since an idle clock has to be woken. After a stop, the pending tick
// sees that the transport no longer runs and ends the chain.
void transport_notify(t_toolbartransport* x, symbol*, symbol* msg, object* sender, void*)
{
    if (sender && sender == reinterpret_cast<object*>(x->timebase) && msg == sym("start"))
        clock_fdelay(x->clock, 0);
}

void transport_createcomponent(t_toolbartransport* x, juce::Component** out)
{
    x->h.component = new ToolbarTransportComponent(x->h.host, &x->h.ob);
    // A transport that already runs sends no new "start", so the clock is set going here for a
    // component made in the middle of playback.
    if (running(x))
        clock_fdelay(x->clock, 0);
    if (out)
        *out = x->h.component;
}

void transport_getstate(t_toolbartransport* x, long* out)
{
    if (out)
        *out = running(x) ? 1 : 0;
}

// Gives the number of beats in a bar, 4 without a timebase; the ring is divided into that many
// parts.
void transport_getnum(t_toolbartransport* x, long* out)
{
    long n = 4, d = 4;
    if (x->timebase)
        itm_gettimesignature(x->timebase, &n, &d);
    if (out)
        *out = n;
}

// Beats count from 1, which is why paint subtracts one for the start of the arc. Without a
// timebase the answer is 1.
void transport_getbeat(t_toolbartransport* x, long* out)
{
    long bars = 1, beats = 1;
    double units = 0;
    if (x->timebase)
        itm_tickstobarbeatunits(x->timebase, &bars, &beats, &units, 1, itm_getticks(x->timebase));
    if (out)
        *out = beats;
}

void transport_setstate(t_toolbartransport* x, long on)
{
    if (!x->timebase)
        return;
    if (on)
        itm_resume(x->timebase);
    else
        itm_pause(x->timebase);
}

}  // namespace

// ---- components ----

ToolbarWUSKStatusComponent::ToolbarWUSKStatusComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject)
{
    // Without a host the icons stay empty, and paint then draws just the description.
    if (host) {
        working_ = host->createIcon("wusk_status_working.svg");
        warning_ = host->createIcon("wusk_status_warning.svg");
        error_ = host->createIcon("wusk_status_error.svg");
    }
}

void ToolbarWUSKStatusComponent::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
        return;
    object_method(object_, sym("onclick"));
    repaint();
}

void ToolbarWUSKStatusComponent::paint(juce::Graphics& g)
{
    // The integer comes back in the pointer-sized return value of object_method and is cast back,
    // not dereferenced.
    const auto s = reinterpret_cast<t_atom_long>(object_method(object_, sym("getstatus")));
    auto* d = static_cast<symbol*>(object_method(object_, sym("getdesc")));
    juce::Drawable* icon = s == 1 ? working_.get() : s == 2 ? warning_.get() : s == 3 ? error_.get() : nullptr;
    lastIcon = s == 1 ? "wusk_status_working.svg" : s == 2 ? "wusk_status_warning.svg" : s == 3 ? "wusk_status_error.svg" : "";
    const float h = float(getHeight());
    if (icon) {
        // Declared outside the inner block because icon may point into this copy until drawing is
        // done. If no copy can be made, the original icon is drawn.
        std::unique_ptr<juce::Drawable> recoloured;
        if (!windowActive()) {
            graphics::DrawableRemapper remapper(icon);
            remapper.setSingleMapColor(track());
            recoloured = remapper.createRemappedCopy();
            if (recoloured)
                icon = recoloured.get();
        }
        const float f = s == 1 ? 12.0f : 15.0f;
        // Both sizes are centred on x = 9.5: the 12 wide working icon starts at 3.5, the 15 wide
        // others at 2.
        const juce::Rectangle<float> box(9.5f - f / 2, h / 2 - f / 2, f, f);
        if (s == 1) {
            // drawWithin cannot rotate, so the fitting transform is built by hand and then turned
            // about the centre of the box, which keeps the icon in place.
            const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                                 .getTransformToFit(icon->getDrawableBounds(), box);
            icon->draw(g, 1.0f, fit.rotated(rotation, box.getCentreX(), box.getCentreY()));
        } else {
            icon->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
        }
    }
    // Drawn with or without an icon, from x = 25, clear of the widest icon, which ends at 17.
    if (d && d->name[0]) {
        juce::Colour on, off;
        getEnabledColors(on, off);
        g.setColour(off);
        g.setFont(juce::Font("Lato", 11.0f, juce::Font::plain));
        g.drawText(kiv::utf8_string(d->name), 25, 0, getWidth() - 25, getHeight(),
                   juce::Justification::centredLeft, true);
    }
}

ToolbarTransportComponent::ToolbarTransportComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject), colour(theme("transport_green"))
{
}

void ToolbarTransportComponent::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isAltDown())
        return;
    long state = 0;
    object_method(object_, sym("getstate"), &state);
    // The method takes a long by value, so the new state, 0 or 1, travels in the pointer argument
    // itself.
    object_method(object_, sym("setstate"), reinterpret_cast<void*>(long(!state)));
    repaint();
}

void ToolbarTransportComponent::paint(juce::Graphics& g)
{
    ++paints;
    long n = 4, state = 0, beat = 1;
    object_method(object_, sym("getnum"), &n);
    object_method(object_, sym("getstate"), &state);
    // The number of beats is a divisor below, so it must be at least 1.
    if (n < 1)
        n = 1;
    juce::Colour on, off;
    getEnabledColors(on, off);
    const float w = float(getWidth()), h = float(getHeight());
    const juce::Point<float> c(w / 2, h / 2);
    const float twoPi = juce::MathConstants<float>::twoPi;
    g.setColour(track());
    g.drawEllipse(c.x - 9.5f, c.y - 9.5f, 19, 19, 3.5f);
    if (state) {
        object_method(object_, sym("getbeat"), &beat);
        juce::Path arc;
        // Angles run clockwise from the top. In 4 beats, beat 2 covers the part from a quarter
        // turn to a half turn, so from three to six o'clock.
        arc.addCentredArc(c.x, c.y, 9.5f, 9.5f, 0, float(beat - 1) * twoPi / float(n), float(beat) * twoPi / float(n), true);
        g.setColour(off);
        g.strokePath(arc, juce::PathStrokeType(3.5f));
    }
    // Spokes in the background colour cut the ring into one part per beat. They come after the arc
    // so that they cut it too.
    g.setColour(background());
    for (long i = 0; i < n; ++i) {
        const float a = float(i) * twoPi / float(n);
        // Sine for x and minus cosine for y match the arc's angles: spoke 0 points up and, in 4
        // beats, spoke 1 points right. The length of 24 reaches past the ring's outer edge at
        // 11.25.
        g.drawLine(c.x, c.y, c.x + 24 * std::sin(a), c.y - 24 * std::cos(a), 1.5f);
    }
    // The symbol comes last because the spokes all meet at the centre and would cross it. It shows
    // what a click does: bars to pause, a triangle to start.
    const float x0 = w / 2 - 9.5f, y0 = h / 2 - 9.5f;
    g.setColour(off);
    if (state) {
        g.fillRect(x0 + 5.5f, y0 + 5.5f, 2.5f, 8.0f);
        g.fillRect(x0 + 11, y0 + 5.5f, 2.5f, 8.0f);
    } else {
        juce::Path p;
        p.addTriangle(x0 + 7, y0 + 5.5f, x0 + 14, y0 + 9.5f, x0 + 7, y0 + 13.5f);
        g.fillPath(p);
    }
}

// Each class has its own test, so one that exists already does not keep the other from being
// registered.
void register_status_controls()
{
    if (kivclass* c = control_class("toolbarwuskstatus", as_method(&wuskstatus_new), as_method(&wuskstatus_free),
                                    sizeof(t_toolbarwuskstatus))) {
        class_addmethod(c, as_method(&wuskstatus_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&wuskstatus_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&wuskstatus_getstatus), "getstatus", atomtype_cant, 0);
        class_addmethod(c, as_method(&wuskstatus_getdesc), "getdesc", atomtype_cant, 0);
        class_addmethod(c, as_method(&wuskstatus_onclick), "onclick", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    if (kivclass* c = control_class("toolbartransport", as_method(&transport_new), as_method(&transport_free),
                                    sizeof(t_toolbartransport))) {
        // The attachment made in transport_new depends on this method: without it, "start" would
        // not wake the clock.
        class_addmethod(c, as_method(&transport_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&transport_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&transport_getstate), "getstate", atomtype_cant, 0);
        class_addmethod(c, as_method(&transport_getnum), "getnum", atomtype_cant, 0);
        class_addmethod(c, as_method(&transport_getbeat), "getbeat", atomtype_cant, 0);
        class_addmethod(c, as_method(&transport_setstate), "setstate", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
}

}  // namespace kiv::controls::toolbar
