/* Stands in for the video family for the program's tests: making a "zyt.matrix" binds "vexlin"
   to the family's object (made once), which posts every message it gets as
   "vexlinprobe: SELECTOR COUNT". The family's object goes at quit. */
#include "kiv/kernel.h"

typedef struct _vexlinprobe {
    object ob;
} t_vexlinprobe;

typedef struct _zytmatrix {
    object ob;
} t_zytmatrix;

static struct kivclass* s_matrix_class;
static struct kivclass* s_family_class;
static object* s_family;

static void family_anything(t_vexlinprobe* x, symbol* s, long ac, atom* av)
{
    (void)x;
    (void)av;
    post("vexlinprobe: %s %ld", s->name, ac);
}

static void family_free_at_quit(void* arg)
{
    (void)arg;
    if (gensym("vexlin")->binding == s_family)
        gensym("vexlin")->binding = 0;
    object_free(s_family);
    s_family = 0;
}

static void* zytmatrix_new(void)
{
    if (!s_family) {
        s_family = (object*)object_alloc(s_family_class);
        gensym("vexlin")->binding = s_family;
        quittask_install(family_free_at_quit, 0);
    }
    return object_alloc(s_matrix_class);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_family_class = class_new("vexlinprobe", 0, 0, (t_atom_long)sizeof(t_vexlinprobe), 0, 0);
    class_addmethod(s_family_class, (method)family_anything, "anything", atomtype_gimme, 0);
    class_register(gensym("nobox"), s_family_class);
    s_matrix_class = class_new("zyt.matrix", (method)zytmatrix_new, 0, (t_atom_long)sizeof(t_zytmatrix), 0, 0);
    class_register(gensym("box"), s_matrix_class);
}
