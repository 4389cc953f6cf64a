// Which dictionaries and atom arrays hold which: one table under one mutex, so that the loop
// test and the link it permits are one step and no container's own lock is ever taken.
#include "dictionary/dictionary_nesting.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dictionary/dictionary_internal.h"
#include "kiv/post.h"
#include "platform/small_blocks.h"
#include "atoms/atomarray_internal.h"

namespace kiv::data {

namespace {

struct node;

// Links of one direction: the containers at the other end, each with its record and the
// number of values that make the link. The first in place; the others, made when there are
// more, in a short list, then a table (a dictionary or array holding many containers).
class links {
public:
    // A link already kept elsewhere is counted there, never kept twice (the first place is free
    // again once its link went).
    void add(void* o, node* n)
    {
        if (one_.o == o) {
            ++one_.count;
        } else if (rest_ && rest_->many) {
            auto& l = (*rest_->many)[o];
            l.n = n;
            ++l.count;
        } else if (auto it = find_few(o); rest_ && it != rest_->few.end()) {
            ++it->count;
        } else if (!one_.o) {
            one_ = {o, n, 1};
        } else {
            if (!rest_)
                rest_ = std::make_unique<rest>();
            if (rest_->few.size() < kFew) {
                rest_->few.push_back({o, n, 1});
                return;
            }
            auto table = std::make_unique<std::unordered_map<void*, entry>>();
            for (const link& l : rest_->few)
                table->emplace(l.o, entry{l.n, l.count});
            auto& l = (*table)[o];
            l.n = n;
            ++l.count;
            rest_->many = std::move(table);
            rest_->few.clear();
        }
    }
    // The record linked to o, one link fewer; null when there was no such link.
    node* remove(void* o)
    {
        if (one_.o == o) {
            node* n = one_.n;
            if (--one_.count == 0)
                one_ = {};
            return n;
        }
        if (!rest_)
            return nullptr;
        if (rest_->many) {
            auto it = rest_->many->find(o);
            if (it == rest_->many->end())
                return nullptr;
            node* n = it->second.n;
            if (--it->second.count == 0)
                rest_->many->erase(it);
            return n;
        }
        auto it = find_few(o);
        if (it == rest_->few.end())
            return nullptr;
        node* n = it->n;
        if (--it->count == 0)
            erase_few(it);
        return n;
    }
    // Forgets every link to o.
    void remove_all(void* o)
    {
        if (one_.o == o)
            one_ = {};
        else if (!rest_)
            return;
        else if (rest_->many)
            rest_->many->erase(o);
        else if (auto it = find_few(o); it != rest_->few.end())
            erase_few(it);
    }
    bool empty() const
    {
        return !one_.o && (!rest_ || (rest_->few.empty() && (!rest_->many || rest_->many->empty())));
    }
    void clear()
    {
        one_ = {};
        rest_.reset();
    }
    // Calls f(container, record) for each link until it returns true; whether it did.
    template <class F>
    bool any_of(F f) const
    {
        if (one_.o && f(one_.o, one_.n))
            return true;
        if (!rest_)
            return false;
        for (const link& l : rest_->few)
            if (f(l.o, l.n))
                return true;
        if (rest_->many)
            for (const auto& [o, l] : *rest_->many)
                if (f(o, l.n))
                    return true;
        return false;
    }

private:
    struct link {
        void* o = nullptr;
        node* n = nullptr;
        uint32_t count = 0;
    };
    struct entry {
        node* n = nullptr;
        uint32_t count = 0;
    };
    // The links beyond the first.
    struct rest {
        std::vector<link> few;
        std::unique_ptr<std::unordered_map<void*, entry>> many;
    };
    static constexpr size_t kFew = 8;
    // Meaningful only with rest_ made.
    std::vector<link>::iterator find_few(void* o)
    {
        if (!rest_)
            return {};
        return std::find_if(rest_->few.begin(), rest_->few.end(), [o](const link& l) { return l.o == o; });
    }
    // The list goes when its last link does.
    void erase_few(std::vector<link>::iterator it)
    {
        rest_->few.erase(it);
        if (rest_->few.empty() && !rest_->many)
            rest_.reset();
    }
    link one_;
    std::unique_ptr<rest> rest_;
};

// The record of a container that holds or is held by another: made on its first link, freed
// when its last link goes or with the container. The container's nesting field points to it.
struct node {
    void** slot;
    links holders;
    links held;
};
// Every parsed or cloned container has one: kept to one small block class.
static_assert(sizeof(node) <= 80);

std::mutex& nesting_lock()
{
    static auto* m = new std::mutex;  // never destroyed: containers may be freed at exit
    return *m;
}

// The nesting field of a live container.
void** slot_of(void* container)
{
    if (object_classname(container) == dict_syms().dictionary)
        return &static_cast<t_dictionary*>(container)->nesting;
    return kiv::atomarrays::nesting_slot(static_cast<t_atomarray*>(container));
}

node* record(void** slot)
{
    return static_cast<node*>(std::atomic_ref<void*>(*slot).load(std::memory_order_acquire));
}

void set_record(void** slot, node* n)
{
    std::atomic_ref<void*>(*slot).store(n, std::memory_order_release);
}

// With the lock held: the record of a live container, made when it has none (null without memory).
node* node_of(void* container)
{
    void** slot = slot_of(container);
    if (node* n = record(slot))
        return n;
    // Untracked small blocks: records are made and freed for every nested value of a parse or
    // clone, and never leave this file.
    void* block = kiv::platform::small_block_alloc(sizeof(node));
    if (!block)
        return nullptr;
    auto n = new (block) node{slot, {}, {}};
    set_record(slot, n);
    return n;
}

void free_node(node* n)
{
    n->~node();
    kiv::platform::small_block_free(n, sizeof(node));
}

void drop_if_unlinked(node* n)
{
    if (n->holders.empty() && n->held.empty()) {
        set_record(n->slot, nullptr);
        free_node(n);
    }
}

// One side of the search: the records reached from a start along one direction of links.
class reach {
public:
    reach(node* start, links node::*dir) : dir_(dir) { pending_.push_back(start); }

