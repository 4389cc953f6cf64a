/* A box for the program's tests: on a bang it calls the popup-menu, window-title, desktop-window
   and dialog functions of the plug-in interface as an external does, and sends what they answer:
   "titles T1 T2", "rect X Y W H" (of no window), and "dialogs TEXT FOLDER" with the application
   object's dialog suppression on. */
#include "kiv/jdesktopui.h"
#include "kiv/jdialog.h"
#include "kiv/jpopupmenu.h"
#include "kiv/kernel.h"

typedef struct _menuprobe {
    object ob;
    void* out;
} t_menuprobe;

static struct kivclass* s_class;

static void menuprobe_bang(t_menuprobe* x)
{
    t_jpopupmenu* menu;
    t_rect r = {9, 9, 9, 9};
    atom a[5];
    char* text = 0;
    short folder = 0;
    object* app = (object*)gensym("kiv")->binding;

    jpopupmenu_destroy(0);
    menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 7, 0, 0);
    jpopupmenu_destroy(menu);

    atom_setsym(a, gensym("titles"));
    atom_setsym(a + 1, jwind_nextuntitled());
    atom_setsym(a + 2, jwind_nextuntitled());
    outlet_list(x->out, 0, 3, a);

    jdesktopui_getrect(0, &r);
    atom_setsym(a, gensym("rect"));
    atom_setfloat(a + 1, r.x);
    atom_setfloat(a + 2, r.y);
    atom_setfloat(a + 3, r.width);
    atom_setfloat(a + 4, r.height);
    outlet_list(x->out, 0, 5, a);

    atom_setlong(a, 1);
    if (app)
        object_method_typed(app, gensym("testing_dialogsuppress"), 1, a, 0);
    atom_setsym(a, gensym("dialogs"));
    atom_setlong(a + 1, jdialog_showtext("Name?", "old", 0, &text));
    atom_setlong(a + 2, jdialog_choosefolder(&folder, 0));
    outlet_list(x->out, 0, 3, a);
}

static void* menuprobe_new(void)
{
    t_menuprobe* x = (t_menuprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("menuprobe", (method)menuprobe_new, 0, (t_atom_long)sizeof(t_menuprobe), 0, 0);
    class_addmethod(s_class, (method)menuprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
