// Registration of the string operator classes, in their fixed order.
#include "strings/string_ops.h"

#include <initializer_list>

#include "kiv/kernel.h"

// Runs the set-up function of each string operator class once, in the order listed; the static
// initialiser makes later calls do nothing.
extern "C" void string_internals_init(void)
{
    using namespace kiv::objects::strings;
    static const bool done = [] {
        gensym("emptystring");
        // The classes are registered in this order, so moving an entry changes the registration
        // order.
        for (void (*init)() : {concat_init, rotate_init, reverse_init, length_init, split_init, iter_init,
                               tosymbol_init, toarray_init, indexof_init, compare_init, index_init, replace_init,
                               substring_init, remove_init, startswith_init, trim_init, case_init, frombytes_init,
                               prepend_init, passcmp_init, join_init})
            init();
        return true;
    }();
    (void)done;
}
