/* A box for the program's tests: on a bang it builds menus through the menu object's functions
   as the shell's menu layer does, and sends what they answer: "class 1" (the menu class is
   registered), "checks A B C D" (check bytes of positions 1, 0 and -1, and the deletion at
   position 9), "text T N" (a text cut to a 4-byte buffer, and what a missing position copies),
   "bar A B C" (a submenu inserted with -1, the 100th and the 101st bar menus), "ownbar O R" (the
   bar was one of its own, made after the program's bar was cleared; the program's bar is back
   after its own was destroyed) and "submenu S" (the item's submenu after the submenu was
   freed). The bar is built as a patcher's own menu bar is: the program's bar is kept aside,
   cleared, and put back afterwards. */
#include "kiv/classfind.h"
#include "kiv/jm.h"
#include "kiv/kernel.h"

#define PROBE_MENUS 101

typedef struct _jmprobe {
    object ob;
    void* out;
} t_jmprobe;

static struct kivclass* s_class;

static void send(t_jmprobe* x, const char* word, short n, const t_atom_long* values)
{
    atom av[5];
    short i;
    atom_setsym(av, gensym(word));
    for (i = 0; i < n; ++i)
        atom_setlong(av + 1 + i, values[i]);
    outlet_list(x->out, 0, (short)(n + 1), av);
}

static void jmprobe_bang(t_jmprobe* x)
{
    t_jm* file;
    t_jm* recent;
    t_jm* bar[PROBE_MENUS];
    t_jm_bar* program;
    t_atom_long v[4];
    char text[4] = "xyz";
    char untouched[8] = "keep";
    atom a[3];
    int i;

    v[0] = class_getifloaded_casefree(gensym("nobox"), gensym("_jm")) != 0;
    send(x, "class", 1, v);

    file = jm_new(0, "File");
    recent = jm_new(0, "Recent");
    jm_appenditem(file, "Open");
    jm_appenditem(file, "Open Recent");
    jm_checkitem(file, 1, 1);
    jm_checkitem(file, 0, 1);
    v[0] = jm_getcheck(file, 1, 0);
    v[1] = jm_getcheck(file, 0, 0);
    v[2] = jm_getcheck(file, -1, 0);
    v[3] = jm_deleteitem(file, 9);
    send(x, "checks", 4, v);

    jm_gettext(file, 2, text, sizeof text);
    jm_gettext(file, 3, untouched, sizeof untouched);
    atom_setsym(a, gensym("text"));
    atom_setsym(a + 1, gensym(text));
    atom_setsym(a + 2, gensym(untouched));
    outlet_list(x->out, 0, 3, a);

    program = jm_getbar();
    jm_setbar(0);
    v[0] = jm_insertmenu(recent, -1);
    for (i = 0; i < PROBE_MENUS; ++i) {
        bar[i] = jm_new(0, "Menu");
        v[i < PROBE_MENUS - 1 ? 1 : 2] = jm_insertmenu(bar[i], 0);
    }
    send(x, "bar", 3, v);
    v[0] = jm_getbar() != program;
    jm_destroybar(jm_getbar());
    jm_setbar(program);
    v[1] = jm_getbar() == program;
    send(x, "ownbar", 2, v);

    jm_assignsubmenu(file, 2, recent);
    jm_delete(recent);
    v[0] = jm_setitem(file, 2, 1)->submenu != 0;
    send(x, "submenu", 1, v);

    for (i = 0; i < PROBE_MENUS; ++i)
        jm_delete(bar[i]);
    jm_delete(file);
}

static void* jmprobe_new(void)
{
    t_jmprobe* x = (t_jmprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("jmprobe", (method)jmprobe_new, 0, (t_atom_long)sizeof(t_jmprobe), 0, 0);
    class_addmethod(s_class, (method)jmprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
