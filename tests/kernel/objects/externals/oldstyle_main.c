/* An old-style external whose only entry is main. */
#include "kiv/kernel.h"
#include "kiv/legacy.h"

static messlist* s_plain_class;

static void* plain_new(void)
{
    return c_newobject(s_plain_class);
}

static void plain_bang(void* x)
{
    (void)x;
}

KIV_EXPORT int main(void)
{
    setup(&s_plain_class, (method)plain_new, 0, (t_atom_long)sizeof(struct object), 0, 0);
    addbang((method)plain_bang);
    return 0;
}
