/* An external entered through ext_main that registers the box class "hello". */
#include "kiv/kernel.h"

static struct kivclass* s_hello_class;

static void* hello_new(void)
{
    return object_alloc(s_hello_class);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_hello_class = class_new("hello", (method)hello_new, 0, (t_atom_long)sizeof(struct object), 0, 0);
    class_register(gensym("box"), s_hello_class);
}

/* Never called: ext_main wins. */
KIV_EXPORT int main(void)
{
    post("hello: entered through main");
    return 0;
}
