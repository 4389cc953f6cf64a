// The "colorselector" box: a colour selector with swatches inside each view of its patcher.
// Its "color" attribute follows the selector, and a change is told to the panel object set
// with "setpanel".
#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "colour/colorpanel_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jcolourselector.h"
#include "kiv/jrgba.h"
#include "kiv/jrgba_juce.h"
#include "kiv/jstacking.h"

namespace kiv::controls::colour {
namespace {

using kiv::objects::as_method;

// Drawn first inlet, no box drawn, grows in both directions.
constexpr t_atom_ulong kBoxFlags = 67;
constexpr int kSelectorFlags = 31;
constexpr int kEdgeGap = 4;
constexpr int kColourSpaceGap = 7;

kivclass* s_class = nullptr;

struct ColorSelectorListener;

// The box deletes the component and the listener itself. The panel is only borrowed: it is sent
// messages but not freed here.
struct t_colorselector {
    t_jbox b;
    ColourSelectorWithSwatches* component;
    ColorSelectorListener* listener;
    t_jrgba color;
    object* panel;
};

// Carries a user's edit from the selector to the box. It sets the "color" attribute instead of
// writing the field, so the change arrives at colorselector_notify as an attribute notification
// and is passed on to the panel.
struct ColorSelectorListener : juce::ChangeListener {
    explicit ColorSelectorListener(t_colorselector* box) : box_(box) {}
    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        auto* selector = dynamic_cast<ColourSelectorWithSwatches*>(source);
        if (!selector)
            return;
        const t_jrgba c = kiv::graphics::from_juce_colour(selector->withAlphaRule(selector->getCurrentColour()));
        atom av[4];
        jrgba_to_atoms(&c, av);
        object_attr_setvalueof(box_, gensym("color"), 4, av);
    }

private:
    t_colorselector* box_;
};

// The colour, stored without an attribute notification, and given to the selector.
void take_colour(t_colorselector* x, t_atom_long ac, atom* av)
{
    // Fewer than four atoms are ignored and the old colour stays.
    if (ac < 4 || !av)
        return;
    x->color = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (!x->component)
        return;
    const juce::Colour c = kiv::graphics::to_juce_colour(x->color);
    // An edit made in the selector comes back here through the attribute setter. Its colour then
    // already matches, and skipping the call avoids another change message for the same colour.
    if (c != x->component->getCurrentColour())
        x->component->setCurrentColour(c);
}

// Stores the colour directly and not through the attribute, so a list updates the selector without
// a report to the panel.
void colorselector_list(t_colorselector* x, symbol*, t_atom_long ac, atom* av)
{
    take_colour(x, ac, av);
}

t_kiv_err get_color(t_colorselector* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // The caller's count means something only if it also brought an array. Without one, zero is
    // passed and the atoms are allocated for it.
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc_array(4, &count, av, &allocated) != 0)
        return -1;
    *ac = 4;
    jrgba_to_atoms(&x->color, *av);
    return 0;
}

t_kiv_err set_color(t_colorselector* x, void*, t_atom_long ac, atom* av)
{
    take_colour(x, ac, av);
    return 0;
}

// Makes the selector for a new view. The old selector loses its listener before that listener is
// deleted, since it may live on and would otherwise call a dead object.
void colorselector_newpatcherview(t_colorselector* x, object* view)
{
    if (!view)
        return;
    auto* selector = new ColourSelectorWithSwatches(kSelectorFlags, kEdgeGap, kColourSpaceGap);
    selector->setEmbedded(true);
    selector->setVisible(true);
    // A selector of an earlier view stays with that view.
    if (x->component && x->listener)
        x->component->removeChangeListener(x->listener);
    x->component = selector;
    object_method(view, gensym("setcontainedcomponent"), x, selector);
    delete x->listener;
    x->listener = new ColorSelectorListener(x);
    atom av[4];
    jrgba_to_atoms(&x->color, av);
    // The stored colour is given to the selector before the listener is added. JUCE posts a change
    // message only when there is a listener, so this first colour is not reported as an edit.
    take_colour(x, 4, av);
    selector->addChangeListener(x->listener);
}

// The view holds its selector weakly: the box deletes it when the view lets go.
void colorselector_freepatcherview(t_colorselector* x, object*)
{
    if (x->component && x->listener)
        x->component->removeChangeListener(x->listener);
    delete x->component;
    x->component = nullptr;
}

// Null is accepted and ends the reports to a panel.
void colorselector_setpanel(t_colorselector* x, object* panel)
{
    x->panel = panel;
}

// Views becoming visible or invisible need no work here, but the class still answers both
// messages.
void colorselector_nothing(t_colorselector*, object*) {}

t_kiv_err colorselector_notify(t_colorselector* x, symbol* s, symbol* msg, void* sender, void* data)
{
    static symbol* const s_modified = gensym("attr_modified");
    static symbol* const s_color = gensym("color");
    // Only a change of "color" is handled here, and it ends here. Other notifications, including
    // those for other attributes, go on to the general box handling.
    if (msg == s_modified && data && object_method(data, gensym("getname")) == s_color) {
        if (x->panel)
            object_method(x->panel, panel_symbols().colorchanged, &x->color);
        return 0;
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

void* colorselector_new(symbol*, t_atom_long argc, atom* argv)
{
    // The box can only be made from a dictionary argument; without one there is no object.
    if (!s_class || !object_dictionaryarg(argc, argv))
        return nullptr;
    auto* x = static_cast<t_colorselector*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    const bool made = jbox_new(&x->b, kBoxFlags, argc, argv) == 0;
    x->b.b_firstin = &x->b.b_ob;
    // These are cleared before the dictionary is processed, because a saved "color" runs
    // take_colour, which looks at the component. With no selector yet, the colour is just stored,
    // and colorselector_newpatcherview hands it over later.
    x->component = nullptr;
    x->listener = nullptr;
    x->panel = nullptr;
    if (made) {
        attr_dictionary_process(x, static_cast<t_dictionary*>(object_dictionaryarg(argc, argv)));
        jbox_ready(&x->b);
    }
    return x;
}

// The listener leaves the selector before it goes, so that the selector's pending change
// messages do not reach the box being freed.
void colorselector_free(t_colorselector* x)
{
    jbox_free(&x->b);
    // Tested only after jbox_free: if colorselector_freepatcherview has run by then, the selector
    // is already deleted and the field is null.
    if (x->component) {
        if (x->listener)
            x->component->removeChangeListener(x->listener);
        delete x->component;
        x->component = nullptr;
    }
    delete x->listener;
    x->listener = nullptr;
}

}  // namespace

void colorselector_initclass()
{
    if (s_class)
        return;
    kivclass* c = class_new("colorselector", as_method(&colorselector_new), as_method(&colorselector_free),
                            sizeof(t_colorselector), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // Matches the constructor, which takes its arguments as a dictionary.
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kBoxFlags);
    class_addmethod(c, as_method(&colorselector_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorselector_nothing), "patcherview_vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorselector_nothing), "patcherview_invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorselector_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorselector_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&colorselector_setpanel), "setpanel", atomtype_object, 0);
    class_addmethod(c, as_method(&colorselector_list), "list", atomtype_gimme, 0);
    // Both accessors are custom: the setter also updates the selector on screen, which a plain
    // write at the field's offset would not do.
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, as_method(&get_color),
                                           as_method(&set_color), 0, offsetof(t_colorselector, color)));
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so colorselector_new refuses to make boxes until the class is registered, and a
    // second call of this function returns early.
    s_class = c;
}

}  // namespace kiv::controls::colour
