// Where an obex keeps its info record. The hash table has no spare field of its own, so
// the records are found through a table keyed by the obex, sharded by address.
#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "objects/obex_internal.h"

namespace kiv::objects {

namespace {

constexpr std::size_t shard_count = 64;

struct Shard {
    std::mutex lock;
    std::unordered_map<const void*, obex_info*> records;
};

// Never destroyed: objects outlive static destruction, and their records stay reachable.
std::array<Shard, shard_count>& shards()
{
    static auto* all = new std::array<Shard, shard_count>;
    return *all;
}

Shard& shard_of(const void* obex)
{
    auto a = reinterpret_cast<std::uintptr_t>(obex) >> 4;
    return shards()[(a * 0x9E3779B97F4A7C15ULL) >> 58];
}

}  // namespace

obex_info* obex_info_of(void* obex)
{
    if (!obex)
        return nullptr;
    Shard& s = shard_of(obex);
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.records.find(obex);
    return it == s.records.end() ? nullptr : it->second;
}

void obex_info_attach(void* obex, obex_info* info)
{
    Shard& s = shard_of(obex);
    std::lock_guard<std::mutex> guard(s.lock);
    if (info)
        s.records[obex] = info;
    else
        s.records.erase(obex);
}

}  // namespace kiv::objects
