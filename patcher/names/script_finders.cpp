// Small helpers of the patcher's "script" message: the n-th box of a class, sending a list of
// atoms as a message, and moving a rectangle attribute.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "marks/marks_internal.h"
#include "names/names_internal.h"

extern "C" {

// Finds a box by class and position, sends a list of atoms as a message, and shifts a rectangle
// attribute; the three functions do not depend on each other. The search takes a class name and an
// optional count that starts at 1, and gives null when there are too few matches.
t_jbox* jpatcher_nthintobox(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    if (!p || argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return nullptr;
    symbol* classname = atom_getsym(argv);
    t_atom_long wanted = argc > 1 ? atom_getlong(argv + 1) : 1;
    t_jbox* found = nullptr;
    kiv::patcher::each_box(p, [&](t_jbox* b) {
        // For a count of 2, the first match leaves 1 and the second reaches 0. A count of 0 or
        // less finds nothing.
        if (!found && jbox_getclassname(b) == classname && --wanted == 0)
            found = b;
    });
    return found;
}

void jpatcher_sendmessage(void* target, t_atom_long argc, atom* argv)
{
    if (!target || argc < 1 || !argv)
        return;
    switch (atom_gettype(argv)) {
    case atomtype_symbol:
        object_method_typed(target, atom_getsym(argv), argc - 1, argv + 1, nullptr);
        break;
    case atomtype_float:
        // Here the first atom is data, not a message name, so the whole list is sent.
        object_method_typed(target, gensym(argc == 1 ? "float" : "list"), argc, argv, nullptr);
        break;
    case atomtype_long:
        object_method_typed(target, gensym(argc == 1 ? "int" : "list"), argc, argv, nullptr);
        break;
    default:
        break;
    }
}

void jpatcher_movebox(void*, t_jbox* box, symbol* rectattr, double dx, double dy)
{
    if (!box || !rectattr)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(box, rectattr, &ac, &av) == 0 && ac >= 2) {
        atom_setfloat(av, atom_getfloat(av) + dx);
        atom_setfloat(av + 1, atom_getfloat(av + 1) + dy);
        // All ac values go back, so 10 20 100 50 moved by 5, -5 becomes 15 15 100 50.
        object_attr_setvalueof(box, rectattr, ac, av);
    }
    sysmem_freeptr(av);
}

}
