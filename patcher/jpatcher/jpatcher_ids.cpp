// Patcher ids: "pat-%ld" from a process-wide counter, and the table from id to live patcher.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "jpatcher/jpatcher_internal.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher {
namespace {

constexpr t_atom_long kTableSlots = 497;
// Flag of entries held by reference.
constexpr t_atom_long kCopied = 0x1;

t_hashtab* s_ids = nullptr;
std::atomic<t_atom_long> s_next_id{1};

// Patchers by the creation parent they were given, so that freeing a patcher finds the ones
// made in it without walking every live patcher. An entry stays until either side is freed;
// its child is checked against the parent it names now.
struct CreationIndex {
    std::mutex lock;
    std::unordered_map<const void*, std::unordered_set<t_jpatcher*>> children;
    std::unordered_map<t_jpatcher*, const void*> parent_of;
};

CreationIndex& creation_index()
{
    static auto* const index = new CreationIndex;  // patchers are freed during static destruction too
    return *index;
}

// Takes x out of the index, as a child and as a parent; returns its children.
std::unordered_set<t_jpatcher*> unindex(t_jpatcher* x)
{
    CreationIndex& index = creation_index();
    std::lock_guard<std::mutex> guard(index.lock);
    if (auto up = index.parent_of.find(x); up != index.parent_of.end()) {
        if (auto siblings = index.children.find(up->second); siblings != index.children.end()) {
            siblings->second.erase(x);
            if (siblings->second.empty())
                index.children.erase(siblings);
        }
        index.parent_of.erase(up);
    }
    std::unordered_set<t_jpatcher*> made;
    if (auto it = index.children.find(x); it != index.children.end()) {
        made.swap(it->second);
        index.children.erase(it);
        for (t_jpatcher* child : made)
            index.parent_of.erase(child);
    }
    return made;
}

}  // namespace

void make_id_table()
{
    if (s_ids)
        return;
    s_ids = hashtab_new(kTableSlots);
    hashtab_readonly(s_ids, 1);
}

symbol* enter_new_patcherid(t_jpatcher* x)
{
    char text[40];
    std::snprintf(text, sizeof text, "pat-%ld", static_cast<long>(s_next_id.fetch_add(1)));
    symbol* id = gensym(text);
    if (s_ids)
        hashtab_storeflags(s_ids, id, x, HASHTAB_FLAG_REFERENCE);
    return id;
}

void remove_patcherid(t_jpatcher* x)
{
    if (!s_ids || !x->patcherid)
        return;
    void* held = nullptr;
    // Only this patcher's own entry: a reset may have given it a newer id since.
    if (hashtab_lookup(s_ids, x->patcherid, &held) == 0 && held == x)
        hashtab_chuckkey(s_ids, x->patcherid);
}

void index_creationparent(t_jpatcher* x)
{
    if (!x->creationparent)
        return;
    CreationIndex& index = creation_index();
    std::lock_guard<std::mutex> guard(index.lock);
    index.children[x->creationparent].insert(x);
    index.parent_of[x] = x->creationparent;
}

void forget_creationparent(t_jpatcher* x)
{
    const std::unordered_set<t_jpatcher*> made = unindex(x);
    for (t_jpatcher* child : made)
        if (child->creationparent == reinterpret_cast<object*>(x))
            child->creationparent = nullptr;
    if (!s_ids)
        return;
    static symbol* s_S = gensym("#S");
    static symbol* s_prototype = gensym("##obexprototype##");
    // The scheduler this patcher owns goes with it; patchers that took it over drop it.
    void* own = nullptr;
    if (object_obex_lookup(x, s_S, &own) != 0 || !own || static_cast<t_scheduler*>(own)->owner != x)
        own = nullptr;
    // So does the prototype table it hands to its subpatchers.
    void* table = nullptr;
    if (!own || object_obex_lookup(x, s_prototype, &table) != 0)
        table = nullptr;
    // Without a scheduler of its own, x left nothing else in other patchers.
    if (!own)
        return;
    t_atom_long count = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(s_ids, &count, &keys);
    for (t_atom_long i = 0; i < count; ++i) {
        void* held = nullptr;
        if (hashtab_lookup(s_ids, keys[i], &held) != 0 || !held || held == x)
            continue;
        auto other = static_cast<t_jpatcher*>(held);
        void* shared = nullptr;
        if (object_obex_lookup(other, s_S, &shared) == 0 && shared == own)
            object_obex_storeflags(other, s_S, nullptr, kCopied);
        if (table && object_obex_lookup(other, s_prototype, &shared) == 0 && shared == table)
            object_obex_chuck(other, s_prototype);
    }
    if (keys)
        sysmem_freeptr(keys);
}

}  // namespace kiv::patcher

extern "C" {

t_jpatcher* jpatcher_frompatcherid(symbol* id)
{
    using namespace kiv::patcher;
    void* held = nullptr;
    if (!s_ids || !id || hashtab_lookup(s_ids, id, &held) != 0)
        return nullptr;
    return static_cast<t_jpatcher*>(held);
}

symbol* jpatcher_getpatcherid(t_jpatcher* x)
{
    return x ? x->patcherid : nullptr;
}

}
