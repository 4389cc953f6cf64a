/* Boxes for the dependency-list tests that report the files they use: "depprobe FLAGS NAME"
   reports the file NAME with the flags, "depprobe folder NAME" reports the folder NAME found on
   the search path. The class "depprobe.alias" of the same file does the same. */
#include "kiv/kernel.h"

typedef struct _depprobe {
    object ob;
    long flags;
    symbol* name;
    char folder;
} t_depprobe;

static struct kivclass* s_class;
static struct kivclass* s_alias_class;

static void* depprobe_make(struct kivclass* c, t_atom_long ac, atom* av)
{
    t_depprobe* x = (t_depprobe*)object_alloc(c);
    if (!x)
        return 0;
    x->flags = 0;
    x->name = 0;
    x->folder = 0;
    if (ac >= 2 && atom_gettype(av + 1) == atomtype_symbol) {
        x->folder = atom_gettype(av) == atomtype_symbol && atom_getsym(av) == gensym("folder");
        x->flags = x->folder ? 0 : (long)atom_getlong(av);
        x->name = atom_getsym(av + 1);
    }
    return x;
}

static void* depprobe_new(symbol* s, t_atom_long ac, atom* av)
{
    (void)s;
    return depprobe_make(s_class, ac, av);
}

static void* depprobe_alias_new(symbol* s, t_atom_long ac, atom* av)
{
    (void)s;
    return depprobe_make(s_alias_class, ac, av);
}

static void depprobe_fileusage(t_depprobe* x, void* collector)
{
    short path = 0;
    if (!x->name)
        return;
    if (!x->folder)
        fileusage_addfile((binbuf*)collector, x->flags, x->name->name, 0);
    else if (nameinpath(x->name->name, &path) == 0)
        fileusage_addfolder((binbuf*)collector, path, 0);
}

static struct kivclass* depprobe_class(const char* name, method mnew)
{
    struct kivclass* c = class_new(name, mnew, 0, (t_atom_long)sizeof(t_depprobe), 0, atomtype_gimme, 0);
    class_addmethod(c, (method)depprobe_fileusage, "fileusage", atomtype_cant, 0);
    class_register(gensym("box"), c);
    return c;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = depprobe_class("depprobe", (method)depprobe_new);
    s_alias_class = depprobe_class("depprobe.alias", (method)depprobe_alias_new);
}
