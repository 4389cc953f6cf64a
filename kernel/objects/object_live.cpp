#include "objects/object_live.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace kiv::objects {

namespace {

// Sharded by address so that objects made and freed on different threads rarely share a lock.
constexpr std::size_t shard_count = 64;

struct Shard {
    std::mutex lock;
    std::unordered_set<const void*> objects;
};

std::array<Shard, shard_count>& shards()
{
    static std::array<Shard, shard_count> all;
    return all;
}

Shard& shard_of(const void* x)
{
    auto a = reinterpret_cast<std::uintptr_t>(x) >> 4;
    return shards()[(a * 0x9E3779B97F4A7C15ULL) >> 58];
}

}  // namespace

void live_object_add(const void* x)
{
    Shard& s = shard_of(x);
    std::lock_guard<std::mutex> guard(s.lock);
    s.objects.insert(x);
}

void live_object_remove(const void* x)
{
    Shard& s = shard_of(x);
    std::lock_guard<std::mutex> guard(s.lock);
    s.objects.erase(x);
}

bool live_object_contains(const void* x)
{
    if (!x)
        return false;
    Shard& s = shard_of(x);
    std::lock_guard<std::mutex> guard(s.lock);
    return s.objects.count(x) != 0;
}

}  // namespace kiv::objects
