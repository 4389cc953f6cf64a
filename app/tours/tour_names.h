// The path buffers that tour and stop patcher names are copied into.
#pragma once

#include <cstddef>
#include <cstring>

#include "kiv/symbol.h"

namespace kiv::app::tours {

constexpr size_t kTourNameChars = 256;

// Copies the name into the buffer; false (buffer empty) for no name, an empty one, or one that
// does not fit: a cut name could find another file.
inline bool copy_tour_name(const symbol* name, char (&out)[kTourNameChars])
{
    out[0] = 0;
    if (!name || !name->name[0])
        return false;
    const size_t n = std::strlen(name->name);
    if (n >= kTourNameChars)
        return false;
    std::memcpy(out, name->name, n + 1);
    return true;
}

}  // namespace kiv::app::tours
