// The closebang box: bangs when a window of its patcher closes (a view becomes invisible or
// goes away) or when its top-level patcher is freed. It listens to the patcher and to each of
// its views; hiding the top-level patcher's first view does not count as closing.
#include <cstdio>
#include <unordered_map>

#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "events/event_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Longest chain of views walked; a list that loops ends there.
constexpr int kMaxViews = 4096;

struct t_closebang {
    object ob;
    void* patcher;
    // Each view attached to: 0 visible as far as known, 1 hidden.
    std::unordered_map<void*, char>* views;
    void* outlet;
};

kivclass* make_closebang_class();

struct Syms {
    symbol* firstview = gensym("firstview");
    symbol* nextview = gensym("nextview");
    symbol* toppatcher = gensym("toppatcher");
    symbol* linkview = gensym("linkview");
    symbol* unlinkview = gensym("unlinkview");
    symbol* free = gensym("free");
    symbol* attr_modified = gensym("attr_modified");
    symbol* getname = gensym("getname");
    symbol* visible = gensym("visible");
};

const Syms& syms()
{
    static const Syms k;
    return k;
}

void closebang_bang(t_closebang* x)
{
    outlet_bang(x->outlet);
}

void closebang_nothing(t_closebang*) {}

// Views may not be registered themselves: they are registered on first attach.
void attach_view(t_closebang* x, void* view)
{
    if (!view || x->views->count(view))
        return;
    (*x->views)[view] = 0;
    object_attach_byptr_register(x, view, gensym("nobox"));
}

void attach_views(t_closebang* x)
{
    if (!x->patcher)
        return;
    void* v = object_attr_getobj(x->patcher, syms().firstview);
    for (int n = 0; v && n < kMaxViews; ++n) {
        attach_view(x, v);
        v = object_attr_getobj(v, syms().nextview);
    }
}

// The top-level patcher of the box's patcher (the patcher itself when it answers none).
void* top_patcher(t_closebang* x)
{
    void* top = object_attr_getobj(x->patcher, syms().toppatcher);
    return top ? top : x->patcher;
}

bool is_top_first_view(t_closebang* x, void* view)
{
    return x->patcher && object_attr_getobj(top_patcher(x), syms().firstview) == view;
}

// Forgets the view; answers its mark, or -1 when it was not in the table.
int forget_view(t_closebang* x, void* view)
{
    auto it = x->views->find(view);
    if (it == x->views->end())
        return -1;
    const int mark = it->second;
    x->views->erase(it);
    return mark;
}

void forget_views(t_closebang* x)
{
    for (const auto& [view, mark] : *x->views)
        object_detach_byptr(x, view);
    x->views->clear();
}

void from_patcher(t_closebang* x, symbol* msg, void* data)
{
    if (msg == syms().linkview) {
        attach_view(x, data);
        if (data)
            (*x->views)[data] = 0;
    } else if (msg == syms().unlinkview) {
        object_detach_byptr(x, data);
        if (forget_view(x, data) == 0 && !is_top_first_view(x, data))
            closebang_bang(x);
    } else if (msg == syms().free) {
        object_detach_byptr(x, x->patcher);
        const bool top = top_patcher(x) == x->patcher;
        x->patcher = nullptr;
        if (top) {
            // The one closing of the top-level patcher: its views going away next are part of it.
            forget_views(x);
            closebang_bang(x);
        }
    }
}

void from_view(t_closebang* x, symbol* msg, void* view, void* data)
{
    if (msg == syms().attr_modified) {
        if (!data || static_cast<symbol*>(object_method(data, syms().getname)) != syms().visible)
            return;
        const bool hidden = object_attr_getlong(view, syms().visible) == 0;
        auto it = x->views->find(view);
        const bool was_visible = it == x->views->end() || it->second == 0;
        (*x->views)[view] = hidden ? 1 : 0;
        // A notice that repeats the hidden state is no second closing.
        if (hidden && was_visible && !is_top_first_view(x, view))
            closebang_bang(x);
    } else if (msg == syms().free) {
        object_detach_byptr(x, view);
        // The top-level patcher's first view goes with the patcher, whose freeing bangs.
        if (forget_view(x, view) == 0 && !is_top_first_view(x, view))
            closebang_bang(x);
    }
}

void closebang_notify(t_closebang* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (sender && sender == x->patcher)
        from_patcher(x, msg, data);
    else if (sender)
        from_view(x, msg, sender, data);
}

void closebang_loadbang(t_closebang* x)
{
    attach_views(x);
}

void closebang_assist(t_closebang*, void*, long, long, char* s)
{
    std::snprintf(s, kiv::objects::kAssistSize, " Sends bang When Patcher Window Is Closed");
}

void closebang_free(t_closebang* x)
{
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    if (x->views)
        forget_views(x);
    delete x->views;
}

void* closebang_new()
{
    auto* x = static_cast<t_closebang*>(object_alloc(kiv::objects::box_class<make_closebang_class>()));
    if (!x)
        return nullptr;
    void* patcher = nullptr;
    if (object_obex_lookup(x, gensym("#P"), &patcher) == 0 && patcher && object_attach_byptr(x, patcher) == 0)
        x->patcher = patcher;
    x->views = new std::unordered_map<void*, char>;
    attach_views(x);
    x->outlet = outlet_new(x, "bang");
    return x;
}

kivclass* make_closebang_class()
{
    kivclass* c = class_new("closebang", as_method(&closebang_new), as_method(&closebang_free),
                            sizeof(t_closebang), nullptr, 0);
    if (!c)
        return nullptr;
    add_method(c, &closebang_bang, "bang");
    add_method(c, &closebang_nothing, "closebang", atomtype_cant);
    add_method(c, &closebang_bang, "dblclick", atomtype_cant);
    kiv::objects::add_method_attr(c, "dblclick", "label", "symbol", "Retrigger");
    add_method(c, &closebang_assist, "assist", atomtype_cant);
    add_method(c, &closebang_loadbang, "loadbang", atomtype_cant);
    add_method(c, &closebang_notify, "notify", atomtype_cant);
    syms();
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void closebang_initclass(void)
{
    kiv::objects::box_class<make_closebang_class>();
}

}  // extern "C"
