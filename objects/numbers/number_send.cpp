// The "send" message of int and float: the receivers of a name get the stored value.
#include "numbers/number_classes.h"
#include "objects/object_live.h"

namespace kiv::objects {

void* send_target(object* x, long argc, const atom* argv)
{
    if (argc < 1 || !argv || argv[0].a_type != atomtype_symbol) {
        object_error(x, "missing or incorrect arguments to send");
        return nullptr;
    }
    // A name may be bound to other data than an object, or to an object since freed.
    void* to = argv[0].a_w.w_sym->binding;
    return live_object_usable(to) ? to : nullptr;
}

}  // namespace kiv::objects
