// The two ways the typed call forms reach a method: by selector through dispatch, or by
// calling a given typed method function directly.
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

struct TypedTarget {
    method fn;  // null: dispatch by selector
    void* x;
    symbol* s;
    atom* rv;

    // Calls the method with the atoms; its error code.
    t_kiv_err call(long ac, atom* av) const;
};

}  // namespace kiv::objects
