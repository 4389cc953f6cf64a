/* A box class from outside the program, as the program's tests need one: it has no methods of
   its own and runs the registration hooks filed under its name before it registers, so the
   program gives it what it keeps for this class. */
#include "kiv/kernel.h"

typedef struct _param_tester {
    object ob;
} t_param_tester;

static struct kivclass* s_class;

static void* param_tester_new(void)
{
    return object_alloc(s_class);
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("param_tester", (method)param_tester_new, 0, (t_atom_long)sizeof(t_param_tester), 0, 0);
    run_class_registration(s_class);
    class_register(gensym("box"), s_class);
}