    bool done() const { return pending_.empty(); }
    // Follows the links of one reached record; true when they lead to target.
    bool step(node* target)
    {
        node* n = pending_.back();
        pending_.pop_back();
        return (n->*dir_).any_of([&](void*, node* next) {
            if (next == target)
                return true;
            if (seen_.insert(next).second)
                pending_.push_back(next);
            return false;
        });
    }

private:
    links node::*dir_;
    std::vector<node*> pending_;
    std::unordered_set<node*> seen_;
};

// With the lock held: whether child is holder or holds it. The search goes up from holder
// and down from child in turn and ends with the first side that is done, so it costs at most
// twice the smaller of holder's ancestors and child's descendants.
bool would_loop(void* holder, void* child)
{
    if (child == holder)
        return true;
    // Usually one side has nowhere to go: a holder held by nothing, or a value holding nothing.
    node* h = record(slot_of(holder));
    node* c = record(slot_of(child));
    if (!h || !c || h->holders.empty() || c->held.empty())
        return false;
    reach up(h, &node::holders);
    reach down(c, &node::held);
    for (;;) {
        if (up.step(c))
            return true;
        if (up.done())
            return false;
        if (down.step(h))
            return true;
        if (down.done())
            return false;
    }
}

// With the lock held: one more link; false without memory, or for a container into itself.
bool link(void* holder, void* child)
{
    if (holder == child)
        return false;
    node* h = node_of(holder);
    node* c = h ? node_of(child) : nullptr;
    try {
        if (c) {
            c->holders.add(holder, h);
            h->held.add(child, c);
            return true;
        }
    } catch (const std::bad_alloc&) {
        c->holders.remove(holder);
    }
    if (c)
        drop_if_unlinked(c);
    if (h)
        drop_if_unlinked(h);
    return false;
}

// With the lock held: one link fewer; false when there was none. Only the (live) holder is read: a value freed while held
// by reference took its links with it, so it is found no more and never touched.
bool unlink(void* holder, void* child)
{
    node* h = record(slot_of(holder));
    node* c = h ? h->held.remove(child) : nullptr;
    if (!c)
        return false;
    c->holders.remove(holder);
    drop_if_unlinked(c);
    drop_if_unlinked(h);
    return true;
}

}  // namespace

void* atom_container(const atom& a)
{
    if (a.a_type != atomtype_object)
        return nullptr;
    void* o = a.a_w.w_obj;
    if (!o || object_isnogood(o))
        return nullptr;
    // One class look-up for both kinds.
    symbol* cls = object_classname(o);
    const dictionary_symbols& s = dict_syms();
    return cls == s.dictionary || cls == s.atomarray ? o : nullptr;
}

bool nest_link(void* holder, const held_containers& children, bool check)
{
    if (children.empty())
        return true;
    std::lock_guard<std::mutex> g(nesting_lock());
    if (check)
        for (size_t i = 0; i < children.size(); ++i)
            if (would_loop(holder, children[i]))
                return false;
    for (size_t i = 0; i < children.size(); ++i) {
        if (!link(holder, children[i])) {
            while (i-- > 0)
                unlink(holder, children[i]);
            return false;
        }
    }
    return true;
}

void nest_unlink(void* holder, const held_containers& children)
{
    if (children.empty())
        return;
    std::lock_guard<std::mutex> g(nesting_lock());
    for (size_t i = 0; i < children.size(); ++i)
        unlink(holder, children[i]);
}

void nest_move(void* from, void* to, const held_containers& children)
{
    if (children.empty())
        return;
    std::lock_guard<std::mutex> g(nesting_lock());
    for (size_t i = 0; i < children.size(); ++i) {
        if (unlink(from, children[i]))
            link(to, children[i]);
    }
}

namespace {

// With the lock held: o (whose record is n) no longer holds anything. A record left without
// links is freed; one that still holds o keeps its link to it.
void cut_held(node* n, void* o)
{
    n->held.any_of([o](void*, node* c) {
        c->holders.remove_all(o);
        drop_if_unlinked(c);
        return false;
    });
    n->held.clear();
}

// The record of a container, when it has one, with the lock held for the caller.
template <class F>
void with_record(void* container, F f)
{
    void** slot = slot_of(container);
    if (!record(slot))
        return;
    std::lock_guard<std::mutex> g(nesting_lock());
    if (node* n = record(slot))
        f(n);
}

}  // namespace

void nest_drop_all(void* holder)
{
    with_record(holder, [holder](node* n) {
        cut_held(n, holder);
        drop_if_unlinked(n);
    });
}

void nest_forget(void* container)
{
    with_record(container, [container](node* n) {
        cut_held(n, container);
        // Holders that still hold it (by reference) hold a freed object: their links to it go.
        n->holders.any_of([container](void*, node* h) {
            h->held.remove_all(container);
            drop_if_unlinked(h);
            return false;
        });
        set_record(n->slot, nullptr);
        free_node(n);
    });
}

bool nest_link_atoms(void* holder, t_atom_long ac, const atom* av, bool check)
{
    held_containers h;
    h.add(ac, av);
    return nest_link(holder, h, check);
}

void nest_unlink_atoms(void* holder, t_atom_long ac, const atom* av)
{
    held_containers h;
    h.add_leaving(ac, av);
    nest_unlink(holder, h);
}

namespace {

// Copies nested in copies on this thread, and whether one of them went too deep.
thread_local int t_copy_depth = 0;
thread_local bool t_copy_too_deep = false;

}  // namespace

bool copy_enter()
{
    if (++t_copy_depth > kMaxCopyDepth)
        t_copy_too_deep = true;
    return !t_copy_too_deep;
}

bool copy_leave(const char* caller)
{
    if (--t_copy_depth > 0 || !t_copy_too_deep)
        return true;
    t_copy_too_deep = false;
    object_error(nullptr, "%s: values nested deeper than %d levels", caller, kMaxCopyDepth);
    return false;
}

}  // namespace kiv::data
