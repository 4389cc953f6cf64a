// The value a caller passed for an enum of the C interface. A C caller may pass any int, and C++
// may not read a value outside the enumerators' range as the enum type, so the argument's bytes
// are read as an int.
#pragma once

#include <cstring>
#include <type_traits>

namespace kiv::graphics {

template <class E>
int interface_enum_value(const E& value)
{
    static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int));
    int raw;
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

}  // namespace kiv::graphics
