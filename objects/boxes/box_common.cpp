// The box being made, as constructors name it in their errors.
#include "boxes/box_common.h"

namespace kiv::objects {

object* box_being_made()
{
    static symbol* const s_box = gensym("#B");
    void* b = s_box->binding;
    return b && !object_isnogood(b) ? static_cast<object*>(b) : nullptr;
}

}  // namespace kiv::objects
