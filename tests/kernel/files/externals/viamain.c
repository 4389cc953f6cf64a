/* An external with only main, registering a box class named unlike its file. */
#include "kiv/kernel.h"

KIV_EXPORT int main(void)
{
    struct kivclass* c = class_new("viamain", 0, 0, (t_atom_long)sizeof(struct object), 0, 0);
    class_register(gensym("box"), c);
    return 0;
}
