// The themecolor box: reports a named interface colour as four numbers, sets the on colour of
// any named colour, and bangs when its colour changes. Colours are touched on the main thread
// only: messages arriving elsewhere are deferred there.
#include <cstddef>
#include <cstdio>

#include "classes/method_call.h"
#include "colors/jcolor_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jtheme.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace {

using kiv::objects::as_method;

// A box that reads and sets colours in the shared colour table by name. bang, list and other
// messages go through defer to the do_ functions, which end in report or set; set writes the
// colour and announces its id. Announcements come back through themecolor_notify, which bangs and
// reports if the colour is the watched one. For this the box is attached to the id table in
// themecolor_new and detached in themecolor_free.
struct t_themecolor {
    object ob;
    symbol* name;     // the watched colour; the empty symbol for none
    void* bangout;    // right
    void* listout;    // left
};

symbol* sym_empty()
{
    // gensym gives one pointer per text, so names are compared by pointer in this code.
    static symbol* const s = gensym("");
    return s;
}

// An id first, then a label.
t_jcolor* find(symbol* name)
{
    t_jcolor* c = jcolor_lookup(name);
    return c ? c : jcolor_lookup_label(name);
}

void report(t_themecolor* x, symbol* name)
{
    const t_jcolor* c = find(name);
    if (!c) {
        object_error(&x->ob, "unknown color name '%s'", name->name);
        return;
    }
    atom av[4];
    jrgba_to_atoms(&c->oncolor, av);
    outlet_list(x->listout, gensym("list"), 4, av);
}

void set(t_themecolor* x, symbol* name, long ac, const atom* av)
{
    // Wrong counts and an empty name are ignored silently; an unknown name posts an error further
    // down.
    if (ac != 4 || !av || !name || name == sym_empty())
        return;
    t_jcolor* c = find(name);
    if (!c) {
        object_error(&x->ob, "unknown color name '%s'", name->name);
        return;
    }
    c->oncolor = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    // The id is announced even when the colour was found by its label, since listeners are told
    // about ids.
    kiv::styles::announce(c->id);
}

// Main-thread forms: "list" sets the box's colour; any other selector names a colour.
void do_list(t_themecolor* x, symbol*, short ac, atom* av)
{
    set(x, x->name, ac, av);
}

// Works on the colour named by the selector and leaves the watched name alone: four values set it,
// none reports it.
void do_anything(t_themecolor* x, symbol* s, short ac, atom* av)
{
    if (ac == 4)
        set(x, s, ac, av);
    else if (ac == 0)
        report(x, s);
}

void do_bang(t_themecolor* x, symbol*, short, atom*)
{
    if (x->name != sym_empty())
        report(x, x->name);
}

void themecolor_bang(t_themecolor* x)
{
    defer(x, as_method(&do_bang), nullptr, 0, nullptr);
}

void themecolor_list(t_themecolor* x, symbol* s, long ac, atom* av)
{
    // The count is tested as a long, before the cast. Tested as a 16-bit short, 65540 would have
    // wrapped to 4 and passed.
    if (ac == 4)
        defer(x, as_method(&do_list), s, static_cast<short>(ac), av);
}

void themecolor_anything(t_themecolor* x, symbol* s, long ac, atom* av)
{
    if (ac == 4 || ac == 0)
        defer(x, as_method(&do_anything), s, static_cast<short>(ac), av);
}

void themecolor_notify(t_themecolor* x, symbol*, symbol* msg, void*, void* data)
{
    static symbol* const s_color_modified = gensym("color_modified");
    static symbol* const s_default = gensym("toolbar_background_active");
    if (msg != s_color_modified || !data)
        return;
    auto* id = static_cast<symbol*>(data);
    // A box without a colour follows toolbar_background_active instead. It bangs on that change
    // but sends no list, as it has no name to report.
    bool mine = id == x->name || (x->name == sym_empty() && id == s_default);
    if (!mine) {
        const t_jcolor* c = jcolor_lookup(id);
        // The box may have been given a label while the message carries an id, so the label of the
        // changed colour is compared too.
        mine = c && gensym(c->label ? c->label : id->name) == x->name;
    }
    if (!mine)
        return;
    // The right outlet fires before the left one, so the bang arrives ahead of the new values.
    outlet_bang(x->bangout);
    if (x->name != sym_empty())
        report(x, x->name);
}

// m is 1 for the inlet; otherwise a picks the outlet, 0 being the left one.
void themecolor_assist(t_themecolor*, void*, long m, long a, char* s)
{
    const char* text = m == 1 ? "list Sets Color, bang Reports Color"
                       : a == 0 ? "(list) Color Value"
                                : "bang When Color Changes";
    std::snprintf(s, 500, "%s", text);
}

void themecolor_free(t_themecolor* x)
{
    object_detach_byptr(x, kiv::styles::id_table());
}

void* themecolor_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<t_themecolor*>(object_alloc(class_findbyname(gensym("box"), gensym("themecolor"))));
    if (!x)
        return nullptr;
    // The first argument is taken before attr_args_process runs, so a color attribute among the
    // arguments can still replace it.
    x->name = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : sym_empty();
    // Outlets are made from right to left, so swapping these two calls would swap their places on
    // the box.
    x->bangout = bangout(x);
    x->listout = outlet_new(x, nullptr);
    attr_args_process(x, static_cast<short>(ac), av);
    // Attached last, when the name and both outlets are in place, because a notification uses all
    // three.
    object_attach_byptr_register(x, kiv::styles::id_table(), gensym("nobox"));
    return x;
}

}  // namespace

extern "C" void themecolor_initclass(void)
{
    // A repeated call finds the registered class and leaves it as it is.
    if (class_findbyname(gensym("box"), gensym("themecolor")))
        return;
    kivclass* c = class_new("themecolor", as_method(&themecolor_new), as_method(&themecolor_free),
                            sizeof(t_themecolor), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&themecolor_bang), "bang", 0);
    class_addmethod(c, as_method(&themecolor_list), "list", atomtype_gimme, 0);
    class_addmethod(c, as_method(&themecolor_anything), "anything", atomtype_gimme, 0);
    class_addmethod(c, as_method(&themecolor_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&themecolor_assist), "assist", atomtype_cant, 0);
    // The attribute is stored directly in the name field with no setter of its own, so changing it
    // sends nothing out; the new name counts from the next message or notification.
    class_addattr(c, attr_offset_new("color", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_themecolor, name)));
    class_attr_addattr_format(c, "color", "label", gensym("symbol"), 0, "s", gensym("Color Name"));
    class_attr_addattr_parse(c, "color", "basic", gensym("long"), 0, "1");
    // A class that could not be registered is freed here, as nothing else keeps it.
    if (class_register(gensym("box"), c) != 0)
        class_free(c);
}
