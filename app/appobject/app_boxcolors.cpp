#include "appobject/app_boxcolors.h"

#include "kiv/atomarray.h"
#include "kiv/jboxcolor.h"

namespace kiv::app {
namespace {

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// "boxcolor" index red green blue save: indices 1 to 15, channels 0 to 255.
void app_boxcolor(object*, symbol*, long ac, atom* av)
{
    boxcolor_message(ac, av);
}

// "getboxcolor" index: the entry's three bytes as an atom array in the result (the caller
// frees it); -1 for an index outside 0 to 15.
t_kiv_err app_getboxcolor(object*, symbol*, long ac, atom* av, atom* rv)
{
    t_atom_long bytes[3];
    if (ac < 1 || !av || boxcolor_getbytes(atom_getlong(av), bytes) != 0)
        return -1;
    if (rv) {
        atom list[3];
        for (int i = 0; i < 3; ++i)
            atom_setlong(list + i, bytes[i]);
        atom_setobj(rv, atomarray_new(3, list));
    }
    return 0;
}

}  // namespace

void add_boxcolor_messages(kivclass* c)
{
    class_addmethod(c, as_method(&app_boxcolor), "boxcolor", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_getboxcolor), "getboxcolor", atomtype_gimmeback, 0);
}

}  // namespace kiv::app
