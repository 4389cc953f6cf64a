// Dictionary: the hash table made only once the entries pass the threshold or someone needs it,
// and the dictionaries whose table could not be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "data/hashtab_internal.h"
#include "test_dictionary_support.h"

namespace {

using namespace kiv::test;
using kiv::data::kEagerTableThreshold;
using kiv::data::kTableThreshold;

symbol* table_key(int i)
{
    return S(("table_key_" + std::to_string(i)).c_str());
}

std::vector<std::string> slot_keys(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    for (long i = 0; i < n; ++i)
        out.push_back(keys[i]->name);
    dictionary_freekeys(d, n, keys);
    return out;
}

// One step of a script played on two dictionaries.
enum class op { append, replace, remove, chuck, funall_remove_odd, funall_remove_odd_then_table, slots, sort };

struct step {
    op what;
    int first;
    int count;
};

void remove_odd(t_dictionary_entry* e, void* arg)
{
    auto d = static_cast<t_dictionary*>(arg);
    symbol* k = e->key;
    if (e->value.a_w.w_long % 2) {
        dictionary_deleteentry(d, k);
        EXPECT_EQ(dictionary_hasentry(d, k), 0) << k->name;
    }
}

void remove_odd_then_table(t_dictionary_entry* e, void* arg)
{
    remove_odd(e, arg);
    kiv::data::dictionary_table(static_cast<t_dictionary*>(arg));
}

// Later keys first: the reverse of the order the scripts store them in.
t_atom_long table_key_after(void* a, void* b)
{
    return std::strcmp(static_cast<t_dictionary_entry*>(a)->key->name, static_cast<t_dictionary_entry*>(b)->key->name) >= 0;
}

void play(t_dictionary* d, const step& s)
{
    switch (s.what) {
    case op::append:
    case op::replace:
        for (int i = s.first; i < s.first + s.count; ++i)
            ASSERT_EQ(dictionary_appendlong(d, table_key(i), s.what == op::append ? i : i + 1000), 0) << i;
        break;
    case op::remove:
        for (int i = s.first; i < s.first + s.count; ++i)
            ASSERT_EQ(dictionary_deleteentry(d, table_key(i)), 0) << i;
        break;
    case op::chuck:
        for (int i = s.first; i < s.first + s.count; ++i)
            ASSERT_EQ(dictionary_chuckentry(d, table_key(i)), 0) << i;
        break;
    case op::slots:
        ASSERT_EQ(kiv::data::dictionary_setslotcount(d, s.count), 0);
        break;
    case op::sort:
        ASSERT_EQ(dictionary_sortentries(d, table_key_after), 0);
        break;
    case op::funall_remove_odd:
    case op::funall_remove_odd_then_table:
        // Removals and a table made in the middle of a walk of the entries.
        dictionary_funall(
            d,
            s.what == op::funall_remove_odd ? remove_odd : remove_odd_then_table,
            d);
        break;
    }
}

// What the two dictionaries must agree on after each step.
void expect_same(t_dictionary* lazy, t_dictionary* eager, int keys, const std::string& where)
{
    EXPECT_EQ(dictionary_getentrycount(lazy), dictionary_getentrycount(eager)) << where;
    EXPECT_EQ(ordered_keys(lazy), ordered_keys(eager)) << where;
    for (int i = 0; i < keys; ++i) {
        t_atom_long a = -1;
        t_atom_long b = -1;
        EXPECT_EQ(dictionary_getlong(lazy, table_key(i), &a), dictionary_getlong(eager, table_key(i), &b)) << where << " " << i;
        EXPECT_EQ(a, b) << where << " " << i;
    }
}

TEST(DictionaryTable, LateTableEqualsATableMadeAtOnce)
{
    const int T = static_cast<int>(kTableThreshold);
    const int E = static_cast<int>(kEagerTableThreshold);
    const struct {
        const char* name;
        t_atom_long slots;
        std::vector<step> steps;
        bool table_made;  // by the stores alone
        // Not 0: the slot count changed while no table was due, so the table is made later from
        // the entries in insertion order with this many slots, as stores into a table made at
        // once with this many would have made it. A table made at once and resized
        // orders each slot by the old slots, which hang on the keys' addresses.
        t_atom_long late_slots = 0;
    } cases[] = {
        {"below", 0, {{op::append, 0, T - 1}}, false},
        {"at", 0, {{op::append, 0, T}}, false},
        {"past", 0, {{op::append, 0, T + 1}}, false},
        {"past the eager threshold", 0, {{op::append, 0, E + 1}}, true},
        {"many", 0, {{op::append, 0, 3 * E}, {op::remove, E, E}, {op::replace, 0, 2 * E}}, true},
        {"replaced below", 3, {{op::append, 0, T}, {op::replace, 2, 5}}, false},
        {"removed and stored again", 3,
         {{op::append, 0, T}, {op::remove, 1, 3}, {op::append, 1, 2}, {op::chuck, 5, 2}, {op::append, 5, 1}},
         false},
        {"past after removals", 3,
         {{op::append, 0, T}, {op::remove, 0, 4}, {op::append, T, 4}, {op::append, 0, 2}, {op::append, 2, 1}},
         false},
        {"removed past the threshold", 3, {{op::append, 0, 2 * T}, {op::remove, 3, T}, {op::append, 4, 3}}, false},
        {"removed after the table", 3, {{op::append, 0, 2 * E}, {op::remove, 3, E}, {op::append, 4, 3}}, true},
        // A resize reorders each slot's entries as the old slots held them.
        {"resized past the threshold", 3, {{op::append, 0, 2 * T}, {op::slots, 0, 7}, {op::append, 2 * T, 3}}, true},
        {"resized after removals below it", 3,
         {{op::append, 0, T + 1}, {op::remove, 0, 6}, {op::slots, 0, 5}, {op::append, 0, 2}}, true},
        // A sort reorders the entries, not a made table's slots.
        {"sorted past the threshold", 3, {{op::append, 0, 2 * T}, {op::sort, 0, 0}, {op::append, 2 * T, 2}}, true},
        {"resized below the threshold", 3, {{op::append, 0, T}, {op::slots, 0, 5}, {op::append, T, 2}}, false, 5},
        {"removed during a walk", 3, {{op::append, 0, T}, {op::funall_remove_odd, 0, 0}, {op::append, 1, 1}},
         false},
        {"table made during a walk", 3, {{op::append, 0, T}, {op::funall_remove_odd_then_table, 0, 0}}, true},
        {"walk then past", 3, {{op::append, 0, T}, {op::funall_remove_odd, 0, 0}, {op::append, T, T}}, false},
        {"walk then past the eager threshold", 3,
         {{op::append, 0, T}, {op::funall_remove_odd, 0, 0}, {op::append, T, E}}, true},
    };
    for (const auto& c : cases) {
        Dict lazy = make_dict(c.slots);
        Dict eager = make_dict(c.slots);
        ASSERT_NE(kiv::data::dictionary_table(eager.get()), nullptr) << c.name;
        int keys = 0;
        for (const step& s : c.steps) {
            play(lazy.get(), s);
            play(eager.get(), s);
            keys = std::max(keys, s.first + s.count);
            expect_same(lazy.get(), eager.get(), keys + 1, c.name);
        }
        EXPECT_EQ(kiv::data::made_table(lazy.get()) != nullptr, c.table_made) << c.name;
        // Asking for the slot order makes the table; it must be the one stores would have made.
        if (c.late_slots) {
            // Made at once, so that the late table is compared with stores, not with another late table.
            Dict made = make_dict(c.late_slots);
            ASSERT_NE(kiv::data::dictionary_table(made.get()), nullptr) << c.name;
            for (const std::string& k : ordered_keys(lazy.get()))
                ASSERT_EQ(dictionary_appendlong(made.get(), S(k.c_str()), 0), 0) << c.name;
            EXPECT_EQ(slot_keys(lazy.get()), slot_keys(made.get())) << c.name;
        } else {
            EXPECT_EQ(slot_keys(lazy.get()), slot_keys(eager.get())) << c.name;
        }
        EXPECT_NE(kiv::data::made_table(lazy.get()), nullptr) << c.name;
        EXPECT_EQ(kiv::data::dictionary_slotcount(lazy.get()), kiv::data::dictionary_slotcount(eager.get()))
            << c.name;
        expect_same(lazy.get(), eager.get(), keys + 1, c.name);
    }
}

TEST(DictionaryTable, OwnedValuesAreFreedOnceBeforeAndAfterTheTable)
{
    for (int stored : {2, static_cast<int>(kTableThreshold) + 3}) {
        frees().clear();
        {
            Dict d = make_dict();
            for (int i = 0; i < stored; ++i)
                ASSERT_EQ(dictionary_appendobject(d.get(), table_key(i), &make_plain(100 + i)->ob), 0);
            // Replacing frees the old value; removing frees it; chucking hands it back.
            ASSERT_EQ(dictionary_appendobject(d.get(), table_key(0), &make_plain(200)->ob), 0);
            EXPECT_EQ(frees().count(100), 1) << stored;
            ASSERT_EQ(dictionary_deleteentry(d.get(), table_key(1)), 0);
            EXPECT_EQ(frees().count(101), 1) << stored;
            EXPECT_EQ(dictionary_hasentry(d.get(), table_key(1)), 0) << stored;
            object* back = nullptr;
            ASSERT_EQ(dictionary_getobject(d.get(), table_key(0), &back), 0);
            ASSERT_EQ(dictionary_chuckentry(d.get(), table_key(0)), 0);
            EXPECT_EQ(frees().count(200), 0) << stored;
            EXPECT_EQ(dictionary_hasentry(d.get(), table_key(0)), 0) << stored;
            EXPECT_EQ(dictionary_getentrycount(d.get()), stored - 2) << stored;
            object_free(back);
        }
        for (int i = 2; i < stored; ++i)
            EXPECT_EQ(frees().count(100 + i), 1) << stored << " " << i;
    }
}

TEST(DictionaryTable, ALateTableTakesTheReadOnlySwitch)
{
    const struct {
        bool readonly;
        bool past_threshold;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        Dict d = make_dict();
        dictionary_readonly(d.get(), c.readonly ? 1 : 0);
        const int n = c.past_threshold ? static_cast<int>(kTableThreshold) + 1 : 2;
        for (int i = 0; i < n; ++i)
            dictionary_appendlong(d.get(), table_key(i), i);
        t_hashtab* t = kiv::data::dictionary_table(d.get());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->readonly.load() != 0, c.readonly) << c.readonly << c.past_threshold;
        // Switching afterwards reaches the table.
        dictionary_readonly(d.get(), c.readonly ? 0 : 1);
        EXPECT_EQ(t->readonly.load() != 0, !c.readonly) << c.readonly << c.past_threshold;
    }
}

