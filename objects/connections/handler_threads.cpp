/*
 * Keeps the list of handler threads: finished ones are joined and dropped whenever running()
 * counts, and join_all() waits for the rest.
 */
#include "connections/connection_classes.h"

namespace kiv::connections {

// The caller holds lock_; running() does.
void HandlerThreads::reap()
{
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (it->done.load()) {
            // Destroying a joinable std::thread ends the program, so the join comes before the
            // erase.
            if (it->thread.joinable())
                it->thread.join();
            it = threads_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t HandlerThreads::running()
{
    std::lock_guard hold(lock_);
    reap();
    return threads_.size();
}

void HandlerThreads::join_all()
{
    // Entries are moved out first so that the waiting happens without lock_.
    std::list<Entry> all;
    {
        std::lock_guard hold(lock_);
        // A handler stopping its own listener stays listed: it cannot wait for itself.
        for (auto it = threads_.begin(); it != threads_.end();) {
            const auto next = std::next(it);
            if (it->thread.get_id() != std::this_thread::get_id())
                all.splice(all.end(), threads_, it);
            it = next;
        }
    }
    for (Entry& e : all)
        if (e.thread.joinable())
            e.thread.join();
}

}  // namespace kiv::connections
