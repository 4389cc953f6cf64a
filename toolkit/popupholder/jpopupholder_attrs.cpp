// The popup holder's attributes: all but "autodismiss" live on the popover component.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "popupholder/jpopupholder_internal.h"

using kiv::objects::as_method;

namespace kiv::toolkit::popupholder {
namespace {

using Component = JPopupHolderComponent;

// Exposes the popover's settings as named attributes of the holder class. A table pairs a name,
// type and atom count with two small functions that read or write the component, and one shared
// getter and setter look up the entry by the attribute's own name. The owner view and the
// autodismiss flag stand outside the table: the first also changes which object the holder listens
// to, the second is stored in the holder itself. Table and owner view access fail with -1 until
// the component exists, so the holder creates it before applying attributes.
bool flag(const atom* av)
{
    return atom_getlong(av) != 0;
}

// Drops the fraction toward zero: 7.9 becomes 7 and -7.9 becomes -7.
int truncated(const atom* av)
{
    return static_cast<int>(atom_getfloat(av));
}

// An atom of another type counts as no object, so sending one clears the setting instead of
// failing.
object* object_or_none(const atom* av)
{
    return atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
}

// The functions are lambdas without captures, which convert to plain function pointers. An entry
// therefore keeps no state and reaches the popover only through its argument.
struct HolderAttribute {
    const char* name;
    const char* type;
    // The number of atoms that get writes and set reads: 4 for bordercolor, 1 for the others.
    long size;
    void (*get)(const Component& c, atom* av);
    // Called with at least `size` atoms.
    void (*set)(Component& c, atom* av);
};

const HolderAttribute kAttributes[] = {
    {"toolbarcmd", "symbol", 1, [](const Component& c, atom* av) { atom_setsym(av, c.toolbarCommand); },
     [](Component& c, atom* av) { c.toolbarCommand = atom_getsym(av); }},
    {"followownerview", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.followOwnerView); },
     [](Component& c, atom* av) { c.followOwnerView = flag(av); }},
    {"ignorekeypresses", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.ignoreKeyPresses); },
     [](Component& c, atom* av) { c.ignoreKeyPresses = flag(av); }},
    {"positioninsidetoolbar", "char", 1,
     [](const Component& c, atom* av) { atom_setlong(av, c.positionInsideToolbar); },
     [](Component& c, atom* av) { c.positionInsideToolbar = flag(av); }},
    {"drawarrow", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.drawArrow); },
     [](Component& c, atom* av) {
         c.drawArrow = flag(av);
         // The flag chooses between two ways of drawing in paint(), so the old picture is out of
         // date.
         c.repaint();
     }},
    {"candragbackground", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.canDragBackground); },
     [](Component& c, atom* av) { c.canDragBackground = flag(av); }},
    {"clickscreenshouldblockmouse", "char", 1,
     [](const Component& c, atom* av) { atom_setlong(av, c.clickScreenBlocksMouse); },
     [](Component& c, atom* av) {
         c.clickScreenBlocksMouse = flag(av);
         // Switching it on twice does no harm, because the setup returns at once when a click
         // screen exists.
         if (c.clickScreenBlocksMouse)
             c.setupClickScreenComponent();
     }},
    {"borderthickness", "float32", 1, [](const Component& c, atom* av) { atom_setfloat(av, c.borderThickness); },
     [](Component& c, atom* av) { c.setBorderThickness(static_cast<float>(atom_getfloat(av))); }},
    {"bordercornersize", "float32", 1, [](const Component& c, atom* av) { atom_setfloat(av, c.cornerSize); },
     [](Component& c, atom* av) {
         c.cornerSize = static_cast<float>(atom_getfloat(av));
         // The corner size changes only the drawn outline and not the layout, so a repaint is
         // enough.
         c.repaint();
     }},
    {"bordercolor", "float32", 4,
     [](const Component& c, atom* av) {
         // A juce::Colour keeps 8 bits per channel, so a value read back can differ slightly from
         // the one that was set.
         const juce::Colour& k = c.borderColour;
         atom_setfloat(av, k.getFloatRed());
         atom_setfloat(av + 1, k.getFloatGreen());
         atom_setfloat(av + 2, k.getFloatBlue());
         atom_setfloat(av + 3, k.getFloatAlpha());
     },
     [](Component& c, atom* av) {
         // Limits a channel to 0 through 1 before the colour is made: 1.5 counts as 1 and -0.2 as
         // 0.
         auto part = [av](int i) { return juce::jlimit(0.0f, 1.0f, static_cast<float>(atom_getfloat(av + i))); };
         c.borderColour = juce::Colour::fromFloatRGBA(part(0), part(1), part(2), part(3));
         c.repaint();
     }},
    {"toolbaroffset", "float32", 1, [](const Component& c, atom* av) { atom_setfloat(av, c.toolbarOffset); },
     [](Component& c, atom* av) {
         // Declared as a float but kept as whole pixels: 4.7 reads back as 4. The popover itself
         // moves only when it is next placed near its button.
         c.toolbarOffset = truncated(av);
         c.repaint();
     }},
    {"animationtime", "float32", 1, [](const Component& c, atom* av) { atom_setfloat(av, c.animationTime); },
     [](Component& c, atom* av) { c.animationTime = truncated(av); }},
    {"animationgrowpos", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.animationGrowPos); },
     [](Component& c, atom* av) { c.animationGrowPos = static_cast<int>(atom_getlong(av)); }},
    {"followedges", "char", 1, [](const Component& c, atom* av) { atom_setlong(av, c.followEdges); },
     [](Component& c, atom* av) { c.setFollowEdges(static_cast<int>(atom_getlong(av))); }},
    {"animationlistener", "object", 1, [](const Component& c, atom* av) { atom_setobj(av, c.animationListener); },
     [](Component& c, atom* av) { c.animationListener = object_or_none(av); }},
};

