/*
 * Keeps a mutex-guarded map from object address to registration id, read by referent_id and
 * changed by the other three calls.
 */
#include "console/referents.h"

#include <mutex>
#include <unordered_map>

namespace kiv::app {
namespace {

std::mutex s_mutex;
std::unordered_map<object*, uint64_t> s_ids;
uint64_t s_next_id = 0;

}  // namespace

uint64_t referent_id(object* x)
{
    std::lock_guard<std::mutex> hold(s_mutex);
    const auto found = s_ids.find(x);
    return found == s_ids.end() ? 0 : found->second;
}

uint64_t referent_add(object* x)
{
    std::lock_guard<std::mutex> hold(s_mutex);
    const auto [at, added] = s_ids.try_emplace(x, 0);
    if (added)
        at->second = ++s_next_id;
    return at->second;
}

void referent_remove(object* x)
{
    std::lock_guard<std::mutex> hold(s_mutex);
    s_ids.erase(x);
}

void referents_clear()
{
    std::lock_guard<std::mutex> hold(s_mutex);
    // s_next_id keeps its value, so ids given before the clear are not given again.
    s_ids.clear();
}

}  // namespace kiv::app
