// The "closebutton" box: each view of its patcher shows a CloseButton in the box's colours, and a
// click tells the box's clients "mousedown".
#include <map>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/close_button.h"
#include "kiv/jbox.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::controls {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;

// The memory comes from object_alloc and no C++ constructor runs on it, so the map is held by
// pointer and made in closebutton_new.
struct t_closebutton {
    t_jbox b;
    t_jrgba bgcolor;
    t_jrgba color;
    // The button of each view; the box deletes it when its view lets go.
    std::map<object*, CloseButton*>* views;
};

kivclass* s_closebutton_class = nullptr;

void closebutton_newpatcherview(t_closebutton* x, object* view)
{
    if (!view)
        return;
    auto* button = new CloseButton({});
    // Sends the button's clicks to this box as the message "click", which closebutton_click
    // answers.
    button->setBoxListener(std::make_unique<CloseButtonBoxListener>(&x->b.b_ob));
    button->setVisible(true);
    // A view that registers twice gets a new button; the old one is deleted here because the map
    // is about to lose its pointer.
    if (auto found = x->views->find(view); found != x->views->end())
        delete found->second;
    (*x->views)[view] = button;
    object_method(view, gensym("setcontainedcomponent"), x, button);
}

// An unknown view is ignored, so a second call for the same view does no harm.
void closebutton_freepatcherview(t_closebutton* x, object* view)
{
    const auto found = x->views->find(view);
    if (found == x->views->end())
        return;
    CloseButton* button = found->second;
    // Taken out of the map before the deletion, so the map never holds a pointer to a deleted
    // button.
    x->views->erase(found);
    delete button;
}

// Showing or hiding a view changes nothing here: a button lasts from newpatcherview to
// freepatcherview.
void closebutton_nothing(t_closebutton*, object*) {}

void closebutton_click(t_closebutton* x)
{
    object_notify(x, gensym("mousedown"), nullptr);
}

t_kiv_err closebutton_notify(t_closebutton* x, symbol* s, symbol* msg, void* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

// Stores the colour as the drawing interface does, then repaints the button of every view.
t_kiv_err closebutton_setcolour(t_closebutton* x, void* attr, t_atom_long ac, atom* av)
{
    // The colour is stored first because the buttons read it from the box when they paint.
    const t_kiv_err err = jgraphics_attr_setrgba(x, attr, ac, av);
    // The map pointer is null once closebutton_free has finished.
    if (x->views)
        for (auto& [view, button] : *x->views)
            button->repaint();
    return err;
}

void theme_rgba(symbol* id, t_jrgba* out)
{
    // The lookup fills two colours; this second one is thrown away.
    t_jrgba off{};
    jcolor_getcolor(id, out, &off);
}

void* closebutton_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_closebutton_class || !d)
        return nullptr;
    auto* x = static_cast<t_closebutton*>(object_alloc(s_closebutton_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    // Has to exist before the dictionary is processed, since a saved colour runs
    // closebutton_setcolour, which walks the map.
    x->views = new std::map<object*, CloseButton*>;
    x->bgcolor = t_jrgba{0, 0, 0, 0};
    x->color = t_jrgba{0, 0, 0, 0};
    // Theme colours come before the dictionary, so that colours saved with the box replace them.
    theme_rgba(gensym("toolbar_enabled_off"), &x->bgcolor);
    theme_rgba(gensym("toolbar_background_active"), &x->color);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void closebutton_free(t_closebutton* x)
{
    // Views let go of their buttons here, each deleted through freepatcherview.
    jbox_free(&x->b);
    std::map<object*, CloseButton*> left;
    // Buttons that no view gave back are moved to a local map, so anything that looks at the box's
    // map during the deletions finds it empty. The map itself has to outlast jbox_free, because
    // freepatcherview uses it without a test.
    left.swap(*x->views);
    for (auto& [view, button] : left)
        delete button;
    delete x->views;
    x->views = nullptr;
}

void add_colour(kivclass* c, const char* name, long offset)
{
    // The attribute covers four doubles from the given offset, the parts of one t_jrgba. Its
    // setter is what makes a colour change visible in every view.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           as_method(&closebutton_setcolour), 0, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

}  // namespace
}  // namespace kiv::controls

using namespace kiv::controls;

void closebutton_initclass()
{
    // Once the class is registered, further calls do nothing.
    if (s_closebutton_class)
        return;
    kivclass* c = class_new("closebutton", as_method(&closebutton_new), as_method(&closebutton_free),
                            sizeof(t_closebutton), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    const struct {
        method m;
        const char* name;
    } methods[] = {
        {as_method(&closebutton_notify), "notify"},
        {as_method(&closebutton_nothing), "patcherview_vis"},
        {as_method(&closebutton_nothing), "patcherview_invis"},
        {as_method(&closebutton_newpatcherview), "newpatcherview"},
        {as_method(&closebutton_freepatcherview), "freepatcherview"},
        {as_method(&closebutton_click), "click"},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    // CloseButton reads "bgcolor" and "color" from its box by name, so these names must stay the
    // same in both places.
    add_colour(c, "bgcolor", offsetof(t_closebutton, bgcolor));
    add_colour(c, "color", offsetof(t_closebutton, color));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 13. 13.");
    // After a failed registration the class is freed and the static pointer stays null, so
    // closebutton_new makes no boxes and a later call can try again.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_closebutton_class = c;
}