const HolderAttribute* find(void* attr)
{
    // Symbols are interned, so comparing pointers compares names. A null attribute gives a null
    // name, which matches no entry.
    auto* name = attr ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
    for (const HolderAttribute& a : kAttributes)
        if (name == gensym(a.name))
            return &a;
    return nullptr;
}

t_kiv_err attr_get(t_jpopupholder* x, void* attr, t_atom_long* ac, atom** av)
{
    const HolderAttribute* a = find(attr);
    if (!x || !x->component || !a || !ac || !av)
        return -1;
    // The incoming count means something only when the caller brings its own array. Otherwise 0 is
    // passed, so that a leftover number is not taken for room that does not exist.
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc_array(a->size, &count, av, &allocated) != 0)
        return -1;
    // The caller's count is written only after the array is known to hold the entry's atoms; on
    // the failure paths it stays as it was.
    a->get(*x->component, *av);
    *ac = a->size;
    return 0;
}

t_kiv_err attr_set(t_jpopupholder* x, void* attr, t_atom_long ac, atom* av)
{
    const HolderAttribute* a = find(attr);
    // Too few atoms are refused before anything changes: bordercolor with three values returns -1
    // and keeps the old colour. Extra atoms are ignored.
    if (!x || !x->component || !a || ac < a->size || !av)
        return -1;
    a->set(*x->component, av);
    return 0;
}

t_kiv_err autodismiss_set(t_jpopupholder* x, void*, t_atom_long ac, atom* av)
{
    if (!x || ac < 1 || !av)
        return -1;
    // Any nonzero number is stored as 1, so 5 reads back as 1. The component is not needed here,
    // since the flag lives in the holder.
    x->autodismiss = atom_getlong(av) != 0 ? 1 : 0;
    return 0;
}

// The holder listens to its owner view, to forget it when it is freed first.
t_kiv_err ownerview_set(t_jpopupholder* x, void*, t_atom_long ac, atom* av)
{
    if (!x || !x->component || ac < 1 || !av)
        return -1;
    object* view = object_or_none(av);
    // Setting the same view again does neither the detach nor the attach, so the existing
    // registration stays single. A null view only detaches.
    if (object* previous = x->component->ownerView; previous && previous != view)
        object_detach_byptr(x, previous);
    if (view && view != x->component->ownerView)
        object_attach_byptr_register(x, view, gensym("nobox"));
    // Stored last, because both comparisons above need the previous owner.
    x->component->ownerView = view;
    return 0;
}

t_kiv_err ownerview_get(t_jpopupholder* x, void*, t_atom_long* ac, atom** av)
{
    if (!x || !x->component || !ac || !av)
        return -1;
    long count = *av ? static_cast<long>(*ac) : 0;
    char allocated = 0;
    if (atom_alloc_array(1, &count, av, &allocated) != 0)
        return -1;
    // With no owner view the answer is still one object atom, holding null.
    atom_setobj(*av, x->component->ownerView);
    *ac = 1;
    return 0;
}

}  // namespace

void add_holder_attributes(kivclass* c)
{
    // This setter needs the holder itself to attach and detach, while the table's setters receive
    // only the component.
    class_addattr(c, attribute_new("ownerview", gensym("object"), 0, as_method(&ownerview_get),
                                   as_method(&ownerview_set)));
    // The offset ties the attribute to the field, and no getter is given; the setter is there to
    // reduce the value to 0 or 1.
    class_addattr(c, attr_offset_new("autodismiss", gensym("char"), 0, nullptr, as_method(&autodismiss_set),
                                     static_cast<t_atom_long>(offsetof(t_jpopupholder, autodismiss))));
    for (const HolderAttribute& a : kAttributes)
        class_addattr(c, attribute_new(a.name, gensym(a.type), 0, as_method(&attr_get), as_method(&attr_set)));
}

}  // namespace kiv::toolkit::popupholder
