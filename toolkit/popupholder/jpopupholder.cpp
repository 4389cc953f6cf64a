// The "jpopupholder" class: creation, freeing and the window messages a patcher view sends it.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jpopupholder.h"
#include "kiv/jtypes.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "popupholder/jpopupholder_internal.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::popupholder;

namespace {

// Registers a kernel class whose objects tie a held patcher view to a popover component, and
// answers the messages that view and its window code send. Creation builds the component from the
// view, applies the optional attributes and places the popover; later messages check for the
// component and pass the work to it. The class pointer is shared: initclass sets it and the
// constructor allocates from it, so initclass has to run first. The owner view is held on the
// component, and the free and notify handlers keep that link from outliving either end.
kivclass* s_class = nullptr;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Handlers return void*, so an integer result travels as a pointer value.
void* as_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void* jpopupholder_new(symbol*, t_atom_long argc, atom* argv)
{
    // The held view is required. Refusing before the allocation leaves nothing to undo.
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_object || !atom_getobj(argv))
        return nullptr;
    auto* x = static_cast<t_jpopupholder*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->view = static_cast<object*>(atom_getobj(argv));
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->view, sym("rect"), 4, r);
    x->component = new JPopupHolderComponent(&x->ob, x->view);
    x->component->setContentRect({r[0], r[1], r[2], r[3]});
    // The attribute setters return an error while the component is null, so the dictionary can be
    // applied only after the component has been created.
    if (argc > 1 && atom_gettype(argv + 1) == atomtype_object)
        attr_dictionary_process(x, static_cast<t_dictionary*>(atom_getobj(argv + 1)));
    // Placement needs the owner view and toolbar command from the dictionary. Without both it
    // returns, and the content rectangle set above stays in force.
    x->component->positionNearToolbarButton();
    return x;
}

void jpopupholder_free(t_jpopupholder* x)
{
    // The owner view is read through the component, so the detach has to come before the delete.
    if (x->component && x->component->ownerView)
        object_detach_byptr(x, x->component->ownerView);
    delete x->component;
    x->component = nullptr;
}

void jpopupholder_vis(t_jpopupholder* x)
{
    // The flag is read at the moment of showing; a change made while the popover is up counts from
    // the next vis.
    if (x->component)
        x->component->show(x->autodismiss != 0);
}

// The popover's last place goes to the held patcher's "defrect" before it hides.
void jpopupholder_invis(t_jpopupholder* x)
{
    if (!x->component)
        return;
    void* patcher = nullptr;
    object_obex_lookup(x, sym("#P"), &patcher);
    if (patcher) {
        const auto b = x->component->getBounds();
        const double r[4] = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
        atom av[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(av + i, r[i]);
        object_attr_setvalueof(patcher, sym("defrect"), 4, av);
    }
    // This stays the last statement: on a dismissal hide() can end with the popover freed, so x
    // must not be used afterwards.
    x->component->hide();
}

void* jpopupholder_getrect(t_jpopupholder* x, t_rect* r)
{
    juce::Component* pc = x->component ? x->component->patcherComponent() : nullptr;
    if (!pc || !r)
        return as_result(0);
    const auto b = pc->getBounds();
    *r = t_rect{double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return as_result(-1);
}

void* jpopupholder_setrect(t_jpopupholder* x, t_rect* r)
{
    if (!x->component || !r)
        return as_result(0);
    // The rectangle is that of the content. With a border of 1 and no arrow, 100 by 50 at (10, 10)
    // gives a popover of 102 by 52 at (9, 9).
    x->component->setContentRect({r->x, r->y, r->width, r->height});
    return as_result(-1);
}

void jpopupholder_willsetwindowrect(t_jpopupholder* x)
{
    // Pairs with didsetwindowrect, which makes a follower again if an owner view is set and
    // followOwnerView is on.
    if (x->component)
        x->component->removeWindowFollower();
}

void jpopupholder_didsetwindowrect(t_jpopupholder* x)
{
    if (x->component)
        x->component->addWindowFollower();
}

void jpopupholder_getdefaultfocuscomponent(t_jpopupholder* x, juce::Component** out)
{
    // Null is written when there is no component or it does not want the keyboard, so the caller's
    // variable does not keep an old value.
    if (out)
        *out = x->component && x->component->wantsKeyboardFocus ? x->component : nullptr;
}

void jpopupholder_getcomponentpeer(t_jpopupholder* x, juce::ComponentPeer** out)
{
    if (out)
        *out = x->component ? x->component->getPeer() : nullptr;
}

void* jpopupholder_paintsbackground(t_jpopupholder*)
{
    return as_result(1);
}

void* jpopupholder_helpok(t_jpopupholder*, t_atom_long* out)
{
    if (out)
        *out = 0;
    return as_result(0);
}

// An owner view freed before the holder: nothing more goes to it.
void* jpopupholder_notify(t_jpopupholder* x, symbol*, symbol* msg, void* sender, void*)
{
    // Clearing the pointer keeps jpopupholder_free from detaching from a freed object and makes
    // later button lookups find no owner.
    if (msg == sym("free") && x->component && sender && sender == x->component->ownerView)
        x->component->ownerView = nullptr;
    return as_result(0);
}

}  // namespace

extern "C" {

void jpopupholder_initclass(void)
{
    // Once per kernel run: a kernel started again has no classes.
    if (s_class && class_getifloaded(sym("nobox"), sym("jpopupholder")) == s_class)
        return;
    kivclass* c = class_new("jpopupholder", as_method(&jpopupholder_new), as_method(&jpopupholder_free),
                            sizeof(t_jpopupholder), nullptr, atomtype_gimme, 0);
    class_obexoffset_set(c, offsetof(t_jpopupholder, obex));
    const struct {
        const char* name;
        // One common type holds all handlers, so the compiler no longer compares a handler's
        // parameters with what its message passes.
        method m;
    } methods[] = {
        {"vis", as_method(&jpopupholder_vis)},
        {"invis", as_method(&jpopupholder_invis)},
        {"getrect", as_method(&jpopupholder_getrect)},
        {"setrect", as_method(&jpopupholder_setrect)},
        {"willsetwindowrect", as_method(&jpopupholder_willsetwindowrect)},
        {"didsetwindowrect", as_method(&jpopupholder_didsetwindowrect)},
        {"getdefaultfocuscomponent", as_method(&jpopupholder_getdefaultfocuscomponent)},
        {"getcomponentpeer", as_method(&jpopupholder_getcomponentpeer)},
        {"paintsbackground", as_method(&jpopupholder_paintsbackground)},
        {"helpok", as_method(&jpopupholder_helpok)},
        {"notify", as_method(&jpopupholder_notify)},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    add_holder_attributes(c);
    class_register(sym("nobox"), c);
    // Set last, so the constructor and the early return above never meet a half-built class.
    s_class = c;
}

}
