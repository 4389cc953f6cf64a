// Reads by index remember the last position reached per thread: every change of a list, a list
// freed and another made at its address, and changes from another thread must make it forgotten.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kiv/linklist.h"
#include "kiv/object.h"

namespace {

void* position_item(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

t_linklist* data_list(t_atom_long locktype, intptr_t count, intptr_t first)
{
    t_linklist* x = linklist_new_locktype(locktype);
    linklist_flags(x, LINKLIST_FLAG_DATA);
    for (intptr_t i = 0; i < count; ++i)
        linklist_append(x, position_item(first + i));
    return x;
}

// Every index read back, from the far end first so that each read starts from a remembered one.
void expect_matches(t_linklist* x, const std::vector<intptr_t>& model, const std::string& where)
{
    ASSERT_EQ(linklist_getsize(x), static_cast<t_atom_long>(model.size())) << where;
    for (t_atom_long i = static_cast<t_atom_long>(model.size()) - 1; i >= 0; --i)
        ASSERT_EQ(linklist_getindex(x, i), position_item(model[static_cast<size_t>(i)])) << where << " at " << i;
    for (size_t i = 0; i < model.size(); i += 3)
        ASSERT_EQ(linklist_getindex(x, static_cast<t_atom_long>(i)), position_item(model[i])) << where << " at " << i;
    EXPECT_EQ(linklist_getindex(x, static_cast<t_atom_long>(model.size())), nullptr) << where;
}

t_atom_long descending(void* a, void* b)
{
    return reinterpret_cast<intptr_t>(a) >= reinterpret_cast<intptr_t>(b);
}

struct change {
    const char* name;
    std::function<void(t_linklist*, std::vector<intptr_t>&)> apply;
};

// Each change is made right after a read deep in the list, then every index is read again.
TEST(LinklistPosition, ChangesAfterAReadAreSeenByTheNextRead)
{
    const std::vector<change> changes = {
        {"insert at the front",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_insertindex(x, position_item(900), 0);
             m.insert(m.begin(), 900);
         }},
        {"insert before the read one",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_insertindex(x, position_item(901), 20);
             m.insert(m.begin() + 20, 901);
         }},
        {"chuck the read one",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_chuckindex(x, 25);
             m.erase(m.begin() + 25);
         }},
        {"delete at the front",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_deleteindex(x, 0);
             m.erase(m.begin());
         }},
        {"swap around the read one",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_swap(x, 3, 25);
             std::swap(m[3], m[25]);
         }},
        {"reverse",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_reverse(x);
             std::reverse(m.begin(), m.end());
         }},
        {"rotate",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_rotate(x, 7);
             std::rotate(m.rbegin(), m.rbegin() + 7, m.rend());
         }},
        {"sort",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_sort(x, descending);
             std::sort(m.begin(), m.end(), std::greater<>());
         }},
        {"substitute",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_substitute(x, position_item(m[25]), position_item(902));
             m[25] = 902;
         }},
        {"move before an earlier one",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_movebeforeobjptr(x, position_item(m[30]), position_item(m[2]));
             const intptr_t v = m[30];
             m.erase(m.begin() + 30);
             m.insert(m.begin() + 2, v);
         }},
        {"clear and refill",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             linklist_clear(x);
             m.clear();
             for (intptr_t i = 0; i < 10; ++i) {
                 linklist_append(x, position_item(500 + i));
                 m.push_back(500 + i);
             }
         }},
        {"delete the read one during a walk",
         [](t_linklist* x, std::vector<intptr_t>& m) {
             struct ctx {
                 t_linklist* x;
                 intptr_t target;
             } c{x, m[25]};
             linklist_funall(
                 x,
                 [](void* it, void* arg) -> t_atom_long {
                     auto* c = static_cast<ctx*>(arg);
                     // Reads inside the walk, before and after a change.
                     (void)linklist_getindex(c->x, 25);
                     if (reinterpret_cast<intptr_t>(it) == c->target - 5)
                         linklist_chuckobject(c->x, position_item(c->target));
                     (void)linklist_getindex(c->x, 25);
                     return 0;
                 },
                 &c);
             m.erase(m.begin() + 25);
         }},
    };
    for (t_atom_long locktype : {t_atom_long{LINKLIST_LOCK_MUTEX}, t_atom_long{LINKLIST_LOCK_RWLOCK}, t_atom_long{2}}) {
        for (const auto& c : changes) {
            const std::string where = std::string(c.name) + " locktype " + std::to_string(locktype);
            t_linklist* x = data_list(locktype, 40, 1);
            std::vector<intptr_t> model;
            for (intptr_t i = 1; i <= 40; ++i)
                model.push_back(i);
            ASSERT_EQ(linklist_getindex(x, 25), position_item(26));
            c.apply(x, model);
            expect_matches(x, model, where);
            object_free(x);
        }
    }
}

