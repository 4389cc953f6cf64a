/* A box for the program's tests that reports errors to the code box of its patcher, as the host
   of a code box does after a compile: "error LINE MESSAGE [DESCRIPTION]" and "warning LINE
   MESSAGE" send the code box "seterror" with a dictionary of the error. */
#include "kiv/jaccess.h"
#include "kiv/kernel.h"

typedef struct _errorprobe {
    object ob;
    object* patcher;
} t_errorprobe;

static struct kivclass* s_class;

static object* code_box(t_errorprobe* x)
{
    object* b = x->patcher ? jpatcher_get_firstobject(x->patcher) : 0;
    for (; b; b = jbox_get_nextobject(b))
        if (jbox_get_kivclass(b) == gensym("codebox"))
            return jbox_get_object(b);
    return 0;
}

static void errorprobe_report(t_errorprobe* x, symbol* s, t_atom_long ac, atom* av)
{
    object* box = code_box(x);
    atom a, result;
    if (!box || ac < 2 || atom_gettype(av) != atomtype_long || atom_gettype(av + 1) != atomtype_symbol)
        return;
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("type"), s);
    dictionary_appendlong(d, gensym("line"), atom_getlong(av));
    dictionary_appendstring(d, gensym("msg"), atom_getsym(av + 1)->name);
    if (ac > 2 && atom_gettype(av + 2) == atomtype_symbol)
        dictionary_appendstring(d, gensym("description"), atom_getsym(av + 2)->name);
    atom_setobj(&a, d);
    object_method_typed(box, gensym("seterror"), 1, &a, &result);
    object_free(d);
}

static void* errorprobe_new(void)
{
    t_errorprobe* x = (t_errorprobe*)object_alloc(s_class);
    if (x)
        x->patcher = (object*)gensym("#P")->binding;
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("errorprobe", (method)errorprobe_new, 0, (t_atom_long)sizeof(t_errorprobe), 0, 0);
    class_addmethod(s_class, (method)errorprobe_report, "error", atomtype_gimme, 0);
    class_addmethod(s_class, (method)errorprobe_report, "warning", atomtype_gimme, 0);
    class_register(gensym("box"), s_class);
}
