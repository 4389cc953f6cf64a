/* A box for the program's tests: on a bang it asks the program for window objects as an
   external does, with itself as the owner, and sends what it sees: "made 1 0" (a window object
   for an object argument, none for a null one), "saved N" (atoms of "savewindow") and "closed R"
   (the result of "close"), besides the owner's own "owner close" when the window closes it. */
#include "kiv/jwind.h"
#include "kiv/kernel.h"
#include "kiv/objectnew.h"

typedef struct _windprobe {
    object ob;
    void* out;
} t_windprobe;

static struct kivclass* s_class;

static void send_pair(t_windprobe* x, const char* word, t_atom_long a, t_atom_long b, short n)
{
    atom av[3];
    atom_setsym(av, gensym(word));
    atom_setlong(av + 1, a);
    atom_setlong(av + 2, b);
    outlet_list(x->out, 0, n, av);
}

static void windprobe_close(t_windprobe* x)
{
    atom a;
    atom_setsym(&a, gensym("close"));
    outlet_anything(x->out, gensym("owner"), 1, &a);
}

static void windprobe_bang(t_windprobe* x)
{
    atom a;
    void* w;
    void* none;
    binbuf* b;

    atom_setobj(&a, x);
    w = object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a);
    atom_setobj(&a, 0);
    none = object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a);
    send_pair(x, "made", w != 0, none != 0, 3);
    if (!w)
        return;

    atom_setlong(&a, 3);
    object_method(w, gensym("window"), x, (void*)1, &a);

    b = binbuf_new();
    object_method(w, gensym("savewindow"), b, gensym("#Q"));
    send_pair(x, "saved", binbuf_countatoms(b), 0, 2);
    object_free(b);

    send_pair(x, "closed", (t_atom_long)object_method(w, gensym("close"), gensym("close"), 0L, NULL), 0, 2);
    object_free(w);
}

static void* windprobe_new(void)
{
    t_windprobe* x = (t_windprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("windprobe", (method)windprobe_new, 0, (t_atom_long)sizeof(t_windprobe), 0, 0);
    class_addmethod(s_class, (method)windprobe_bang, "bang", 0);
    class_addmethod(s_class, (method)windprobe_close, "close", atomtype_cant, 0);
    class_register(gensym("box"), s_class);
}
