// loadbang, freebang and savebang bang when their patcher has been loaded, is freed or is saved
// (the patcher calls the method of the box's own name), on "bang", and on a double-click;
// active sends 1 or 0 as its window gains or loses activation.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "events/event_classes.h"
#include "kiv/jloadbang.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

struct t_eventbox {
    object ob;
    void* outlet;
};

void eventbox_bang(t_eventbox* x)
{
    outlet_bang(x->outlet);
}

// Silent during a pass the keyboard inhibits.
void loadbang_loadbang(t_eventbox* x)
{
    if (!loadbang_disabled())
        outlet_bang(x->outlet);
}

void active_int(t_eventbox* x, t_atom_long n)
{
    outlet_int(x->outlet, n != 0);
}

template <const char* Text>
void eventbox_assist(t_eventbox*, void*, long, long, char* s)
{
    std::snprintf(s, kiv::objects::kAssistSize, "%s", Text);
}

constexpr char kLoadText[] = " Outputs bang When Patcher Window is Loaded";
constexpr char kFreeText[] = " Sends bang When Patcher Is Freed";
constexpr char kSaveText[] = " Sends bang When Patcher Is Saved";
constexpr char kActiveText[] = " 1 When Window Active, 0 When Window Inactive";

kivclass* make_loadbang_class();
kivclass* make_freebang_class();
kivclass* make_savebang_class();
kivclass* make_active_class();

template <kivclass* (*Make)(), bool Int>
void* eventbox_new()
{
    auto* x = static_cast<t_eventbox*>(object_alloc(kiv::objects::box_class<Make>()));
    if (x)
        x->outlet = outlet_new(x, Int ? "int" : "bang");
    return x;
}

// A class that bangs on "bang", on its event selector and on a double-click ("Retrigger").
template <kivclass* (*Make)(), const char* Assist>
kivclass* make_bang_class(const char* name)
{
    kivclass* c = class_new(name, as_method(&eventbox_new<Make, false>), nullptr, sizeof(t_eventbox), nullptr, 0);
    if (!c)
        return nullptr;
    add_method(c, &eventbox_bang, "bang");
    add_method(c, &eventbox_bang, name, atomtype_cant);
    add_method(c, &eventbox_bang, "dblclick", atomtype_cant);
    kiv::objects::add_method_attr(c, "dblclick", "label", "symbol", "Retrigger");
    add_method(c, &eventbox_assist<Assist>, "assist", atomtype_cant);
    return c;
}

kivclass* make_loadbang_class()
{
    kivclass* c = make_bang_class<make_loadbang_class, kLoadText>("loadbang");
    if (c)
        add_method(c, &loadbang_loadbang, "loadbang", atomtype_cant);
    return c;
}

kivclass* make_freebang_class()
{
    return make_bang_class<make_freebang_class, kFreeText>("freebang");
}

kivclass* make_savebang_class()
{
    return make_bang_class<make_savebang_class, kSaveText>("savebang");
}

kivclass* make_active_class()
{
    kivclass* c = class_new("active", as_method(&eventbox_new<make_active_class, true>), nullptr,
                            sizeof(t_eventbox), nullptr, 0);
    if (!c)
        return nullptr;
    add_method(c, &active_int, "int", atomtype_long);
    add_method(c, &eventbox_assist<kActiveText>, "assist", atomtype_cant);
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void loadbang_initclass(void)
{
    kiv::objects::box_class<make_loadbang_class>();
}

KIV_EXPORT void freebang_initclass(void)
{
    kiv::objects::box_class<make_freebang_class>();
}

KIV_EXPORT void savebang_initclass(void)
{
    kiv::objects::box_class<make_savebang_class>();
}

KIV_EXPORT void active_initclass(void)
{
    kiv::objects::box_class<make_active_class>();
}

}  // extern "C"
