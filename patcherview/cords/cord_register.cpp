// The view layer's methods and attributes on the cord class, added once the class exists.
#include <cstddef>

#include "classes/method_call.h"
#include "cords/cord_state.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

void register_builtin_painters();
void register_probe_methods(kivclass* c);
void register_wiretap_methods(kivclass* c);
t_jrgba paint_colour(t_jpatchline* x);

namespace {

constexpr long kReadOnly = 0x202;

// Answers four float atoms in the order red, green, blue, alpha, or returns -1 when answer_atoms
// gives no room for them.
t_kiv_err get_paintcolor(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 4);
    if (!a)
        return -1;
    const t_jrgba c = paint_colour(x);
    atom_setfloat(a, c.red);
    atom_setfloat(a + 1, c.green);
    atom_setfloat(a + 2, c.blue);
    atom_setfloat(a + 3, c.alpha);
    return 0;
}

// No atoms or a null av clears the name to null. The name is stored before
// jpatchline_initpaintmethod runs, so the painter is set up again with the new value in place.
t_kiv_err set_defpaintmethod(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    x->defpaintmethod = ac > 0 && av ? atom_getsym(av) : nullptr;
    jpatchline_initpaintmethod(x);
    return 0;
}

// The rectangle comes back through r; the null return carries nothing.
void* getbounds_method(t_jpatchline* x, t_rect* r)
{
    jpatchline_getbounds(x, r);
    return nullptr;
}

t_kiv_err completeconnection_method(t_jpatchline* x, object* box, t_atom_long index)
{
    return jpatchline_completeconnection(x, box, index);
}

void add_gui(kivclass* c)
{
    using kiv::objects::as_method;
    if (void* a = attr_offset_new("defpaintmethod", gensym("symbol"), 0, nullptr, as_method(&set_defpaintmethod),
                                  offsetof(t_jpatchline, defpaintmethod)))
        class_addattr(c, a);
    if (void* a = attribute_new("paintcolor", gensym("atom"), kReadOnly, as_method(&get_paintcolor), nullptr))
        class_addattr(c, a);
    // Arguments of atomtype_cant methods go through unchecked, so each function here must match
    // its callers: PatchlineComponent::paint, for one, passes "paint" a view and two t_atom_long
    // flags.
    class_replacemethod(c, as_method(&jpatchline_initpaintmethod), "initpaintmethod", atomtype_cant, 0);
    class_replacemethod(c, as_method(&getbounds_method), "getbounds", atomtype_cant, 0);
    class_replacemethod(c, as_method(&jpatchline_paint), "paint", atomtype_cant, 0);
    class_replacemethod(c, as_method(&jpatchline_animate), "animate", atomtype_cant, 0);
    class_replacemethod(c, as_method(&jpatchline_cancelanimations), "cancelanimations", atomtype_cant, 0);
    // Called directly, also by the model when it plugs a cord in (with no box).
    class_replacemethod(c, as_method(&completeconnection_method), "completeconnection", atomtype_cant, 0);
    // Methods of this kind take a symbol, a count, atoms and a result atom, the form
    // PatchlineComponent::intersects uses when it calls jpatchline_hittest directly.
    class_replacemethod(c, as_method(&jpatchline_movesegment), "movesegment", atomtype_gimmeback, 0);
    class_replacemethod(c, as_method(&jpatchline_hittest), "hittest", atomtype_gimmeback, 0);
    register_builtin_painters();
    register_probe_methods(c);
    register_wiretap_methods(c);
    for (const char* name : {"default_matrixplcolor", "default_multichannelplcolor", "default_sigplcolor",
                             "watchpoint_flags", "watchpoint_gotmessage", "watchpoint_id"})
        gensym(name);
}

bool s_added = false;

// Runs either at once or as the registration hook. A null class leaves s_added false, so a later
// call can still add the methods; once it is true nothing is added twice.
void add_once(kivclass* c)
{
    if (s_added || !c)
        return;
    s_added = true;
    add_gui(c);
}

}  // namespace
}  // namespace kiv::patcherview

extern "C" void jpatchline_register_gui(void)
{
    using namespace kiv::patcherview;
    // A class that already exists is extended now, otherwise the hook does it on registration, so
    // this may be called before or after the class is made.
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatchline")))
        add_once(c);
    else
        register_class_registration_hook("jpatchline", &add_once);
}
