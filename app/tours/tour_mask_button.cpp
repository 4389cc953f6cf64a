// The "tourmask" and "tourbutton" boxes of stop patchers: framed while edited, invisible to a
// tour user; a mask marks a hole in the overlay, a button sends the guide its identifier.
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/box_paint_context.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jbridges.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"
#include "tours/tourguide.h"

using kiv::objects::as_method;

namespace {

// Box flags: drawn first inlet, grows in both directions, no box drawn.
constexpr t_atom_ulong kTourBoxFlags = 66;

// The t_jbox must stay first: the box functions take a pointer to the whole struct as one to its
// box. An empty command makes the hole follow the box's own rectangle, any other the toolbar item
// of that name.
struct t_tourmask {
    t_jbox b;
    symbol* command;
    char clickenabled;
};

// The identifier is what the guide receives as a selector or stop id. unlockedclick also records
// whether the button is registered as a box listener of its patcher, so it must change only
// together with that registration.
struct t_tourbutton {
    t_jbox b;
    symbol* identifier;
    char unlockedclick;
};

// Null until the initclass functions below have registered the classes, and null again if that
// fails; new_tour_box then makes nothing.
kivclass* s_tourmask_class = nullptr;
kivclass* s_tourbutton_class = nullptr;

bool tourbox_has(symbol* s)
{
    return s && s->name[0];
}

// The dashed frame and the text, in an unlocked view only.
void paint_frame(t_jbox* b, object* view, double dash, symbol* text)
{
    if (!view || patcherview_get_locked(view))
        return;
    kiv::controls::BoxPaintContext c;
    if (!kiv::controls::box_paint_context(&b->b_ob, view, c))
        return;
    t_jgraphics* g = c.g;
    t_jrgba black{0, 0, 0, 1};
    jgraphics_set_source_jrgba(g, &black);
    double dashes[2] = {dash, dash};
    jgraphics_set_dash(g, dashes, 2, 0);
    // Inset by half a pixel so that a line one pixel wide stays inside the box: a width of 50 is
    // drawn from 0.5 to 49.5.
    jgraphics_rectangle(g, 0.5, 0.5, c.width - 1, c.height - 1);
    jgraphics_stroke(g);
    // Dashes are switched off again so that later drawing in this context is solid.
    jgraphics_set_dash(g, nullptr, 0, 0);
    if (!tourbox_has(text))
        return;
    t_jfont* font = jfont_create(preferences_getsystemfontname()->name, JGRAPHICS_FONT_SLANT_NORMAL,
                                 JGRAPHICS_FONT_WEIGHT_NORMAL, 11);
    t_jtextlayout* layout = jtextlayout_create();
    // Font and layout can fail separately. The text needs both, while the cleanup below tests each
    // alone.
    if (font && layout) {
        jtextlayout_set(layout, text->name, font, 0, 0, c.width, c.height, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                        JGRAPHICS_TEXTLAYOUT_NOWRAP);
        jtextlayout_settextcolor(layout, &black);
        jtextlayout_draw(layout, g);
    }
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

// A mask or button made from its box dictionary, its text attribute empty until the dictionary
// sets it.
template <typename T>
void* new_tour_box(kivclass* c, symbol* T::*text, t_atom_long argc, atom* argv)
{
    // Without a dictionary among the arguments no box is made.
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!c || !d)
        return nullptr;
    auto* x = static_cast<T*>(object_alloc(c));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kTourBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->*text = gensym("");
    // Runs after jbox_new has set up the box and before jbox_ready. For a button this can already
    // call tourbutton_set_unlockedclick and so add the box listener.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// ---- masks ----

void* tourmask_new(symbol*, t_atom_long argc, atom* argv)
{
    return new_tour_box(s_tourmask_class, &t_tourmask::command, argc, argv);
}

void tourmask_paint(t_tourmask* x, object* view)
{
    paint_frame(&x->b, view, 4, x->command);
}

// Reached by presses on the box itself, and needs both the switch and a command. The guide then
// sends the command to the tour view.
void tourmask_mousedown(t_tourmask* x, object*, t_pt, long)
{
    if (x->clickenabled && tourbox_has(x->command))
        object_notify(x, gensym("tourmask_mousedown"), x->command);
}

// Called by TourHolderComponent::mouseDown for a press inside the hole, when no toolbar control
// took it. Here either condition is enough: a mask with a command notifies even with clickenabled
// at 0. With clickenabled alone the command is empty, and tourguide_notify ignores it.
void tourmask_toolbarmousedown(t_tourmask* x, object*, double, double, long)
{
    if (tourbox_has(x->command) || x->clickenabled)
        object_notify(x, gensym("tourmask_mousedown"), x->command);
}

// ---- buttons ----

t_jpatcher* patcher_of_box(t_tourbutton* x)
{
    void* p = nullptr;
    object_obex_lookup(x, gensym("#P"), &p);
    return static_cast<t_jpatcher*>(p);
}

void* tourbutton_new(symbol*, t_atom_long argc, atom* argv)
{
    return new_tour_box(s_tourbutton_class, &t_tourbutton::identifier, argc, argv);
}

// The listener is removed while the button is still whole, since the patcher is found through its
// "#P" entry; after jbox_free the patcher would be left with a pointer to a dead box.
void tourbutton_free(t_tourbutton* x)
{
    if (x->unlockedclick)
        jpatcher_removeboxlistener(patcher_of_box(x), &x->b.b_ob);
    jbox_free(&x->b);
}

// A button that takes clicks in an unlocked view draws no frame there either, so it looks the same
// locked and unlocked.
void tourbutton_paint(t_tourbutton* x, object* view)
{
    if (!x->unlockedclick)
        paint_frame(&x->b, view, 2, x->identifier);
}

// The guide acts on the release, not the press: tourguide_notify has a branch for "tour_mouseup"
// and none for this message.
void tourbutton_mousedown(t_tourbutton* x, object*, t_pt, long)
{
    object_notify(x, gensym("tour_mousedown"), x->identifier);
}

void tourbutton_mouseup(t_tourbutton* x, object*, t_pt, long)
{
    object_notify(x, gensym("tour_mouseup"), x->identifier);
}

void tourbutton_mouseenter(t_tourbutton* x, object* view, t_pt, long)
{
    jmouse_setcursor(view, &x->b.b_ob, 6);
}

void tourbutton_mouseleave(t_tourbutton* x, object* view, t_pt, long)
{
    jmouse_setcursor(view, &x->b.b_ob, 1);
}

// The listener form of the press. The box reported can be another one of the patcher, so it is
// compared with the button's own before the same message as in tourbutton_mousedown goes out.
void tourbutton_boxmousedown(t_tourbutton* x, object*, object* box)
{
    if (box == &x->b.b_ob && x->unlockedclick)
        object_notify(x, gensym("tour_mousedown"), x->identifier);
}

void tourbutton_boxmouseup(t_tourbutton* x, object*, object* box)
{
    if (box == &x->b.b_ob && x->unlockedclick)
        object_notify(x, gensym("tour_mouseup"), x->identifier);
}

t_kiv_err tourbutton_set_unlockedclick(t_tourbutton* x, void*, t_atom_long ac, atom* av)
{
    // Any nonzero number becomes 1, and no argument means 0, so the comparison below sees only two
    // states.
    const char value = ac > 0 && av && atom_getlong(av) != 0;
    // Keeps adding and removing in pairs: setting 1 twice adds the listener once, and one 0 takes
    // it away.
    if (value == x->unlockedclick)
        return 0;
    x->unlockedclick = value;
    if (value)
        jpatcher_addboxlistener(patcher_of_box(x), &x->b.b_ob);
    else
        jpatcher_removeboxlistener(patcher_of_box(x), &x->b.b_ob);
    return 0;
}

// ---- classes ----

kivclass* new_tour_box_class(const char* name, method make, method free_fn, long size)
{
    kivclass* c = class_new(name, make, free_fn, size, nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    // Has instances made from a dictionary, which new_tour_box requires.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    return c;
}

void add_text_attr(kivclass* c, const char* name, long offset)
{
    // Read and written straight at this offset in the struct, with no getter or setter. "save"
    // keeps the value in the patcher file and "paint" redraws the box when it changes.
    class_addattr(c, attr_offset_new(name, gensym("symbol"), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

// With a null setter the char is stored directly, as for clickenabled. "paint" is not set here, so
// an attribute that changes the drawing must add it itself.
void add_onoff_attr(kivclass* c, const char* name, long offset, method setter)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, setter, offset));
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
}

void add_tourbox_methods(kivclass* c, std::initializer_list<std::pair<const char*, method>> methods)
{
    // These methods take C arguments, not atoms, so they are registered as not callable by
    // message. Each function's parameters must match what the caller of that name passes.
    for (const auto& [name, m] : methods)
        class_addmethod(c, m, name, atomtype_cant, 0);
}

// On failure the class is freed here, so the caller must drop its pointer and store null.
bool register_tour_box(kivclass* c)
{
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 50. 50.");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return false;
    }
    return true;
}

}  // namespace

void tourmask_initclass()
{
    // The static alone is not enough: the name must still lead to the same class in the registry,
    // otherwise it is registered anew.
    if (s_tourmask_class && class_getifloaded(gensym("box"), gensym("tourmask")) == s_tourmask_class)
        return;
    kivclass* c = new_tour_box_class("tourmask", as_method(&tourmask_new), as_method(&jbox_free),
                                     sizeof(t_tourmask));
    if (!c)
        return;
    add_text_attr(c, "command", offsetof(t_tourmask, command));
    add_onoff_attr(c, "clickenabled", offsetof(t_tourmask, clickenabled), nullptr);
    add_tourbox_methods(c, {{"paint", as_method(&tourmask_paint)},
                    {"mousedown", as_method(&tourmask_mousedown)},
                    {"toolbarmousedown", as_method(&tourmask_toolbarmousedown)}});
    s_tourmask_class = register_tour_box(c) ? c : nullptr;
}

void tourbutton_initclass()
{
    if (s_tourbutton_class && class_getifloaded(gensym("box"), gensym("tourbutton")) == s_tourbutton_class)
        return;
    kivclass* c = new_tour_box_class("tourbutton", as_method(&tourbutton_new), as_method(&tourbutton_free),
                                     sizeof(t_tourbutton));
    if (!c)
        return;
    add_text_attr(c, "identifier", offsetof(t_tourbutton, identifier));
    // Needs its own setter, because a change must also add or remove the box listener.
    add_onoff_attr(c, "unlockedclick", offsetof(t_tourbutton, unlockedclick),
                   as_method(&tourbutton_set_unlockedclick));
    // tourbutton_paint depends on this value, so a change has to redraw the box.
    class_attr_addattr_parse(c, "unlockedclick", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "unlockedclick", "default", gensym("long"), 0, "0");
    class_attr_addattr_parse(c, "unlockedclick", "label", gensym("symbol"), 0, "\"Unlocked Click\"");
    add_tourbox_methods(c, {{"paint", as_method(&tourbutton_paint)},
                    {"mousedown", as_method(&tourbutton_mousedown)},
                    {"mouseup", as_method(&tourbutton_mouseup)},
                    {"mouseenter", as_method(&tourbutton_mouseenter)},
                    {"mouseleave", as_method(&tourbutton_mouseleave)},
                    {"boxmouseup", as_method(&tourbutton_boxmouseup)},
                    {"boxmousedown", as_method(&tourbutton_boxmousedown)}});
    s_tourbutton_class = register_tour_box(c) ? c : nullptr;
}