TEST(DictionaryTable, ReplacementsNotifyOnlyAMadeTable)
{
    Dict d = make_dict();
    dictionary_appendlong(d.get(), S("k"), 1);
    dictionary_appendlong(d.get(), S("k"), 2);
    // Nobody could have attached to a table that does not exist; replacing does not make one.
    EXPECT_EQ(kiv::data::made_table(d.get()), nullptr);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d.get(), S("k"), &v), 0);
    EXPECT_EQ(v, 2);
}

TEST(DictionaryTable, ATableThatCannotBeMadeAnswersAbsent)
{
    // A slot array that cannot be allocated.
    Dict d = make_dict(LLONG_MAX);
    ASSERT_TRUE(d);
    EXPECT_EQ(kiv::data::dictionary_table(d.get()), nullptr);
    EXPECT_EQ(kiv::data::dictionary_slotcount(d.get()), 0);

    frees().clear();
    tracked* o = make_plain(7);
    const atom av[] = {A(1L), A(2L)};
    EXPECT_EQ(dictionary_appendlong(d.get(), S("a"), 1), -1);
    EXPECT_EQ(dictionary_appendsym(d.get(), S("b"), S("x")), -1);
    EXPECT_EQ(dictionary_appendatoms(d.get(), S("c"), 2, av), -1);
    EXPECT_EQ(dictionary_appendobject(d.get(), S("o"), &o->ob), -1);
    // A value that was not stored stays the caller's.
    EXPECT_EQ(frees().count(7), 0);
    object_free(o);
    EXPECT_EQ(dictionary_hasentry(d.get(), S("a")), 0);
    EXPECT_EQ(dictionary_getentrycount(d.get()), 0);
    EXPECT_TRUE(slot_keys(d.get()).empty());
    EXPECT_TRUE(ordered_keys(d.get()).empty());
    EXPECT_EQ(dictionary_deleteentry(d.get(), S("a")), -1);

    // Clearing gives it a default table again.
    EXPECT_EQ(dictionary_clear(d.get()), 0);
    EXPECT_EQ(dictionary_appendlong(d.get(), S("a"), 1), 0);
    EXPECT_EQ(dictionary_hasentry(d.get(), S("a")), 1);
    EXPECT_EQ(kiv::data::dictionary_slotcount(d.get()), 59);
}

TEST(DictionaryTable, CloneKeepsTheSourceSlotCountWithoutMakingTables)
{
    Dict src = make_dict(7);
    for (int i = 0; i < 5; ++i)
        dictionary_appendlong(src.get(), table_key(i), i);
    Dict copy(dictionary_clone(src.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(kiv::data::made_table(src.get()), nullptr);
    EXPECT_EQ(kiv::data::made_table(copy.get()), nullptr);
    EXPECT_EQ(kiv::data::dictionary_slotcount(copy.get()), 7);
    EXPECT_EQ(slot_keys(copy.get()), slot_keys(src.get()));
}

}  // namespace
