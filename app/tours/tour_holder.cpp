// The "tourholder" class: the holder a stop's view is made with, and the window messages the
// view sends it.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jtypes.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "tours/tour_holder_component.h"
#include "tours/tourguide.h"

using kiv::objects::as_method;
using kiv::app::tours::TourHolderComponent;

namespace {

// ob must stay first, because tourholder_updaterect casts an object pointer to this struct. The
// holder owns component, while heldview comes from the creator and is not freed here.
struct t_tourholder {
    object ob;
    char busy;
    object* heldview;
    TourHolderComponent* component;
    void* obex;
};

kivclass* s_tourholder_class = nullptr;

void* holder_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// Expects the view as the first argument and, optionally, a dictionary of attributes as the
// second. Without a non-null view no holder is made.
void* tourholder_new(symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_object || !atom_getobj(argv))
        return nullptr;
    auto* x = static_cast<t_tourholder*>(object_alloc(s_tourholder_class));
    if (!x)
        return nullptr;
    x->heldview = static_cast<object*>(atom_getobj(argv));
    // Must exist before the attributes are processed: the ownerview setter stores into the
    // component and would drop the value without one.
    x->component = new TourHolderComponent(x->heldview);
    if (argc > 1 && atom_gettype(argv + 1) == atomtype_object)
        attr_dictionary_process(x, static_cast<t_dictionary*>(atom_getobj(argv + 1)));
    return x;
}

void tourholder_free(t_tourholder* x)
{
    delete x->component;  // lets go of the patcher component, which its view deletes
    x->component = nullptr;
}

void tourholder_vis(t_tourholder* x)
{
    // busy stops a nested "vis", which the calls below could send back to this holder, from
    // starting the show a second time.
    if (x->busy || !x->component)
        return;
    x->busy = 1;
    if (x->component->ownerView)
        object_method(x->component->ownerView, gensym("makefrontmost"));
    patcherview_set_visible(x->heldview, 1);
    // The rectangle is refreshed on each show, before the animation starts.
    x->component->patcherRect = x->component->centredPatcherRect();
    x->component->animateVisible();
    x->busy = 0;
}

void tourholder_invis(t_tourholder* x, t_atom_long)
{
    if (x->component)
        x->component->animateInvisible();
}

// Reports the whole component's bounds, while tourholder_getpatcherrect reports the patcher's
// rectangle within the holder's state. Both fill in position and size, and give all zeros when
// there is no component.
void tourholder_getrect(t_tourholder* x, t_rect* r)
{
    if (!r)
        return;
    const auto b = x->component ? x->component->getBounds() : juce::Rectangle<int>();
    *r = t_rect{double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
}

void tourholder_getpatcherrect(t_tourholder* x, t_rect* r)
{
    if (!r)
        return;
    const auto b = x->component ? x->component->patcherRect : juce::Rectangle<int>();
    *r = t_rect{double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
}

// Lets the holder accept "setrect" and "notify" without acting on them; its bounds are set in
// tourholder_updaterect instead.
void tourholder_nothing(t_tourholder*) {}

// Answers null when the component does not want keyboard focus, so callers must check the result.
void tourholder_getdefaultfocuscomponent(t_tourholder* x, juce::Component** out)
{
    if (out)
        *out = x->component && x->component->getWantsKeyboardFocus() ? x->component : nullptr;
}

void tourholder_getcomponentpeer(t_tourholder* x, juce::ComponentPeer** out)
{
    if (out)
        *out = x->component ? x->component->getPeer() : nullptr;
}

void* tourholder_paintsbackground(t_tourholder*)
{
    return holder_result(1);
}

void tourholder_helpok(t_tourholder*, t_atom_long* out)
{
    if (out)
        *out = 0;
}

// The guide is kept on the component, not in this struct, so without a component the message has
// no effect.
void tourholder_setguide(t_tourholder* x, t_tourguide* guide)
{
    if (x->component)
        x->component->guide = guide;
}

t_kiv_err tourholder_ownerview_get(t_tourholder* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // The caller may bring its own atoms or a null *av. In the null case the count is taken as 0,
    // so that a leftover *ac is not mistaken for room in a buffer.
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc(&count, av, &allocated) != 0)
        return -1;
    atom_setobj(*av, x->component ? x->component->ownerView : nullptr);
    *ac = 1;
    return 0;
}

// A value that is not an object is ignored but still returns 0, so the caller sees no error.
t_kiv_err tourholder_ownerview_set(t_tourholder* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av && atom_gettype(av) == atomtype_object && x->component)
        x->component->setOwnerView(static_cast<object*>(atom_getobj(av)));
    return 0;
}

}  // namespace

void tourholder_updaterect(object* holder)
{
    // Callers may pass any object; the class name is checked before the cast below relies on the
    // struct's layout.
    if (!holder || object_classname(holder) != gensym("tourholder"))
        return;
    auto* x = reinterpret_cast<t_tourholder*>(holder);
    if (!x->component)
        return;
    // Recomputes the place from the frame, so call this after the frame's geometry changes.
    x->component->setBounds(x->component->boundsInFrame());
    x->component->repaint();
}

void tourholder_initclass()
{
    // Registers again if the stored pointer no longer matches the registered class.
    if (s_tourholder_class && class_getifloaded(gensym("nobox"), gensym("tourholder")) == s_tourholder_class)
        return;
    kivclass* c = class_new("tourholder", as_method(&tourholder_new), as_method(&tourholder_free),
                            sizeof(t_tourholder), nullptr, atomtype_gimme, 0);
    // Tells the class where in the struct its obex pointer lies; this must follow the field if the
    // layout changes.
    class_obexoffset_set(c, offsetof(t_tourholder, obex));
    const struct {
        const char* name;
        method m;
    } methods[] = {
        {"vis", as_method(&tourholder_vis)},
        {"invis", as_method(&tourholder_invis)},
        {"getrect", as_method(&tourholder_getrect)},
        {"getpatcherrect", as_method(&tourholder_getpatcherrect)},
        {"setrect", as_method(&tourholder_nothing)},
        {"getdefaultfocuscomponent", as_method(&tourholder_getdefaultfocuscomponent)},
        {"getcomponentpeer", as_method(&tourholder_getcomponentpeer)},
        {"paintsbackground", as_method(&tourholder_paintsbackground)},
        {"helpok", as_method(&tourholder_helpok)},
        {"setguide", as_method(&tourholder_setguide)},
        {"notify", as_method(&tourholder_nothing)},
    };
    // These handlers take raw pointers, such as a t_rect to fill in, so none is open to typed
    // messages.
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    // Two names for one value: setting "assoc" also changes what "ownerview" returns. The offset
    // is 0 because the accessors do the work and no struct field is read directly.
    for (const char* name : {"ownerview", "assoc"})
        class_addattr(c, attr_offset_new(name, gensym("object"), 0, as_method(&tourholder_ownerview_get),
                                         as_method(&tourholder_ownerview_set), 0));
    // Registered under "nobox", so it is created from code and not by typing its name into a
    // patcher box.
    class_register(gensym("nobox"), c);
    s_tourholder_class = c;
}
