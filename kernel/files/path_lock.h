// The one lock of the search-path lists, the path cache and the file lookup. Lookups may run
// on any thread while folders come and go through messages and change reports; every reader
// and writer of those structures holds this lock. It is recursive: a change report removes
// and adds cache folders, and the list operations call back into the cache.
#pragma once

#include <mutex>

namespace kiv::files {

std::recursive_mutex& path_lists_mutex();

class PathListsLock {
public:
    PathListsLock() : hold_(path_lists_mutex()) {}

private:
    std::lock_guard<std::recursive_mutex> hold_;
};

}  // namespace kiv::files
