// The "arvowind" class: the window object of a patcher view shown in a host's device area.
#include "devicewindow/arvowind.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "classes/method_call.h"
#include "devicewindow/device_components.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

using kiv::app::device::ArvoDeviceComponent;
using kiv::objects::as_method;

namespace {

// Ties a patcher view (assoc) to the component that shows it. The component gets pointers to
// devicerects, rectcount and scalefactor, so the object must not move or go away while the
// component lives. The assoc pointer is copied into the component instead, and has to be cleared
// in both places.
struct t_arvowind {
    object ob;
    void* obex;
    ArvoDeviceComponent* component;
    object* assoc;
    t_atom_long rectcount;  // how many devicerects values were set: the layout needs all 8
    t_atom_long devicerects[8];
    double scalefactor;
    // The host's native window, handed to the component when "vis" arrives. It is null until the
    // attribute is set, and the embedded form stays hidden without it.
    void* nativehandle;
    char embedded;
};

kivclass* s_class = nullptr;
// Every window object, oldest first.
std::vector<t_arvowind*> s_windows;

// Carries an integer in the bits of a pointer, the return type of these methods. The rectangle
// methods answer -1 when they did their work and 0 when they could not.
void* as_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void arvowind_scrollto(t_arvowind* x, void* a, void* b)
{
    if (x->assoc)
        object_method(x->assoc, gensym("scrollto"), a, b);
}

// The receiving window is ignored: the message walks every window object, so any one of them can
// be used to reach the others.
void arvowind_iterate_method(t_arvowind*, t_arvowind_iterfn fn, void* data)
{
    arvowind_iterate(fn, data);
}

// Hears two senders, both attached in arvowind_new: the patcher view, whose "free" cuts the link,
// and the window itself, whose "attr_modified" lets a plain attribute change move the component.
void* arvowind_notify(t_arvowind* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (sender == x->assoc && msg == gensym("free")) {
        // A freed view leaves nothing to forward to.
        object_detach_byptr(x, x->assoc);
        x->assoc = nullptr;
        // The component holds its own copy of the pointer. Clearing only x->assoc would leave it
        // sending messages to a freed view.
        if (x->component)
            x->component->forgetAssoc();
        return as_result(0);
    }
    if (sender != x || msg != gensym("attr_modified") || !data || !x->component)
        return as_result(0);
    // The data of "attr_modified" is the changed attribute, which is asked for its name.
    auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
    // A new scale takes the same path as new rectangles, because updateDeviceRects also sends the
    // zoom to the view. A new nativehandle changes nothing before the next "vis".
    if (name == gensym("devicerects") || name == gensym("scalefactor"))
        x->component->updateDeviceRects();
    return as_result(0);
}

// Passes the request on and frees nothing here. If the view goes away as a result, its "free"
// notification clears assoc.
void* arvowind_close(t_arvowind* x)
{
    if (x->assoc)
        object_method(x->assoc, gensym("close"));
    return as_result(0);
}

void arvowind_vis(t_arvowind* x)
{
    if (x->component)
        x->component->makeVisible(x->nativehandle);
}

void arvowind_invis(t_arvowind* x)
{
    if (x->component)
        x->component->makeInvisible();
}

// Fills r with x, y, width and height. On a 0 answer r is left untouched, so the caller must test
// the result before reading it.
void* arvowind_getrect(t_arvowind* x, double* r)
{
    if (!x->component || !r)
        return as_result(0);
    const auto b = x->component->getBounds();
    r[0] = b.getX();
    r[1] = b.getY();
    r[2] = b.getWidth();
    r[3] = b.getHeight();
    return as_result(-1);
}

void* arvowind_setrect(t_arvowind* x, double* r)
{
    if (!x->component || !r)
        return as_result(0);
    x->component->setBounds(juce::roundToInt(r[0]), juce::roundToInt(r[1]), juce::roundToInt(r[2]),
                            juce::roundToInt(r[3]));
    return as_result(-1);
}

void* arvowind_getassoc(t_arvowind* x)
{
    return x->assoc;
}

// A peer exists only while the component, or a parent of it, is on the desktop. At other times the
// answer is null.
void* arvowind_getsyswind(t_arvowind* x)
{
    auto* peer = x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void arvowind_canvastoscreen(t_arvowind* x, double cx, double cy, t_atom_long* sx, t_atom_long* sy)
{
    if (!x->component)
        return;
    const auto p = x->component->localPointToGlobal(juce::Point<int>(juce::roundToInt(cx), juce::roundToInt(cy)));
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

void* arvowind_getwind(t_arvowind* x)
{
    return x;
}

void arvowind_getcomponentpeer(t_arvowind* x, juce::ComponentPeer** peer)
{
    if (peer)
        *peer = x->component ? x->component->getPeer() : nullptr;
}

void arvowind_unselectdevice(t_arvowind* x)
{
    if (x->component)
        x->component->UnselectDevice();
}

ArvoDeviceComponent* make_component(t_arvowind* x)
{
    // Pointers into x let the component read the current attribute values at each update without
    // being told them.
    const kiv::app::device::DeviceState state{&x->ob, x->assoc, x->devicerects, &x->rectcount, &x->scalefactor};
    if (x->embedded) {
        auto* c = new kiv::app::device::ArvoDeviceViewComponent(state);
        c->setVisible(true);
        return c;
    }
    auto* c = new kiv::app::device::ArvoDeviceWindowComponent(state);
    double r[4] = {0, 0, 0, 0};
    if (object_attr_getdouble_array(x->assoc, gensym("windowrect"), 4, r) == 4) {
        // A position of (0, 0) counts as unset: {100, 50, 640, 480} places the window, while {0,
        // 0, 640, 480} gives it only its size.
        if (r[0] != 0 || r[1] != 0)
            c->setBounds(juce::roundToInt(r[0]), juce::roundToInt(r[1]), juce::roundToInt(r[2]), juce::roundToInt(r[3]));
        else
            c->setSize(juce::roundToInt(r[2]), juce::roundToInt(r[3]));
    }
    return c;
}

void* arvowind_new(symbol*, t_atom_long ac, atom* av)
{
    // The patcher view is required, so a missing, non-object or null first argument makes no
    // window.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_object || !atom_getobj(av))
        return nullptr;
    auto* x = static_cast<t_arvowind*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    // Registration under a unique name comes before the attachments, and its result replaces x.
    x = static_cast<t_arvowind*>(object_register(gensym("nobox"), symbol_unique(), x));
    if (!x)
        return nullptr;
    x->assoc = static_cast<object*>(atom_getobj(av));
    x->embedded = ac > 1 && atom_getlong(av + 1) != 0;
    x->scalefactor = 1.0;
    // With a count of 0 the zeroed rectangles are not used for placing; that waits until all 8
    // values are set.
    x->rectcount = 0;
    std::fill(std::begin(x->devicerects), std::end(x->devicerects), 0);
    x->nativehandle = nullptr;
    object_attach_byptr(x, x->assoc);
    // Attached to itself, the window receives its own "attr_modified" in arvowind_notify.
    object_attach_byptr(x, x);
    x->component = make_component(x);
    // Listed last, so arvowind_iterate meets only windows that already have their view and
    // component.
    s_windows.push_back(x);
    return x;
}

void arvowind_free(t_arvowind* x)
{
    // Leaving the list first keeps arvowind_iterate from handing out a window that is being taken
    // apart.
    s_windows.erase(std::remove(s_windows.begin(), s_windows.end(), x), s_windows.end());
    object_detach_byptr(x, x);
    if (x->assoc)
        object_detach_byptr(x, x->assoc);
    // Deleting a JUCE component detaches its children without deleting them, so the patcher view's
    // component survives this.
    delete x->component;
    x->component = nullptr;
}

}  // namespace

extern "C" {

void arvowind_iterate(t_arvowind_iterfn fn, void* data)
{
    if (!fn)
        return;
    // A call may free windows: walk a copy and skip the ones gone meanwhile.
    const std::vector<t_arvowind*> windows = s_windows;
    // A window made during the walk is not in the copy and is not visited. The pointer is looked
    // up in the live list before it is read, since it may belong to a freed window.
    for (t_arvowind* x : windows)
        if (std::find(s_windows.begin(), s_windows.end(), x) != s_windows.end() && x->assoc &&
            fn(x->assoc, data, x) != 0)
            return;
}

void arvowind_initclass(void)
{
    // Once per kernel run: a kernel started again has no classes.
    if (s_class && class_getifloaded(gensym("nobox"), gensym("arvowind")) == s_class)
        return;
    kivclass* c = class_new("arvowind", as_method(&arvowind_new), as_method(&arvowind_free), sizeof(t_arvowind),
                            nullptr, atomtype_gimme, 0);
    class_obexoffset_set(c, offsetof(t_arvowind, obex));
    class_addmethod(c, as_method(&arvowind_scrollto), "scrollto", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_iterate_method), "iterate", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_close), "close", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_vis), "vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_invis), "invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_getrect), "getrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_setrect), "setrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_getassoc), "getassoc", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_getsyswind), "getsyswind", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_canvastoscreen), "canvastoscreen", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_getwind), "getwind", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_getcomponentpeer), "getcomponentpeer", atomtype_cant, 0);
    class_addmethod(c, as_method(&arvowind_unselectdevice), "unselectdevice", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("assoc", gensym("object"), 514, nullptr, nullptr, offsetof(t_arvowind, assoc)));
    // The attribute keeps its current length in rectcount, which is how the component can tell a
    // full set of 8 values from a partial one.
    class_addattr(c, attr_offset_array_new("devicerects", gensym("long"), 8, 0, nullptr, nullptr,
                                           offsetof(t_arvowind, rectcount), offsetof(t_arvowind, devicerects)));
    class_addattr(c, attr_offset_new("scalefactor", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_arvowind, scalefactor)));
    class_addattr(c, attr_offset_new("nativehandle", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(t_arvowind, nativehandle)));
    class_register(gensym("nobox"), c);
    s_class = c;
}

}
