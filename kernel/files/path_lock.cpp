/*
 * Builds one shared recursive mutex on first use, thread-safely.
 */
#include "files/path_lock.h"

namespace kiv::files {

std::recursive_mutex& path_lists_mutex()
{
    static std::recursive_mutex m;
    return m;
}

}  // namespace kiv::files
