// Registration of the array operator classes, in their fixed order.
#include "arrays/array_ops.h"

#include <initializer_list>

#include "kiv/kernel.h"

// Runs the class set-up functions in list order, once per process: the work sits in the
// initialiser of a local static, so a repeated call finds it done and a concurrent one waits for
// it.
extern "C" void array_internals_init(void)
{
    using namespace kiv::objects::arrays;
    static const bool done = [] {
        // Interned before the first class is set up.
        for (const char* word : {"emptystring", "emptyarray", "emptydict", "<empty>"})
            gensym(word);
        for (void (*init)() : {concat_init, rotate_init, reverse_init, length_init, split_init, iter_init,
                               tolist_init, thin_init, indexof_init, compare_init, index_init, shuffle_init,
                               subarray_init, remove_init, union_init, indexmap_init, sort_init, filter_init,
                               some_init, map_init, wrap_init, push_init, stream_init, buffer_init, flatten_init,
                               routepass_init, group_init, insert_init})
            init();
        return true;
    }();
    (void)done;
}
