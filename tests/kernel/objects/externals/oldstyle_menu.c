/* An old-style external that asks for an old user-interface class (a menu function). */
#include "kiv/kernel.h"
#include "kiv/legacy.h"

static messlist* s_menu_class;

static void* menu_new(void)
{
    return c_newobject(s_menu_class);
}

static void menu_menu(void* x)
{
    (void)x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    setup(&s_menu_class, (method)menu_new, 0, (t_atom_long)sizeof(struct object), (method)menu_menu, 0);
    addbang((method)menu_menu);
}
