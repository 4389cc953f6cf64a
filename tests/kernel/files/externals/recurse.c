/* An external whose entry asks for its own class before registering it, which loads this
   bundle again through the class lookup. */
#include "kiv/kernel.h"

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    post("recurse: entered");
    if (class_findbyname(gensym("box"), gensym("recurse")))
        post("recurse: found before it was registered");
    class_register(gensym("box"), class_new("recurse", 0, 0, (t_atom_long)sizeof(struct object), 0, 0));
}
