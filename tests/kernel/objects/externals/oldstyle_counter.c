/* An old-style external: its entry names a box class with setup and adds its methods one by
   one. The class counts what it receives. */
#include "kiv/kernel.h"
#include "kiv/legacy.h"

typedef struct {
    struct object header;
    t_atom_long value;
    t_atom_long right;
} t_counter;

static messlist* s_counter_class;

static void* counter_new(t_atom_long start)
{
    t_counter* x = (t_counter*)c_newobject(s_counter_class);
    if (x)
        x->value = start;
    return x;
}

static void counter_free(t_counter* x)
{
    (void)x;
}

static void counter_int(t_counter* x, t_atom_long n)
{
    x->value = n;
}

static void counter_set(t_counter* x, symbol* s, t_atom_long ac, atom* av)
{
    (void)s;
    x->value = ac > 0 ? atom_getlong(av) : 0;
}

static void counter_reset(t_counter* x)
{
    x->value = 0;
}

static void counter_in3(t_counter* x, t_atom_long n)
{
    x->right = n;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    setup(&s_counter_class, (method)counter_new, (method)counter_free, (t_atom_long)sizeof(t_counter), 0,
          atomtype_long_or_zero, 0);
    addint((method)counter_int);
    addmess((method)counter_set, "set", atomtype_gimme, 0);
    addmess((method)counter_reset, "reset", 0);
    addinx((method)counter_in3, 3);
}
