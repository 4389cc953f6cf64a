// The receive box: its outlet joins the hub of its name (in the group of its scheduler), so
// whatever a send of that name sends leaves it. "set" changes the name on the main thread.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/through.h"
#include "sendreceive/named_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Keeps one outlet registered with the hub of the current name, so messages reach it from the hub
// without passing through a method here. join and leave pair the registration with the hold on the
// hub; receive_set defers the change to receive_doset, which swaps one hub for another. hub is
// null while the box has no name, and joined tells whether through_add has succeeded, which can
// come later than the name since a failed attempt is tried again.
struct t_receive {
    object ob;
    t_through* hub;
    t_scheduler* scheduler;
    void* outlet;
    char unnamed;
    char joined;
};

kivclass* make_receive_class();

void receive_retry(t_receive* x, symbol*, short, atom*)
{
    // By the time the retry runs, the name may have been cleared or a later set may have joined
    // already.
    if (!x->hub || x->joined)
        return;
    if (through_add(x->hub, x->scheduler, x->outlet) == 0)
        x->joined = 1;
    else
        object_error(&x->ob, "can't connect receive (probably busy)");
}

// Joins the hub; a busy peer list gets one retry later on the main thread.
void join(t_receive* x)
{
    if (through_add(x->hub, x->scheduler, x->outlet) == 0)
        x->joined = 1;
    else
        defer_low(x, as_method(&receive_retry), nullptr, 0, nullptr);
}

void leave(t_receive* x)
{
    if (!x->hub)
        return;
    // The outlet comes off the peer list before the hub is given up; a join still waiting for its
    // retry has nothing to remove.
    if (x->joined)
        through_rm(x->hub, x->scheduler, x->outlet);
    through_detach(x->hub);
    x->hub = nullptr;
    x->joined = 0;
}

void receive_doset(t_receive* x, symbol* s, short, atom*)
{
    const bool empty = !s || !*s->name;
    // Nothing to do when the name stays the same, or when an unnamed box gets an empty one.
    if (x->hub ? through_name(x->hub) == s : empty)
        return;
    if (empty) {
        leave(x);
        return;
    }
    // The new hub is obtained before the old one is left, so a failure here keeps the present
    // connection.
    t_through* hub = through_new(s);
    if (!hub)
        return;
    leave(x);
    x->hub = hub;
    join(x);
}

void receive_set(t_receive* x, symbol* s)
{
    defer(x, as_method(&receive_doset), s, 0, nullptr);
}

void receive_assist(t_receive* x, void*, long m, long, char* s)
{
    const char* name = x->hub ? through_name(x->hub)->name : nullptr;
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "set Changes Receive Source (currently %s)",
                      name ? name : "not assigned");
    else
        std::snprintf(s, kiv::objects::kAssistSize, name ? "Message Received from send %s" : "%s", name ? name : "");
}

void receive_nothing(t_receive*) {}

void receive_free(t_receive* x)
{
    leave(x);
}

void* receive_new(symbol* s)
{
    kivclass* c = kiv::objects::box_class<make_receive_class>();
    auto* x = static_cast<t_receive*>(object_alloc(c));
    if (!x)
        return nullptr;
    const bool named = s && *s->name;
    // On failure hub is null, so the leave reached through object_free returns at once.
    if (named && !(x->hub = through_new(s))) {
        object_free(x);
        return nullptr;
    }
    // Read by the box being made: a named receive shows no inlet.
    c->no_leftmost_inlet = named ? 1 : 0;
    // Must exist before join, which registers it with the hub.
    x->outlet = outlet_new(x, nullptr);
    x->unnamed = named ? 0 : 1;
    if (x->hub) {
        x->scheduler = scheduler_fromobject(x);
        join(x);
    }
    return x;
}

kivclass* make_receive_class()
{
    kivclass* c = class_new("receive", as_method(&receive_new), as_method(&receive_free), sizeof(t_receive), nullptr,
                            atomtype_symbol_or_empty, 0);
    if (!c)
        return nullptr;
    add_method(c, &receive_set, "set", atomtype_symbol_or_empty);
    add_method(c, &receive_assist, "assist", atomtype_cant);
    add_method(c, &receive_nothing, "dblclick", atomtype_cant);
    add_method(c, &receive_nothing, "objectspecific_enumerate", atomtype_cant);
    add_method(c, &receive_nothing, "objectspecific_itemchosen", atomtype_cant);
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    return c;
}

}  // namespace

namespace kiv::objects {

void receive_initclass()
{
    if (kivclass* c = box_class<make_receive_class>())
        class_alias(c, gensym("r"));
}

}  // namespace kiv::objects
