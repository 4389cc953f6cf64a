/* An external that makes and registers its class itself, under a name of its own. */
#include "kiv/kernel.h"

static struct kivclass* s_self_class;

static void* self_new(void)
{
    return object_alloc(s_self_class);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_self_class = class_new("selfnamed", (method)self_new, 0, (t_atom_long)sizeof(struct object), 0, 0);
    class_register(gensym("box"), s_self_class);
}
