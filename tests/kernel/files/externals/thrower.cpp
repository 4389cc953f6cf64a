// An external whose entry ends with a C++ exception after registering its class.
#include <stdexcept>

#include "kiv/kernel.h"

extern "C" KIV_EXPORT void ext_main(void*)
{
    class_register(gensym("box"), class_new("thrower", nullptr, nullptr, sizeof(object), nullptr, 0));
    throw std::runtime_error("thrower");
}
