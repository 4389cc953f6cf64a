// Cords made by code (loaders, scripts, paste) and the per-cord steps the patcher applies to
// its cord list.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/symbol.h"
#include "patchline/jpatchline_internal.h"

extern "C" {

// Makes cords between boxes from code. Both connect functions go through jpatcher_doconnectobj,
// which refuses a cord that already exists and records the new one as the patcher's lastline; one
// then sets colour and visibility, the other applies a format dictionary. The remaining functions
// each handle a single cord and suit a walk over the cord list: jpatcher_findline answers 1 on a
// match, the other two always 0.
t_jpatchline* jpatcher_doconnectobj(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2, t_atom_long inlet)
{
    using namespace kiv::patcher;
    if (!p || !b1 || !b2 || find_cord(p, b1, outlet, b2, inlet))
        return nullptr;
    atom av[5];
    atom_setobj(av, p);
    atom_setobj(av + 1, b1);
    atom_setlong(av + 2, outlet);
    atom_setobj(av + 3, b2);
    atom_setlong(av + 4, inlet);
    t_jpatchline* c = jpatchline_new(gensym("jpatchline"), 5, av);
    if (c)
        p->lastline = &c->ob;
    return c;
}

t_kiv_err jpatcher_connectobj(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2, t_atom_long inlet,
                              t_atom_long, short colour, short hidden)
{
    t_jpatchline* c = jpatcher_doconnectobj(p, b1, outlet, b2, inlet);
    if (!c)
        return -1;
    // 0 sets nothing, so the cord keeps the colour it was made with.
    if (colour) {
        t_jrgba rgba{};
        set_jrgba_from_boxcolor_index(colour - 1, &rgba);
        object_attr_setcolor(c, gensym("patchlinecolor"), &rgba);
    }
    if (hidden)
        object_attr_setchar(c, gensym("hidden"), 1);
    return 0;
}

t_kiv_err jpatcher_connectobj_withlineformat(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2,
                                             t_atom_long inlet, struct _dictionary* format)
{
    t_jpatchline* c = jpatcher_doconnectobj(p, b1, outlet, b2, inlet);
    if (!c)
        return -1;
    if (format)
        jpatchline_applyformatting(c, format);
    return 0;
}

t_atom_long jpatcher_findline(t_jpatchline* x, atom* ends)
{
    if (!x || !ends)
        return 0;
    // The four atoms are source box, outlet number, destination box and inlet number, and all must
    // agree.
    return x->box1 == atom_getobj(ends) && x->outletnum == atom_getlong(ends + 1) &&
                   x->box2 == atom_getobj(ends + 2) && x->inletnum == atom_getlong(ends + 3)
               ? 1
               : 0;
}

t_atom_long jpatcher_freelineifattached(t_jpatchline* x, void*, void*, atom* port)
{
    if (!x || !port)
        return 0;
    void* o = atom_getobj(port);
    // Without the null test, a null port would match any cord that has an end unset. The cord may
    // be gone after this, so the caller must not use it again.
    if (o && (x->outlet == o || x->inlet == o))
        object_free(x);
    return 0;
}

t_atom_long jpatcher_applyfunc(t_jpatchline* x, t_jpatcher_linefunc* f)
{
    // The function and its three arguments travel in one struct, so a walk need pass only a single
    // pointer.
    if (x && f && f->fn)
        f->fn(x, f->arg1, f->arg2, f->arg3);
    return 0;
}

}
