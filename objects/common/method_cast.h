// Functions of any shape as the kernel's `method` type, for class set-up. Every cast of the
// objects layer between function types goes through here.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

template <class R, class... A>
inline method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Adds a method with up to one argument type (0: none).
template <class F>
inline void add_method(kivclass* c, F f, const char* name, int type = 0)
{
    if (type)
        class_addmethod(c, as_method(f), name, type, 0);
    else
        class_addmethod(c, as_method(f), name, 0);
}

}  // namespace kiv::objects
