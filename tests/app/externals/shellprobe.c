/* A box for the program's tests: on a bang it calls the shell's cursor, key and platform menu
   functions as an external does. It asks for cursors 3 and 11, sends "keys M A" (the held
   modifier bits and the any-key answer), then appends "-foo", "x/y" and an empty text to a
   platform menu of its own and sends "item [T]" for each entry, and "check C" for an entry that
   is not there. */
#include <stdio.h>

#include "kiv/kernel.h"
#include "menus/sysmenu.h"
#include "shell/cursor_calls.h"
#include "shell/key_state.h"

typedef struct _shellprobe {
    object ob;
    void* out;
} t_shellprobe;

static struct kivclass* s_class;

static void shellprobe_bang(t_shellprobe* x)
{
    static const char* const texts[] = {"-foo", "x/y", ""};
    atom a[2];
    void* menu;
    short n;
    short state = 5;

    wind_setcursor(3);
    wind_setcursor(11);
    atom_setlong(a, CurrentOptionKeysDown());
    atom_setlong(a + 1, AnyKeyDown());
    outlet_anything(x->out, gensym("keys"), 2, a);

    menu = sysmenu_new(1, "probe");
    for (n = 0; n < 3; ++n)
        sysmenu_appenditem(menu, texts[n]);
    for (n = 1; n <= sysmenu_itemcount(menu); ++n) {
        char text[64] = "";
        char shown[80];
        sysmenu_gettext(menu, n, text, sizeof text);
        snprintf(shown, sizeof shown, "[%s]", text);
        atom_setsym(a, gensym(shown));
        outlet_anything(x->out, gensym("item"), 1, a);
    }
    atom_setlong(a, sysmenu_getcheck(menu, 9, &state));
    outlet_anything(x->out, gensym("check"), 1, a);
    sysmenu_dispose(menu);
}

static void* shellprobe_new(void)
{
    t_shellprobe* x = (t_shellprobe*)object_alloc(s_class);
    if (x)
        x->out = outlet_new(x, 0);
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("shellprobe", (method)shellprobe_new, 0, (t_atom_long)sizeof(t_shellprobe), 0, 0);
    class_addmethod(s_class, (method)shellprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
