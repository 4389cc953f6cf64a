/* A box for the program's tests that can be a parameter: it holds an integer it gives and takes
   through "getvalueof" and "setvalueof" (so its class gets parameter support when it is
   registered), and it has a range ("##parameter_hasminmax##" on), as a class that describes its
   range has. An int sets and sends the value. */
#include <stddef.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/kernel.h"

typedef struct _paramprobe {
    object ob;
    t_atom_long value;
    char hasminmax;
    void* out;
} t_paramprobe;

static struct kivclass* s_class;

static t_kiv_err paramprobe_getvalueof(t_paramprobe* x, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    long n = (long)*ac;
    if (atom_alloc(&n, av, &allocated) != 0)
        return -4;
    *ac = 1;
    atom_setlong(*av, x->value);
    return 0;
}

static t_kiv_err paramprobe_setvalueof(t_paramprobe* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->value = atom_getlong(av);
    return 0;
}

static void paramprobe_int(t_paramprobe* x, t_atom_long n)
{
    x->value = n;
    outlet_int(x->out, n);
}

static void* paramprobe_new(void)
{
    t_paramprobe* x = (t_paramprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->hasminmax = 1;
    x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("paramprobe", (method)paramprobe_new, 0, (t_atom_long)sizeof(t_paramprobe), 0, 0);
    class_addmethod(s_class, (method)paramprobe_int, "int", atomtype_long, 0);
    class_addmethod(s_class, (method)paramprobe_getvalueof, "getvalueof", atomtype_cant, 0);
    class_addmethod(s_class, (method)paramprobe_setvalueof, "setvalueof", atomtype_cant, 0);
    class_addattr(s_class, attr_offset_new("##parameter_hasminmax##", gensym("char"), 0, 0, 0,
                                           offsetof(t_paramprobe, hasminmax)));
    class_register(gensym("box"), s_class);
}
