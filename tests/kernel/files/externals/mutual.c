/* One of two externals whose entries each ask for the other's class before registering their
   own, which loads the other bundle through the class lookup. Built twice: SELF names this one's
   class, OTHER the other's. */
#include "kiv/kernel.h"

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    class_findbyname(gensym("box"), gensym(OTHER));
    class_register(gensym("box"), class_new(SELF, 0, 0, (t_atom_long)sizeof(struct object), 0, 0));
}
