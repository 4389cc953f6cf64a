/* A box for the program's tests whose class declares "hint_disabled" (a char, off unless the
   patcher file sets it), as a class whose boxes must show no tooltip does. It draws nothing and
   does nothing else. */
#include <stddef.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/kernel.h"

typedef struct _hintprobe {
    t_jbox b;
    char hint_disabled;
} t_hintprobe;

static struct kivclass* s_class;

static void* hintprobe_new(symbol* s, t_atom_long argc, atom* argv)
{
    struct _dictionary* d = (struct _dictionary*)object_dictionaryarg(argc, argv);
    t_hintprobe* x;
    (void)s;
    if (!d)
        return 0;
    x = (t_hintprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->hint_disabled = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

static void hintprobe_free(t_hintprobe* x)
{
    jbox_free(&x->b);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("hintprobe", (method)hintprobe_new, (method)hintprobe_free, (t_atom_long)sizeof(t_hintprobe),
                        0, atomtype_gimme, 0);
    s_class->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(s_class, 0);
    class_addattr(s_class, attr_offset_new("hint_disabled", gensym("char"), 0, 0, 0, offsetof(t_hintprobe, hint_disabled)));
    class_register(gensym("box"), s_class);
}
