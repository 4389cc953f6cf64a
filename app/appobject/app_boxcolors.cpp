#include "appobject/app_boxcolors.h"

#include "kiv/atom.h"
#include "kiv/jboxcolor.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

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

// "getboxcolor" index receiver: the entry's three bytes, replied as "list" to the receiver's bound
// object; nothing for an index outside 0 to 15 or an unbound receiver.
void app_getboxcolor(object*, symbol*, long ac, atom* av)
{
    t_atom_long bytes[3];
    if (ac < 2 || !av || atom_gettype(av + 1) != atomtype_symbol || boxcolor_getbytes(atom_getlong(av), bytes) != 0)
        return;
    auto* receiver = static_cast<object*>(atom_getsym(av + 1)->binding);
    if (!receiver)
        return;
    atom list[3];
    for (int i = 0; i < 3; ++i)
        atom_setlong(list + i, bytes[i]);
    object_method_typed(receiver, gensym("list"), 3, list, nullptr);
}

}  // namespace

void add_boxcolor_messages(kivclass* c)
{
    class_addmethod(c, as_method(&app_boxcolor), "boxcolor", atomtype_gimme, 0);
    class_addmethod(c, as_method(&app_getboxcolor), "getboxcolor", atomtype_gimme, 0);
}

}  // namespace kiv::app
