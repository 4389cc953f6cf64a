// The argument copy that deferred and delayed calls keep of the atoms they are given.
#pragma once

#include <cstring>

#include "kiv/sysmem.h"
#include "kiv/types.h"

namespace kiv::sched {

// Stores a copy of argc atoms (none for a count of 0 or null atoms) in *out_argc and
// *out_argv; false, storing none, when the block cannot be had.
inline bool copy_call_atoms(short argc, const atom* argv, short* out_argc, atom** out_argv)
{
    *out_argc = 0;
    *out_argv = nullptr;
    if (argc <= 0 || !argv)
        return true;
    auto copy = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<t_ptr_uint>(argc)));
    if (!copy)
        return false;
    std::memcpy(copy, argv, sizeof(atom) * static_cast<std::size_t>(argc));
    *out_argc = argc;
    *out_argv = copy;
    return true;
}

}  // namespace kiv::sched
