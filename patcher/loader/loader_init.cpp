// The object maker "#N" hands every word that is not one of its own messages to newload.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/jloader.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace kiv::patcher {

t_kiv_err loader_init()
{
    auto receiver = static_cast<object*>(gensym("#N")->binding);
    if (!receiver || object_isnogood(receiver))
        return -1;
    return class_addmethod(object_class(receiver), kiv::objects::as_method(&newload), "anything", atomtype_gimme, 0);
}

}  // namespace kiv::patcher
