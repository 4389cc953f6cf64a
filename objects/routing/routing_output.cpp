// What route and messfilt send once the matched selector or value is taken off.
#include <climits>

#include "routing/routing_classes.h"

namespace kiv::objects {

// Picks the outlet call for the atoms that remain after a match from their count and the type of
// the first one, and limits counts to what a short holds.
short sendable_count(long argc)
{
    return static_cast<short>(argc < 0 ? 0 : argc > SHRT_MAX ? SHRT_MAX : argc);
}

void output_stripped(void* outlet, long argc, atom* argv)
{
    // Tested before argv is read, since route_bang passes a null argv with a count of 0.
    if (argc <= 0) {
        outlet_bang(outlet);
        return;
    }
    // A leading symbol moves into the selector: foo 1 2 is sent as foo with two atoms.
    const atom& first = argv[0];
    if (argc == 1 && first.a_type == atomtype_long)
        outlet_int(outlet, first.a_w.w_long);
    else if (argc == 1 && first.a_type == atomtype_float)
        outlet_float(outlet, first.a_w.w_float);
    else if (first.a_type == atomtype_long || first.a_type == atomtype_float)
        outlet_list(outlet, gensym("list"), sendable_count(argc), argv);
    else if (first.a_type == atomtype_symbol)
        outlet_anything(outlet, first.a_w.w_sym, sendable_count(argc - 1), argv + 1);
}

void routing_initclass()
{
    route_initclass();
    messfilt_initclass();
    select_initclass();
}

}  // namespace kiv::objects
