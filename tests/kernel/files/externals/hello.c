/* An external entered through ext_main that registers the box class "hello". */
#include <stdlib.h>

#include "kiv/kernel.h"

static struct kivclass* s_hello_class;
static int s_quiet;

/* A constructor of its own and a call into the C library give the file, in every build type,
   what the tests that damage it look for: two constructors and versioned symbols. */
__attribute__((constructor)) static void hello_loaded(void)
{
    s_quiet = getenv("KIV_HELLO_QUIET") != NULL;
}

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
    if (!s_quiet)
        post("hello: entered through main");
    return 0;
}
