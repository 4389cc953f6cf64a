/* An external that registers the box class "foo". */
#include "kiv/kernel.h"

static struct kivclass* s_foo_class;

static void* foo_new(void)
{
    return object_alloc(s_foo_class);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_foo_class = class_new("foo", (method)foo_new, 0, (t_atom_long)sizeof(struct object), 0, 0);
    class_register(gensym("box"), s_foo_class);
}