// Reads alternate between several lists (each forgets the others' positions), and lists are
// freed and made again, often at the same address, with other contents.
TEST(LinklistPosition, SeveralListsAndListsMadeAgainAtTheSameAddress)
{
    std::mt19937 rng(7);
    std::vector<t_linklist*> lists;
    std::vector<std::vector<intptr_t>> models;
    intptr_t next = 1;
    auto make = [&](size_t slot) {
        const auto count = static_cast<intptr_t>(rng() % 50);
        lists[slot] = data_list(LINKLIST_LOCK_MUTEX, count, next);
        models[slot].clear();
        for (intptr_t i = 0; i < count; ++i)
            models[slot].push_back(next + i);
        next += count;
    };
    lists.resize(4);
    models.resize(4);
    for (size_t s = 0; s < lists.size(); ++s)
        make(s);
    int reused = 0;
    for (int round = 0; round < 400; ++round) {
        const size_t s = rng() % lists.size();
        const auto& m = models[s];
        if (!m.empty()) {
            const size_t i = rng() % m.size();
            ASSERT_EQ(linklist_getindex(lists[s], static_cast<t_atom_long>(i)), position_item(m[i])) << round;
        }
        if (rng() % 5 == 0) {
            t_linklist* old = lists[s];
            object_free(old);
            make(s);
            reused += lists[s] == old;
            expect_matches(lists[s], models[s], "remade " + std::to_string(round));
        }
    }
    for (t_linklist* x : lists)
        object_free(x);
    RecordProperty("reused", reused);
}

// A walk by index whose every step walks other lists by index (more of them than are
// remembered), with the walked list changed halfway: each read still finds its item.
TEST(LinklistPosition, NestedWalksOfOtherListsKeepTheOuterReadsRight)
{
    std::vector<intptr_t> outer_model;
    for (intptr_t i = 0; i < 60; ++i)
        outer_model.push_back(1000 + i);
    t_linklist* outer = data_list(LINKLIST_LOCK_MUTEX, 60, 1000);
    std::vector<t_linklist*> inner;
    for (intptr_t k = 0; k < 6; ++k)
        inner.push_back(data_list(LINKLIST_LOCK_MUTEX, 10 + k, 100 * k));
    for (size_t i = 0; i < outer_model.size(); ++i) {
        if (i == 30) {
            linklist_insertindex(outer, position_item(5000), 10);
            outer_model.insert(outer_model.begin() + 10, 5000);
        }
        ASSERT_EQ(linklist_getindex(outer, static_cast<t_atom_long>(i)), position_item(outer_model[i])) << i;
        t_linklist* in = inner[i % inner.size()];
        const auto n = linklist_getsize(in);
        for (t_atom_long j = 0; j < n; ++j)
            ASSERT_EQ(linklist_getindex(in, j), position_item(static_cast<intptr_t>(100 * (i % inner.size())) + j)) << i;
    }
    for (t_linklist* x : inner)
        object_free(x);
    object_free(outer);
}

// One thread reads deep in a list, another changes it, the first reads again; then both run
// freely, one reading by index and the other inserting and removing (run under TSan too).
TEST(LinklistPosition, ChangesFromAnotherThreadAreSeen)
{
    for (t_atom_long locktype : {t_atom_long{LINKLIST_LOCK_MUTEX}, t_atom_long{LINKLIST_LOCK_RWLOCK}}) {
        t_linklist* x = data_list(locktype, 100, 1);
        ASSERT_EQ(linklist_getindex(x, 60), position_item(61));
        std::thread([x] { linklist_insertindex(x, position_item(1000), 10); }).join();
        EXPECT_EQ(linklist_getindex(x, 60), position_item(60));
        std::thread([x] { linklist_chuckindex(x, 0); }).join();
        EXPECT_EQ(linklist_getindex(x, 59), position_item(60));

        // The writer keeps 99 or 100 items, so every index read below is always present.
        // The writer starts once the reader reads, so that the two overlap however the threads
        // are scheduled.
        std::atomic<bool> reading{false};
        std::atomic<bool> stop{false};
        std::thread writer([x, &reading, &stop] {
            while (!reading.load())
                std::this_thread::yield();
            for (int round = 0; round < 3000; ++round) {
                linklist_insertindex(x, position_item(5000 + round), round % 50);
                linklist_chuckindex(x, (round * 7) % 50);
            }
            stop = true;
        });
        int reads = 0;
        do {
            for (t_atom_long i = 0; i < 50; i += 7) {
                void* got = linklist_getindex(x, i);
                EXPECT_NE(got, nullptr) << i;
                ++reads;
            }
            reading = true;
        } while (!stop.load());
        writer.join();
        EXPECT_EQ(linklist_getsize(x), 100);
        object_free(x);
        EXPECT_GT(reads, 0);
    }
}

}  // namespace
