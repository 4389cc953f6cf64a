/* A box for the program's tests: on a bang "mousefollower" registers itself twice to follow the
   mouse over the whole screen, then unregisters once. Each call it receives goes out of its
   outlet as "<selector> <view is null> <calls so far>". */
#include "kiv/globalmouse.h"
#include "kiv/jtypes.h"
#include "kiv/kernel.h"

typedef struct _mousefollower {
    object ob;
    void* out;
    long calls;
} t_mousefollower;

static struct kivclass* s_class;

static void heard(t_mousefollower* x, const char* selector, void* view)
{
    atom a[2];
    x->calls++;
    atom_setlong(a, view == 0);
    atom_setlong(a + 1, x->calls);
    outlet_anything(x->out, gensym(selector), 2, a);
}

static void mousefollower_mousemove(t_mousefollower* x, void* view, t_pt pt, long modifiers)
{
    (void)pt;
    (void)modifiers;
    heard(x, "mousemove", view);
}

static void mousefollower_mousedrag(t_mousefollower* x, void* view, t_pt pt, long modifiers)
{
    (void)pt;
    (void)modifiers;
    heard(x, "mousedrag", view);
}

static void mousefollower_bang(t_mousefollower* x)
{
    globalmouse_addlistener(&x->ob);
    globalmouse_addlistener(&x->ob);
    globalmouse_removelistener(&x->ob);
}

static void mousefollower_free(t_mousefollower* x)
{
    globalmouse_removelistener(&x->ob);
}

static void* mousefollower_new(void)
{
    t_mousefollower* x = (t_mousefollower*)object_alloc(s_class);
    if (x) {
        x->out = outlet_new(x, 0);
        x->calls = 0;
    }
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("mousefollower", (method)mousefollower_new, (method)mousefollower_free,
                        (t_atom_long)sizeof(t_mousefollower), 0, 0);
    class_addmethod(s_class, (method)mousefollower_bang, "bang", 0);
    class_addmethod(s_class, (method)mousefollower_mousemove, "mousemove", atomtype_cant, 0);
    class_addmethod(s_class, (method)mousefollower_mousedrag, "mousedrag", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
