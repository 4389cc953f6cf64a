// The tour boxes of stop patchers: "tourpatcher" passes window messages to the tour window's
// patcher, "tourlistener" reports the cords the user connects or disconnects in the stop.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "tours/tourguide.h"

using kiv::objects::as_method;

namespace {

// thispatcher is owned by this box. It stays null when no guide with a tour patcher is found, and
// messages are then dropped.
struct t_tourpatcher {
    object ob;
    object* thispatcher;
};

// The guide is borrowed, not owned, and is null when the box is made while no tour is loading.
struct t_tourlistener {
    object ob;
    t_tourguide* guide;
    void* outlet;
};

kivclass* s_tourpatcher_class = nullptr;
kivclass* s_tourlistener_class = nullptr;

// One symbol serves two lookups: its binding holds the guide now loading, and it is also the key
// under which a patcher stores its guide.
symbol* tour_guide_key()
{
    return gensym("__tourguide__");
}

void* tourpatcher_new()
{
    auto* x = static_cast<t_tourpatcher*>(object_alloc(s_tourpatcher_class));
    if (!x)
        return nullptr;
    // The guide attached to the patcher being loaded wins; the guide now loading is the fallback.
    auto* loading = static_cast<object*>(gensym("#P")->binding);
    t_tourguide* guide = loading ? tourguide_of_patcher(loading) : nullptr;
    if (!guide)
        guide = tourguide_loading();
    if (guide && guide->tourpatcher) {
        // Point "#P" at the tour window's patcher while thispatcher is created, so that it acts on
        // that window and not on the stop. The old binding must come back at once, or boxes
        // created later would see the wrong patcher.
        symbol* current = gensym("#P");
        void* previous = current->binding;
        current->binding = guide->tourpatcher;
        x->thispatcher = static_cast<object*>(object_new(gensym("box"), gensym("thispatcher")));
        current->binding = previous;
    }
    return x;
}

void tourpatcher_free(t_tourpatcher* x)
{
    if (x->thispatcher)
        object_free(x->thispatcher);
    x->thispatcher = nullptr;
}

void tourpatcher_anything(t_tourpatcher* x, symbol* s, long ac, atom* av)
{
    if (x->thispatcher)
        object_method_typed(x->thispatcher, s, ac, av, nullptr);
}

void* tourlistener_new()
{
    auto* x = static_cast<t_tourlistener*>(object_alloc(s_tourlistener_class));
    if (!x)
        return nullptr;
    x->guide = tourguide_loading();
    if (x->guide && x->guide->listeners)
        linklist_append(x->guide->listeners, x);
    x->outlet = outlet_new(x, nullptr);
    return x;
}

// Leaves the guide's list so that it keeps no pointer to a freed box. A non-null guide must still
// be valid here.
void tourlistener_free(t_tourlistener* x)
{
    if (x->guide && x->guide->listeners)
        linklist_chuckobject(x->guide->listeners, x);
}

// Prefers the box's scripting name, then the class name of the object inside: a toggle named
// "start" reports "start", an unnamed one its class.
symbol* box_name(object* box)
{
    symbol* name = jbox_get_varname(box);
    if (name && name->name[0])
        return name;
    object* o = jbox_get_object(box);
    return o ? object_classname(o) : gensym("");
}

// Takes a short count because it is called through defer_low, which passes its arguments in that
// form.
void tourlistener_output(t_tourlistener* x, symbol* s, short ac, atom* av)
{
    outlet_anything(x->outlet, s, ac, av);
}

void tourlistener_line(t_tourlistener* x, symbol* s, object* box1, object* box2)
{
    if (!box1 || !box2)
        return;
    atom names[2];
    atom_setsym(names, box_name(box1));
    atom_setsym(names + 1, box_name(box2));
    // The names are resolved now and the output runs later from the queue, so the report does not
    // need the two boxes to exist by then.
    defer_low(x, as_method(&tourlistener_output), s, 2, names);
}

void tourlistener_connected(t_tourlistener* x, object* box1, object* box2)
{
    tourlistener_line(x, gensym("lineconnected"), box1, box2);
}

void tourlistener_disconnected(t_tourlistener* x, object* box1, object* box2)
{
    tourlistener_line(x, gensym("linedisconnected"), box1, box2);
}

}  // namespace

// The class check turns any other object bound to the key into null, which keeps the cast valid.
t_tourguide* tourguide_loading()
{
    auto* o = static_cast<object*>(tour_guide_key()->binding);
    return o && object_classname(o) == gensym("tourguide") ? reinterpret_cast<t_tourguide*>(o) : nullptr;
}

t_tourguide* tourguide_of_patcher(object* patcher)
{
    void* o = nullptr;
    if (!patcher || object_obex_lookup(patcher, tour_guide_key(), &o) != 0 || !o)
        return nullptr;
    return object_classname(o) == gensym("tourguide") ? static_cast<t_tourguide*>(o) : nullptr;
}

void tourboxes_initclass()
{
    // The registry is checked as well as the static pointer, so a pointer to a class that is no
    // longer registered does not block a new registration. One test covers both classes, since
    // they are registered together.
    if (s_tourpatcher_class && class_getifloaded(gensym("box"), gensym("tourpatcher")) == s_tourpatcher_class)
        return;
    kivclass* c = class_new("tourpatcher", as_method(&tourpatcher_new), as_method(&tourpatcher_free),
                            sizeof(t_tourpatcher), nullptr, 0);
    class_addmethod(c, as_method(&tourpatcher_anything), "anything", atomtype_gimme, 0);
    class_register(gensym("box"), c);
    s_tourpatcher_class = c;
    c = class_new("tourlistener", as_method(&tourlistener_new), as_method(&tourlistener_free),
                  sizeof(t_tourlistener), nullptr, 0);
    // These take raw box pointers, so they are marked atomtype_cant, which keeps them from being
    // called by messages in a patcher.
    class_addmethod(c, as_method(&tourlistener_connected), "lineconnected", atomtype_cant, 0);
    class_addmethod(c, as_method(&tourlistener_disconnected), "linedisconnected", atomtype_cant, 0);
    class_register(gensym("box"), c);
    s_tourlistener_class = c;
}
