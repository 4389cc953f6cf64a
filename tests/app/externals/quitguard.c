/* A box for the program's tests that keeps its patcher's window from closing, so a quit is
   cancelled. On a bang it waits until a window is up (asking again each millisecond), then asks
   the application object to relaunch the program and sends "relaunch R" with the answer. */
#include "kiv/jwind_list.h"
#include "kiv/kernel.h"

typedef struct _quitguard {
    object ob;
    void* out;
    t_clock* clock;
} t_quitguard;

static struct kivclass* s_class;

static void* quitguard_forbidclose(t_quitguard* x)
{
    (void)x;
    return (void*)1;
}

static void quitguard_ask(t_quitguard* x, symbol* s, short ac, atom* av)
{
    object* app = (object*)gensym("kiv")->binding;
    atom a;
    (void)s;
    (void)ac;
    (void)av;
    atom_setlong(&a, app ? (t_atom_long)object_method(app, gensym("relaunchkiv")) : -2);
    outlet_anything(x->out, gensym("relaunch"), 1, &a);
}

static void quitguard_tick(t_quitguard* x)
{
    if (jwind_getcount() > 0)
        defer_low(x, (method)quitguard_ask, 0, 0, 0);
    else
        clock_delay(x->clock, 1);
}

static void quitguard_bang(t_quitguard* x)
{
    clock_delay(x->clock, 0);
}

static void* quitguard_new(void)
{
    t_quitguard* x = (t_quitguard*)object_alloc(s_class);
    if (x) {
        x->out = outlet_new(x, 0);
        x->clock = clock_new(x, (method)quitguard_tick);
    }
    return x;
}

static void quitguard_free(t_quitguard* x)
{
    object_free(x->clock);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("quitguard", (method)quitguard_new, (method)quitguard_free, (t_atom_long)sizeof(t_quitguard),
                        0, 0);
    class_addmethod(s_class, (method)quitguard_bang, "bang", 0);
    class_addmethod(s_class, (method)quitguard_forbidclose, "forbidclose", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
