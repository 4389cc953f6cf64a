// Which dictionaries and atom arrays hold which: one table under one mutex, so that the loop
// test and the link it permits are one step and no container's own lock is ever taken.
#include "data/dictionary_nesting.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "data/dictionary_internal.h"
#include "kiv/post.h"

namespace kiv::data {

namespace {

// Links of one direction, each with the number of values that make it.
struct links {
    std::vector<std::pair<void*, uint32_t>> to;

    void add(void* o)
    {
        for (auto& l : to)
            if (l.first == o) {
                ++l.second;
                return;
            }
        to.emplace_back(o, 1);
    }
    // False when there was no such link.
    bool remove(void* o)
    {
        for (auto it = to.begin(); it != to.end(); ++it)
            if (it->first == o) {
                if (--it->second == 0)
                    to.erase(it);
                return true;
            }
        return false;
    }
};

struct node {
    links holders;
    links held;
    bool empty() const { return holders.to.empty() && held.to.empty(); }
};

struct nesting_table {
    std::mutex lock;
    std::unordered_map<void*, node> nodes;
};

nesting_table& table()
{
    static auto* t = new nesting_table;  // never destroyed: containers may be freed at exit
    return *t;
}

// One side of the search: the containers reached from a start along one direction of links.
class reach {
public:
    reach(nesting_table& t, void* start, links node::*dir) : t_(t), dir_(dir) { pending_.push_back(start); }

    bool done() const { return pending_.empty(); }
    // Follows the links of one reached container; true when they lead to target.
    bool step(void* target)
    {
        void* o = pending_.back();
        pending_.pop_back();
        auto it = t_.nodes.find(o);
        if (it == t_.nodes.end())
            return false;
        for (const auto& l : (it->second.*dir_).to) {
            if (l.first == target)
                return true;
            if (seen_.insert(l.first).second)
                pending_.push_back(l.first);
        }
        return false;
    }

private:
    nesting_table& t_;
    links node::*dir_;
    std::vector<void*> pending_;
    std::unordered_set<void*> seen_;
};

// With the table locked: whether child is holder or holds it. The search goes up from holder
// and down from child in turn and ends with the first side that is done, so it costs at most
// twice the smaller of holder's ancestors and child's descendants.
bool would_loop(nesting_table& t, void* holder, void* child)
{
    if (child == holder)
        return true;
    reach up(t, holder, &node::holders);
    reach down(t, child, &node::held);
    for (;;) {
        if (up.step(child))
            return true;
        if (up.done())
            return false;
        if (down.step(holder))
            return true;
        if (down.done())
            return false;
    }
}

void link(nesting_table& t, void* holder, void* child)
{
    t.nodes[child].holders.add(holder);
    t.nodes[holder].held.add(child);
}

void drop_if_empty(nesting_table& t, std::unordered_map<void*, node>::iterator it)
{
    if (it->second.empty())
        t.nodes.erase(it);
}

void unlink(nesting_table& t, void* holder, void* child)
{
    auto c = t.nodes.find(child);
    if (c == t.nodes.end() || !c->second.holders.remove(holder))
        return;
    drop_if_empty(t, c);
    auto h = t.nodes.find(holder);
    if (h != t.nodes.end() && h->second.held.remove(child))
        drop_if_empty(t, h);
}

}  // namespace

void* atom_container(const atom& a)
{
    const dictionary_symbols& s = dict_syms();
    void* o = atom_object_of_class(&a, s.dictionary);
    return o ? o : atom_object_of_class(&a, s.atomarray);
}

bool nest_link(void* holder, const std::vector<void*>& children, bool check)
{
    if (children.empty())
        return true;
    nesting_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    if (check) {
        for (void* c : children) {
            if (would_loop(t, holder, c))
                return false;
        }
    }
    for (void* c : children)
        link(t, holder, c);
    return true;
}

void nest_unlink(void* holder, const std::vector<void*>& children)
{
    if (children.empty())
        return;
    nesting_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    for (void* c : children)
        unlink(t, holder, c);
}

void nest_move(void* from, void* to, const std::vector<void*>& children)
{
    if (children.empty())
        return;
    nesting_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    for (void* c : children) {
        unlink(t, from, c);
        link(t, to, c);
    }
}

void nest_forget(void* container)
{
    nesting_table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.nodes.find(container);
    if (it == t.nodes.end())
        return;
    // Holders that still list it hold a freed object; their links to it go with it.
    for (const auto& l : it->second.holders.to) {
        auto h = t.nodes.find(l.first);
        if (h == t.nodes.end())
            continue;
        std::erase_if(h->second.held.to, [container](const auto& x) { return x.first == container; });
        drop_if_empty(t, h);
    }
    t.nodes.erase(container);
}

bool nest_link_atoms(void* holder, t_atom_long ac, const atom* av, bool check)
{
    held_containers h;
    h.add(ac, av);
    return nest_link(holder, h.list, check);
}

void nest_unlink_atoms(void* holder, t_atom_long ac, const atom* av)
{
    held_containers h;
    h.add(ac, av);
    nest_unlink(holder, h.list);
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
