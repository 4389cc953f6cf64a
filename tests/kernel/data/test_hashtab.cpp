// Hash table: slot counts, the store rules and flags, notifications, key arrays, removal-safe visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"
#include "registry/registry_container_notify.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "support/log_capture.h"

namespace {

// Values: objects that record their frees and the messages they receive.
struct value {
    // The object header stays the first member, so the pointer from object_alloc can be cast to
    // value* and the same address handed back to object_free.
    object ob;
    int id;
};

// Ids are appended in the order of the frees, so a test that compares this vector checks how often
// and in what order values were freed. The Hashtab fixture clears it before each of its tests.
std::vector<int> g_hashtab_freed;
std::vector<int> g_hashtab_pinged;

// Given to class_new as the free method, so it runs while the object's memory is still there and
// id can be read.
void value_free(value* x)
{
    g_hashtab_freed.push_back(x->id);
}

void* value_ping(value* x)
{
    g_hashtab_pinged.push_back(x->id);
    return nullptr;
}

// The class is built once, by the initialiser of the local static on the first call. Later calls
// return the same pointer, so all values share one class.
kivclass* value_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("test_hashtab_value", nullptr, kiv::objects::as_method(&value_free),
                                sizeof(value), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&value_ping), "ping", atomtype_cant, 0);
        return k;
    }();
    return c;
}

// The caller owns the new value until a table takes it. A table that refuses it, holds it by
// reference or chucks it leaves the freeing to the test.
value* make_value(int id)
{
    auto x = static_cast<value*>(object_alloc(value_class()));
    x->id = id;
    return x;
}

// Notifications of the table under test.
struct notification {
    std::string message;
    // Taken from the data argument of the notification. For entry messages it is the entry's key,
    // and for hashtab_free it can be null.
    symbol* key;
};
std::vector<notification> g_hashtab_notes;
// Only compared by address. A test that replaces the fixture's table has to set this too, or the
// new table's notifications are dropped.
void* g_watched = nullptr;

// There is one observer for the whole process and it is told of other servers as well. Filtering
// on g_watched keeps their messages out of the exact sequences that the tests compare.
void observe_hashtab(void* server, symbol* message, void* data)
{
    if (server == g_watched)
        g_hashtab_notes.push_back({message->name, static_cast<symbol*>(data)});
}

// Leaves the keys out, so a test can compare the order of the messages in one expression and look
// at a key separately where it matters.
std::vector<std::string> messages()
{
    std::vector<std::string> out;
    for (const notification& n : g_hashtab_notes)
        out.push_back(n.message);
    return out;
}

// Counts the allocator's refusals to free a block again: proof that the block was released.
int refused_frees(const kiv::test::LogCapture& log)
{
    int n = 0;
    // The comparison adds 0 or 1, so a log line counts once however often the text occurs in it.
    for (const std::string& line : log.lines())
        n += line.find("sysmem_freeptr: trying to free bad ptr") != std::string::npos;
    return n;
}

class Hashtab : public ::testing::Test {
protected:
    // The lists are cleared first and the observer is installed last, so nothing from an earlier
    // test or from making the table is recorded.
    void SetUp() override
    {
        g_hashtab_freed.clear();
        g_hashtab_pinged.clear();
        g_hashtab_notes.clear();
        table = hashtab_new(0);
        g_watched = table;
        kiv::objects::set_notify_observer(observe_hashtab);
    }
    // Tests that free the table themselves set it to null, which keeps it from being freed twice
    // here. The observer is removed so that later tests start with none set, which
    // HashtabListeners asserts.
    void TearDown() override
    {
        if (table)
            object_free(table);
        kiv::objects::set_notify_observer(nullptr);
        g_watched = nullptr;
    }
    t_hashtab* table = nullptr;
    // gensym returns the same symbol for the same name, so a key can be made again from its text
    // anywhere in a test and still match by address.
    symbol* a = gensym("alpha");
    symbol* b = gensym("beta");
};

struct slot_case {
    t_atom_long requested;
    t_atom_long slots;
};

class HashtabSlots : public ::testing::TestWithParam<slot_case> {};

TEST_P(HashtabSlots, RoundsTheRequest)
{
    t_hashtab* x = hashtab_new(GetParam().requested);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->slotcount, GetParam().slots);
    object_free(x);
}

// Zero and negative requests fall back to 59 slots, and 60 is raised to 61. Requests of 1 and 13
// are kept as they are, so a table of one slot is possible and other tests rely on it.
INSTANTIATE_TEST_SUITE_P(Cases, HashtabSlots,
                         ::testing::Values(slot_case{0, 59}, slot_case{-3, 59}, slot_case{60, 61}, slot_case{1, 1},
                                           slot_case{13, 13}),
                         [](const auto& info) {
                             // A test name may not contain a minus sign, so the sign is spelt out:
                             // the case {-3, 59} is named Minus3Gives59.
                             const t_atom_long r = info.param.requested;
                             return (r < 0 ? "Minus" + std::to_string(-r) : std::to_string(r)) + "Gives" +
                                    std::to_string(info.param.slots);
                         });

TEST_F(Hashtab, StoringAKeyTwiceFreesTheFirstObject)
{
    EXPECT_EQ(hashtab_store(table, a, make_value(1)), 0);
    EXPECT_EQ(hashtab_store(table, b, make_value(2)), 0);
    EXPECT_EQ(hashtab_store(table, a, make_value(3)), 0);
    // The third store replaces the value under alpha, so value 1 is freed at once. The entry is
    // reused in the count, which stays at 2.
    EXPECT_EQ(g_hashtab_freed, std::vector<int>{1});
    EXPECT_EQ(hashtab_getsize(table), 2);
    void* v = nullptr;
    EXPECT_EQ(hashtab_lookup(table, a, &v), 0);
    EXPECT_EQ(static_cast<value*>(v)->id, 3);
    // A replacement is announced as a new entry. No hashtab_entry_free is sent for the value that
    // was dropped.
    EXPECT_EQ(messages(), (std::vector<std::string>{"hashtab_entry_new", "hashtab_entry_new", "hashtab_entry_new"}));
    EXPECT_EQ(g_hashtab_notes[2].key, a);
}

TEST_F(Hashtab, StoringTheSameObjectAgainKeepsIt)
{
    value* v = make_value(1);
    hashtab_store(table, a, v);
    // The old and the new value are the same pointer here. Freeing the old one as in an ordinary
    // replacement would leave the table holding a dead object, so the store must see that they are
    // equal.
    hashtab_store(table, a, v);
    EXPECT_TRUE(g_hashtab_freed.empty());
    EXPECT_EQ(hashtab_delete(table, a), 0);
    EXPECT_EQ(g_hashtab_freed, std::vector<int>{1});
}

TEST_F(Hashtab, RefuseFlagPostsCollisionAndKeepsOldValue)
{
    kiv::test::LogCapture log;
    hashtab_store(table, a, make_value(1));
    value* second = make_value(2);
    // A refused store returns -1 and does not take the value over. That is why second is still
    // alive and can be stored under beta further down.
    EXPECT_EQ(hashtab_storeflags(table, a, second, HASHTAB_FLAG_REFUSE), -1);
    EXPECT_TRUE(log.contains("hashtab_storeflags: collison (alpha)"));
    void* v = nullptr;
    hashtab_lookup(table, a, &v);
    EXPECT_EQ(static_cast<value*>(v)->id, 1);
    EXPECT_TRUE(g_hashtab_freed.empty());
    // Only the first store is announced, as the refused one changed nothing.
    EXPECT_EQ(messages(), std::vector<std::string>{"hashtab_entry_new"});
    // A key not present yet is stored, and the control bit is not kept.
    EXPECT_EQ(hashtab_storeflags(table, b, second, HASHTAB_FLAG_REFUSE), 0);
    EXPECT_EQ(hashtab_getkeyflags(table, b), 0);
}

TEST_F(Hashtab, AddFlagAllowsADuplicateKey)
{
    hashtab_store(table, a, make_value(1));
    // With the add flag an existing key is neither replaced nor refused, so one key now has two
    // entries and the size counts both.
    EXPECT_EQ(hashtab_storeflags(table, a, make_value(2), HASHTAB_FLAG_ADD), 0);
    EXPECT_EQ(hashtab_getsize(table), 2);
    void* v = nullptr;
    hashtab_lookup(table, a, &v);
    EXPECT_EQ(static_cast<value*>(v)->id, 1);
    // Lookup and delete both act on the oldest entry of a repeated key. Deleting once removes
    // value 1 and uncovers value 2, which was hidden behind it.
    EXPECT_EQ(hashtab_delete(table, a), 0);
    hashtab_lookup(table, a, &v);
    EXPECT_EQ(static_cast<value*>(v)->id, 2);
}

TEST_F(Hashtab, ReferenceAndMemoryTableFlags)
{
    kiv::test::LogCapture log;
    // Entries stored without flags of their own follow the flags of the table. With both bits set,
    // a replacement leaves the old block alone while a clear releases the blocks that are still
    // stored.
    hashtab_flags(table, HASHTAB_FLAG_REFERENCE | HASHTAB_FLAG_MEMORY);
    void* replaced = sysmem_newptr(16);
    void* cleared = sysmem_newptr(16);
    hashtab_store(table, a, replaced);
    hashtab_store(table, a, cleared);
    // At this point only the second block is in the table, as the second store pushed the first
    // one out.
    hashtab_clear(table);
    EXPECT_EQ(hashtab_getsize(table), 0);
    sysmem_freeptr(replaced);  // still live: released here, without complaint
    // The count is read before and after the second free. It goes from 0 to 1 only if the clear
    // had released that block already and the first block had still been live.
    EXPECT_EQ(refused_frees(log), 0);
    sysmem_freeptr(cleared);  // already released as a block by the clear
    EXPECT_EQ(refused_frees(log), 1);
}

TEST_F(Hashtab, SilentTableSendsNoNotification)
{
    hashtab_flags(table, HASHTAB_FLAG_SILENT);
    hashtab_store(table, a, make_value(1));
    hashtab_store(table, a, make_value(2));
    // Stored with hashtab_store_safe and taken out again with hashtab_chuckkey, neither of which
    // frees it, so the test must.
    value* kept = make_value(3);
    hashtab_store_safe(table, b, kept);
    hashtab_delete(table, a);
    hashtab_chuckkey(table, b);
    object_free(kept);
    hashtab_store(table, a, make_value(4));
    hashtab_clear(table);
    // Freed inside the test, because the notice of the table's own end has to be possible before
    // the list is checked. The null pointer then stops TearDown from freeing it again.
    object_free(table);
    table = nullptr;
    EXPECT_TRUE(g_hashtab_notes.empty());
    g_hashtab_freed.clear();
}

TEST_F(Hashtab, SilentEntryIsNotAnnounced)
{
    // The silent bit is given to this one entry and not to the table. It hides the store and also
    // the later delete, so of the four changes only the two for beta are reported.
    hashtab_storeflags(table, a, make_value(1), HASHTAB_FLAG_SILENT);
    hashtab_delete(table, a);
    hashtab_store(table, b, make_value(2));
    hashtab_delete(table, b);
    EXPECT_EQ(messages(), (std::vector<std::string>{"hashtab_entry_new", "hashtab_entry_free"}));
}

TEST_F(Hashtab, NotificationsOfRemovalAndFree)
{
    hashtab_store(table, a, make_value(1));
    value* chucked = make_value(2);
    hashtab_store(table, b, chucked);
    EXPECT_EQ(hashtab_delete(table, a), 0);
    // The key is gone, so the second delete returns -1. It must also send nothing, which the exact
    // list of messages below confirms.
    EXPECT_EQ(hashtab_delete(table, a), -1);
    EXPECT_EQ(hashtab_chuckkey(table, b), 0);
    EXPECT_EQ(g_hashtab_freed, std::vector<int>{1});  // the chucked value stays alive
    object_free(chucked);
    object_free(table);
    table = nullptr;
    // The five messages are two stores, one delete, one chuck and the end of the table. A chuck is
    // announced with hashtab_entry_free although the value itself lives on.
    EXPECT_EQ(messages(), (std::vector<std::string>{"hashtab_entry_new", "hashtab_entry_new", "hashtab_entry_free",
                                                    "hashtab_entry_free", "hashtab_free"}));
}

TEST_F(Hashtab, StoreSafeKeepsOldValueAndFlags)
{
    value* first = make_value(1);
    // The reference bit sits on the entry, so it has to survive the change of value. If it were
    // lost, the table would free second again in TearDown, after this test has freed it.
    hashtab_storeflags(table, a, first, HASHTAB_FLAG_REFERENCE);
    value* second = make_value(2);
    EXPECT_EQ(hashtab_store_safe(table, a, second), 0);
    EXPECT_TRUE(g_hashtab_freed.empty());
    void* v = nullptr;
    t_atom_long flags = 0;
    EXPECT_EQ(hashtab_lookupflags(table, a, &v, &flags), 0);
    EXPECT_EQ(v, second);
    EXPECT_EQ(flags, HASHTAB_FLAG_REFERENCE);
    object_free(first);
    object_free(second);
}

TEST_F(Hashtab, DataWordsAreNeverFreedAsObjects)
{
    kiv::test::LogCapture log;
    hashtab_storelong(table, a, 12345);
    // Without the data flag the table cannot tell from the entry that 99 is no object, so it must
    // find out from the value before it tries to free it.
    hashtab_store(table, b, reinterpret_cast<void*>(intptr_t{99}));  // a data word stored without 0x2
    t_atom_long n = 0;
    EXPECT_EQ(hashtab_lookuplong(table, a, &n), 0);
    EXPECT_EQ(n, 12345);
    // Replacing 99 goes through the path that frees the old value, and the delete below does the
    // same for 98. Both must pass without a line in the log.
    hashtab_store(table, b, reinterpret_cast<void*>(intptr_t{98}));
    EXPECT_EQ(hashtab_delete(table, a), 0);
    EXPECT_EQ(hashtab_delete(table, b), 0);
    EXPECT_EQ(hashtab_getsize(table), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Hashtab, LookupsClearOutValues)
{
    // Starts as a non-null value, so the null seen after the failed lookup shows that a miss
    // writes the out value and does not just leave it.
    void* v = reinterpret_cast<void*>(1);
    EXPECT_EQ(hashtab_lookup(table, a, &v), -1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(hashtab_lookup(table, a, nullptr), -1);
    EXPECT_EQ(hashtab_lookup(nullptr, a, &v), -1);
    t_atom_long f = 0;
    // Either out pointer may be null, and the result is still -1 for a missing key.
    EXPECT_EQ(hashtab_lookupflags(table, a, &v, nullptr), -1);
    EXPECT_EQ(hashtab_lookupflags(table, a, nullptr, &f), -1);
    hashtab_storesym(table, a, b);
    symbol* s = nullptr;
    EXPECT_EQ(hashtab_lookupsym(table, a, &s), 0);
    EXPECT_EQ(s, b);
    EXPECT_EQ(hashtab_store(nullptr, a, nullptr), -1);
    EXPECT_EQ(hashtab_delete(nullptr, a), -1);
}

// Keys whose slots are known: the slot of a key is its address modulo the slot count.
std::vector<symbol*> keys_in_slot_order(t_hashtab* x, std::vector<symbol*> keys)
{
    // The sort is stable because keys that share a slot keep the order in which they were stored.
    // With 59 slots, addresses 64 and 536 both give slot 5, so the one stored first must stay in
    // front.
    std::stable_sort(keys.begin(), keys.end(), [x](symbol* l, symbol* r) {
        return reinterpret_cast<uintptr_t>(l) % x->slotcount < reinterpret_cast<uintptr_t>(r) % x->slotcount;
    });
    return keys;
}

TEST_F(Hashtab, GetkeysIntoCallerArrayStopsAtItsCapacity)
{
    std::vector<symbol*> keys;
    for (const char* name : {"k1", "k2", "k3", "k4", "k5"}) {
        keys.push_back(gensym(name));
        hashtab_storelong(table, keys.back(), 1);
    }
    std::vector<symbol*> order = keys_in_slot_order(table, keys);
    symbol* mine[2] = {};
    symbol** kv = mine;
    // Works in both directions: the capacity of the caller's array goes in and the number of keys
    // written comes out. Here 5 keys are stored and 2 fit, so the first two in slot order are
    // expected.
    t_atom_long kc = 2;
    EXPECT_EQ(hashtab_getkeys(table, &kc, &kv), 0);
    EXPECT_EQ(kc, 2);
    EXPECT_EQ(kv, mine);
    EXPECT_EQ(mine[0], order[0]);
    EXPECT_EQ(mine[1], order[1]);

    // No caller array: a new block of every key.
    kc = 0;
    kv = nullptr;
    EXPECT_EQ(hashtab_getkeys(table, &kc, &kv), 0);
    ASSERT_EQ(kc, 5);
    EXPECT_EQ(std::vector<symbol*>(kv, kv + 5), order);
    // The block made by hashtab_getkeys belongs to the caller. The array passed in the first call
    // does not come from sysmem and must not be freed this way.
    sysmem_freeptr(kv);
}

TEST_F(Hashtab, GetkeysOfEmptyTableGivesNothing)
{
    symbol* mine[2] = {};
    symbol** kv = mine;
    t_atom_long kc = 2;
    EXPECT_EQ(hashtab_getkeys(table, &kc, &kv), 0);
    EXPECT_EQ(kc, 0);
    // For an empty table the pointer is set to null even when the caller passed an array, so a
    // caller has to keep its own way to reach that array.
    EXPECT_EQ(kv, nullptr);
}

// The id is read before the delete, as deleting the key frees the value. The table is found
// through the entry's owner, which leaves arg free for the list, and returning 0 lets the visit go
// on.
t_atom_long delete_own_key(void* entry, void* arg)
{
    auto e = static_cast<t_hashtab_entry*>(entry);
    auto seen = static_cast<std::vector<int>*>(arg);
    seen->push_back(static_cast<value*>(e->value)->id);
    hashtab_delete(e->owner, e->key);
    return 0;
}

TEST_F(Hashtab, FunallCallbackMayDeleteItsOwnKey)
{
    // A one-slot table puts every entry in one list.
    object_free(table);
    // With all entries in one list, each call removes the element that the walk is standing on.
    // The walk must still find the next one, and the ids come out in the order they were stored.
    table = hashtab_new(1);
    g_watched = table;
    for (int i = 0; i < 4; ++i)
        hashtab_store(table, gensym(("key" + std::to_string(i)).c_str()), make_value(i));
    std::vector<int> seen;
    EXPECT_EQ(hashtab_funall(table, delete_own_key, &seen), 0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(g_hashtab_freed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(hashtab_getsize(table), 0);
}

TEST_F(Hashtab, FunallSortedSkipsEntriesDeletedByAnEarlierCall)
{
    for (int i = 0; i < 4; ++i)
        hashtab_store(table, gensym(("key" + std::to_string(i)).c_str()), make_value(i));
    struct state {
        t_hashtab* table;
        std::vector<int> seen;
    } s{table, {}};
    // The entries are sorted before the calls begin, so a delete made by one call concerns an
    // entry that is already lined up for a later one. That entry has to be skipped and not passed
    // on after its value was freed.
    hashtab_funall_sorted(
        table,
        [](void* entry, void* arg) -> t_atom_long {
            auto st = static_cast<state*>(arg);
            auto e = static_cast<t_hashtab_entry*>(entry);
            int id = static_cast<value*>(e->value)->id;
            st->seen.push_back(id);
            // Sorted by id, value 2 is the very next in line when its key is deleted, so the visit
            // is expected to see 0, 1 and then 3.
            if (id == 1)
                hashtab_delete(st->table, gensym("key2"));
            return 0;
        },
        &s,
        [](void* l, void* r) -> t_atom_long {
            // A non-zero result means that the left entry may stand before the right one. Ordering
            // by id makes the visit independent of the slots, which follow from symbol addresses.
            return static_cast<value*>(static_cast<t_hashtab_entry*>(l)->value)->id <=
                   static_cast<value*>(static_cast<t_hashtab_entry*>(r)->value)->id;
        });
    EXPECT_EQ(s.seen, (std::vector<int>{0, 1, 3}));
}

TEST_F(Hashtab, MethodallSkipsDataAndMemoryEntries)
{
    hashtab_store(table, a, make_value(1));
    value* plain = make_value(2);
    // This value is a real object that would answer ping, so only the data flag of its entry can
    // keep hashtab_methodall from calling it.
    hashtab_storeflags(table, b, plain, HASHTAB_FLAG_DATA);
    hashtab_storelong(table, gensym("n"), 7);
    hashtab_methodall(table, gensym("ping"));
    EXPECT_EQ(g_hashtab_pinged, std::vector<int>{1});
    std::vector<int> objs;
    hashtab_objfunall(
        table,
        [](void* v, void* arg) -> t_atom_long {
            // Value 2 is expected here despite its data flag, but the number 7 is not. The
            // callback reads an id through the pointer, so being passed 7 would mean reading from
            // address 7.
            static_cast<std::vector<int>*>(arg)->push_back(static_cast<value*>(v)->id);
            return 0;
        },
        &objs);
    // The visit follows the slots, whose order depends on the symbols' addresses, so the ids are
    // sorted before they are compared.
    std::sort(objs.begin(), objs.end());
    EXPECT_EQ(objs, (std::vector<int>{1, 2}));
    void* found = nullptr;
    // The predicate receives the stored value itself and sees plain numbers as well. A match gives
    // 0 and puts the value in found.
    EXPECT_EQ(hashtab_findfirst(
                  table, &found,
                  [](void* v, void*) -> t_atom_long { return v == reinterpret_cast<void*>(intptr_t{7}); }, nullptr),
              0);
    EXPECT_EQ(found, reinterpret_cast<void*>(intptr_t{7}));
    object_free(plain);
}

// Growing the slot count keeps every entry, duplicates included, and the entries answer to the
// table they now live in.
TEST_F(Hashtab, SetslotcountKeepsEntriesAndOwners)
{
    // The table only refers to its values, so the test keeps them in a vector and frees them at
    // the end.
    hashtab_flags(table, HASHTAB_FLAG_REFERENCE);
    std::vector<value*> values;
    for (int i = 0; i < 6; ++i) {
        values.push_back(make_value(i));
        hashtab_store(table, gensym(("key" + std::to_string(i)).c_str()), values.back());
    }
    values.push_back(make_value(6));
    // A second entry under key0 makes 7 entries from 6 keys. A move that stored each key again in
    // the ordinary way would replace one of them and lose it.
    hashtab_storeflags(table, gensym("key0"), values.back(), HASHTAB_FLAG_ADD);
    EXPECT_EQ(hashtab_setslotcount(table, 130), 0);
    EXPECT_EQ(table->slotcount, 131);
    EXPECT_EQ(hashtab_getsize(table), 7);
    EXPECT_TRUE(g_hashtab_freed.empty());
    void* v = nullptr;
    EXPECT_EQ(hashtab_lookup(table, gensym("key3"), &v), 0);
    EXPECT_EQ(v, values[3]);
    t_hashtab_entry* e = nullptr;
    EXPECT_EQ(hashtab_lookupentry(table, gensym("key0"), &e), 0);
    EXPECT_EQ(e->owner, table);
    // The older of the two key0 entries must still be found first, so a move keeps the order of
    // repeated keys.
    EXPECT_EQ(e->value, values[0]);
    hashtab_clear(table);  // entries read their owner's flags: the values stay alive
    EXPECT_TRUE(g_hashtab_freed.empty());
    for (value* x : values)
        object_free(x);
}

// A table that owns its values grows while it fills (as the box ids of a patcher do): no value
// is freed or lost by the moves, each key still finds its own, and freeing the table frees each
// value once.
TEST_F(Hashtab, GrowingAnOwningTableKeepsEveryValueUntilItIsFreed)
{
    g_hashtab_freed.clear();
    t_hashtab* owner = hashtab_new(0);
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
        hashtab_store(owner, gensym(("grow" + std::to_string(i)).c_str()), make_value(i));
        // Resizes in the middle of filling, when 64, 128 and 256 values are stored, and asks for
        // twice that many slots. At i == 63 the request is 128.
        if (i == 63 || i == 127 || i == 255) {
            ASSERT_EQ(hashtab_setslotcount(owner, 2 * (i + 1)), 0);
        }
    }
    // Puts 300 entries in 7 slots, about 43 to a list, so many entries from different slots are
    // merged.
    ASSERT_EQ(hashtab_setslotcount(owner, 7), 0);  // shrinking moves them too
    EXPECT_TRUE(g_hashtab_freed.empty());
    EXPECT_EQ(hashtab_getsize(owner), kCount);
    // Samples the keys 0, 37, 74 and so on up to 296, which takes in values stored before and
    // after each of the resizes.
    for (int i = 0; i < kCount; i += 37) {
        void* v = nullptr;
        ASSERT_EQ(hashtab_lookup(owner, gensym(("grow" + std::to_string(i)).c_str()), &v), 0);
        EXPECT_EQ(static_cast<value*>(v)->id, i);
    }
    object_free(owner);
    // The order of the frees depends on the slots, so it is sorted away. Equality with 0 to 299
    // then catches a value that was never freed as well as one freed twice.
    std::sort(g_hashtab_freed.begin(), g_hashtab_freed.end());
    std::vector<int> all(kCount);
    for (int i = 0; i < kCount; ++i)
        all[i] = i;
    EXPECT_EQ(g_hashtab_freed, all);
}

TEST_F(Hashtab, PrintOfEmptyTable)
{
    kiv::test::LogCapture log;
    hashtab_print(table);
    // The lines are joined so that the searches do not depend on how the print is split up, and a
    // failure can show the whole text.
    std::string all;
    for (const std::string& line : log.lines())
        all += line + "\n";
    EXPECT_NE(all.find("total size is 0 entries"), std::string::npos) << all;
    EXPECT_NE(all.find("using 0 out of 59 slots"), std::string::npos) << all;
    EXPECT_NE(all.find("average entries per non-empty slot is"), std::string::npos) << all;
    EXPECT_NE(all.find("maximum entries in a slot is 0"), std::string::npos) << all;
    EXPECT_EQ(all.find("slot["), std::string::npos) << all;
}

TEST(HashtabClass, ClassesAreRegisteredAndAnswerClassHashtab)
{
    t_hashtab* x = hashtab_new(0);
    EXPECT_EQ(object_classname(x), gensym("hashtab"));
    // The method looked up under class_hashtab is the bare value 1, a mark to be compared and not
    // a function to be called.
    EXPECT_EQ(object_method(x, gensym("class_hashtab")), reinterpret_cast<void*>(1));
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("hashtab")), nullptr);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("hashtab_entry")), nullptr);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("linklist")), nullptr);
    object_free(x);
}

}  // namespace

// A table holds no slot array until its first store; every call answers on it as on an empty
// table, threads racing on the first store all keep their entries, and readers meanwhile see
// either no array or a whole one.
TEST(HashtabSlotArray, MadeOnTheFirstStoreAndRacedSafely)
{
    t_hashtab* x = hashtab_new(7);
    // The slot count is known from the start, but the array is not there yet. Code that walks the
    // slots must therefore test the array and cannot go by the count alone.
    EXPECT_EQ(x->slots, nullptr);
    void* v = reinterpret_cast<void*>(1);
    EXPECT_EQ(hashtab_lookup(x, gensym("a"), &v), -1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(hashtab_getsize(x), 0);
    EXPECT_EQ(hashtab_delete(x, gensym("a")), -1);
    EXPECT_EQ(hashtab_keyflags(x, gensym("a"), 0), -1);
    t_atom_long kc = 0;
    symbol** kv = nullptr;
    EXPECT_EQ(hashtab_getkeys(x, &kc, &kv), 0);
    EXPECT_EQ(kc, 0);
    EXPECT_EQ(hashtab_funall(x, [](void*, void*) -> t_atom_long { return 1; }, nullptr), 0);
    // The predicate accepts anything, so -1 can only mean that there was no entry to offer.
    EXPECT_EQ(hashtab_findfirst(x, &v, [](void*, void*) -> t_atom_long { return 1; }, nullptr), -1);
    EXPECT_EQ(hashtab_tolinklist(x, nullptr), nullptr);
    hashtab_clear(x);
    EXPECT_EQ(x->slots, nullptr);
    // Before the first store a resize only changes the number, here from 12 to 13. The array is
    // still not made, and the first store below makes it.
    EXPECT_EQ(hashtab_setslotcount(x, 12), 0);
    EXPECT_EQ(x->slotcount, 13);
    EXPECT_EQ(x->slots, nullptr);
    EXPECT_EQ(hashtab_storelong(x, gensym("a"), 5), 0);
    EXPECT_NE(x->slots, nullptr);
    t_atom_long n = 0;
    EXPECT_EQ(hashtab_lookuplong(x, gensym("a"), &n), 0);
    EXPECT_EQ(n, 5);
    object_free(x);
    // Chucking has to cope with a table that never got an array.
    hashtab_chuck(hashtab_new(7));

    // Readers run while the first stores make the array (and, with one slot, race for its list).
    for (int round = 0; round < 20; ++round) {
        // Even rounds use the default of 59 slots, where threads mostly race for the array. Odd
        // rounds use one slot, so all of them also meet in the same list.
        t_hashtab* t = hashtab_new(round % 2 ? 1 : 0);
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int k = 0; k < 2; ++k)
            readers.emplace_back([t, &stop] {
                // The results are ignored, since any state between empty and full is valid while
                // the writers run. These calls only have to get through without reading a
                // half-made array.
                while (!stop.load()) {
                    t_atom_long got = 0;
                    hashtab_lookuplong(t, gensym("race0"), &got);
                    t_atom_long count = 0;
                    symbol** keys = nullptr;
                    // An empty table also returns 0 but gives no block. Otherwise each pass gets a
                    // block of its own, which must be released here.
                    if (hashtab_getkeys(t, &count, &keys) == 0 && keys)
                        sysmem_freeptr(keys);
                    hashtab_funall(t, [](void*, void*) -> t_atom_long { return 0; }, nullptr);
                }
            });
        std::vector<std::thread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([t, k] {
                // Eight threads store eight keys each and none overlap: thread 3 at i == 2 stores
                // race26 with the value 26. A lost entry therefore shows in the count of 64.
                for (int i = 0; i < 8; ++i)
                    hashtab_storelong(t, gensym(("race" + std::to_string(k * 8 + i)).c_str()), k * 8 + i);
            });
        for (std::thread& th : threads)
            th.join();
        // Set only after the writers have joined, so the readers overlap all the stores. The
        // readers are joined too before the table is read and freed, and before an ASSERT can
        // leave the function.
        stop = true;
        for (std::thread& th : readers)
            th.join();
        ASSERT_EQ(hashtab_getsize(t), 64) << "round " << round;
        for (int i = 0; i < 64; ++i) {
            // Starts at -1, which no thread stores, so a lookup that wrote nothing is not taken
            // for the value 0.
            t_atom_long got = -1;
            ASSERT_EQ(hashtab_lookuplong(t, gensym(("race" + std::to_string(i)).c_str()), &got), 0);
            EXPECT_EQ(got, i);
        }
        object_free(t);
    }
}

namespace {

// A data table of `keys` keys (stored twice each when `repeated`, with the add flag) in
// `slots` slots, its entries then made read-only.
struct readonly_visit_case {
    const char* name;
    t_atom_long slots;
    int keys;
    bool repeated;
};

// Collects entry pointers and not values, so comparing two results checks both the identity and
// the order of the entries.
std::vector<t_hashtab_entry*> hashtab_visit_entries_by(t_hashtab* x, bool funall)
{
    std::vector<t_hashtab_entry*> seen;
    // The lambda captures nothing, which lets it convert to the plain function pointer that both
    // visits take. The vector reaches it through arg.
    auto record = [](void* entry, void* arg) -> t_atom_long {
        static_cast<std::vector<t_hashtab_entry*>*>(arg)->push_back(static_cast<t_hashtab_entry*>(entry));
        return 0;
    };
    if (funall)
        hashtab_funall(x, record, &seen);
    else
        kiv::data::hashtab_visit_readonly(x, record, &seen);
    return seen;
}

class HashtabReadonlyVisit : public ::testing::TestWithParam<readonly_visit_case> {};

// The visit that freezing a class uses sees the entries that hashtab_funall sees, in its order.
TEST_P(HashtabReadonlyVisit, AgreesWithFunall)
{
    const readonly_visit_case& c = GetParam();
    t_hashtab* x = hashtab_new(c.slots);
    hashtab_flags(x, HASHTAB_FLAG_DATA);
    // The second round adds 100 to the values, so key visit0 holds 1 and then 101. The added 1
    // keeps the value of the first key from being null.
    for (int round = 0; round < (c.repeated ? 2 : 1); ++round)
        for (int i = 0; i < c.keys; ++i)
            hashtab_storeflags(x, gensym(("visit" + std::to_string(i)).c_str()),
                               reinterpret_cast<void*>(static_cast<t_ptr_int>(100 * round + i + 1)),
                               c.repeated ? HASHTAB_FLAG_ADD : 0);
    hashtab_readonly(x, 1);
    const std::vector<t_hashtab_entry*> expected = hashtab_visit_entries_by(x, true);
    // Agreement between the two visits alone would not show an entry that both miss, so the
    // reference list is first measured against the table's size.
    EXPECT_EQ(static_cast<t_atom_long>(expected.size()), hashtab_getsize(x));
    EXPECT_EQ(hashtab_visit_entries_by(x, false), expected);
    object_free(x);
}

INSTANTIATE_TEST_SUITE_P(Cases, HashtabReadonlyVisit,
                         ::testing::Values(readonly_visit_case{"Empty", 0, 0, false},
                                           readonly_visit_case{"OneKey", 0, 1, false},
                                           readonly_visit_case{"AllInOneSlot", 1, 12, false},
                                           readonly_visit_case{"RepeatedKeys", 3, 9, true},
                                           readonly_visit_case{"ManyKeys", 101, 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switching a table's mode reaches every slot list, those made before and after a switch.
TEST(HashtabReadonly, EverySlotListFollowsTheSwitch)
{
    t_hashtab* x = hashtab_new(5);
    hashtab_flags(x, HASHTAB_FLAG_DATA);
    auto store = [x](const char* key) { hashtab_storeflags(x, gensym(key), reinterpret_cast<void*>(1), 0); };
    auto modes = [x] {
        // A slot has no list until something is stored in it, so slots that give null are left out
        // and the result has one mode for each list that exists.
        std::vector<t_atom_long> out;
        for (t_atom_long i = 0; i < x->slotcount; ++i)
            if (t_linklist* list = kiv::data::slot_at(x, i))
                out.push_back(list->readonly.load());
        return out;
    };
    store("mode_a");
    hashtab_readonly(x, 1);
    store("mode_b");
    store("mode_c");
    store("mode_d");
    const std::vector<t_atom_long> lists = modes();
    // mode_a can have made only one list before the switch. Two or more lists therefore mean that
    // at least one was made afterwards and had to take its mode from the table.
    ASSERT_GE(lists.size(), 2u);
    EXPECT_EQ(lists, std::vector<t_atom_long>(lists.size(), 1));
    // Switching on again changes nothing: the mode is a state and not a count, so a single switch
    // back is enough to clear it.
    hashtab_readonly(x, 1);
    EXPECT_EQ(modes(), lists);
    hashtab_readonly(x, 0);
    EXPECT_EQ(modes(), std::vector<t_atom_long>(lists.size(), 0));
    object_free(x);
}


// The entry count a table keeps, after each step of a sequence of changes, against a count of
// the elements in its slot lists (entries waiting for a deferred removal included).
enum class count_step { store, add, refuse, store_safe, remove, chuck, remove_in_walk, clear, resize, readonly };

struct count_case {
    const char* name;
    t_atom_long slots;
    // The number is the key for most steps, the requested slot count for resize and the mode for
    // readonly. The clear step ignores it.
    std::vector<std::pair<count_step, int>> steps;  // the step and its key (or slot count)
};

t_atom_long hashtab_count_by_walk(t_hashtab* x)
{
    t_atom_long n = 0;
    // The test of the array comes first, as a table has none before its first store and the count
    // is then 0.
    for (t_atom_long i = 0; x->slots && i < x->slotcount; ++i)
        n += linklist_getsize(kiv::data::slot_at(x, i));
    return n;
}

symbol* hashtab_count_key(int k)
{
    return gensym(("counted" + std::to_string(k)).c_str());
}

class HashtabKeptCount : public ::testing::TestWithParam<count_case> {};

TEST_P(HashtabKeptCount, EqualsTheSlotListsAfterEveryStep)
{
    const count_case& c = GetParam();
    t_hashtab* x = hashtab_new(c.slots);
    hashtab_flags(x, HASHTAB_FLAG_DATA);
    // Adding 1 keeps a value from being null: key 2 stores the number 3. The table has the data
    // flag, so these numbers are not treated as objects.
    auto value_of = [](int k) { return reinterpret_cast<void*>(static_cast<t_ptr_int>(k + 1)); };
    // Both counts start at -1, which means that the delete has not happened yet. They are taken
    // inside the callback, because the walk's end changes what the lists hold.
    struct in_walk {
        t_hashtab* table;
        symbol* key;
        t_atom_long during_walk;
        t_atom_long by_walk;
    };
    int step_no = 0;
    for (const auto& [step, k] : c.steps) {
        in_walk w{x, hashtab_count_key(k), -1, -1};
        switch (step) {
        case count_step::store: hashtab_store(x, hashtab_count_key(k), value_of(k)); break;
        case count_step::add: hashtab_storeflags(x, hashtab_count_key(k), value_of(k), HASHTAB_FLAG_ADD); break;
        case count_step::refuse:
            hashtab_storeflags(x, hashtab_count_key(k), value_of(k), HASHTAB_FLAG_REFUSE);
            break;
        case count_step::store_safe: hashtab_store_safe(x, hashtab_count_key(k), value_of(k)); break;
        case count_step::remove: hashtab_delete(x, hashtab_count_key(k)); break;
        case count_step::chuck: hashtab_chuckkey(x, hashtab_count_key(k)); break;
        case count_step::remove_in_walk:
            // Deleted from inside a walk: the entry waits in its list until the walk ends.
            hashtab_funall(x, [](void* entry, void* arg) -> t_atom_long {
                auto wk = static_cast<in_walk*>(arg);
                // The check on during_walk limits the callback to one delete, even if further
                // entries with the same key are visited.
                if (static_cast<t_hashtab_entry*>(entry)->key == wk->key && wk->during_walk < 0) {
                    hashtab_delete(wk->table, wk->key);
                    wk->during_walk = hashtab_getsize(wk->table);
                    wk->by_walk = hashtab_count_by_walk(wk->table);
                }
                return 0;
            }, &w);
            EXPECT_EQ(w.during_walk, w.by_walk) << "inside the walk of step " << step_no;
            break;
        case count_step::clear: hashtab_clear(x); break;
        case count_step::resize: hashtab_setslotcount(x, k); break;
        case count_step::readonly: hashtab_readonly(x, k); break;
        }
        // Checked after each step and not just at the end, so two errors that cancel out are still
        // seen and the step that broke the count is named.
        EXPECT_EQ(hashtab_getsize(x), hashtab_count_by_walk(x)) << "after step " << step_no;
        ++step_no;
    }
    object_free(x);
}

using cs = count_step;
// The second case runs in one slot: three adds bring the count to 3, then a remove and a chuck of
// key 1 take it to 1. The next remove finds no key 1 and must leave it at 1, and the chuck of key
// 2 ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashtabKeptCount,
    ::testing::Values(
        count_case{"StoresAndReplaces", 0, {{cs::store, 1}, {cs::store, 2}, {cs::store, 1}, {cs::store_safe, 2},
                                            {cs::store_safe, 3}, {cs::refuse, 3}, {cs::refuse, 4}}},
        count_case{"RepeatedKeysInOneSlot", 1, {{cs::add, 1}, {cs::add, 1}, {cs::add, 2}, {cs::remove, 1},
                                                {cs::chuck, 1}, {cs::remove, 1}, {cs::chuck, 2}}},
        count_case{"RemovalsOfAbsentKeys", 7, {{cs::remove, 1}, {cs::store, 1}, {cs::chuck, 2}, {cs::remove, 1},
                                               {cs::remove, 1}}},
        count_case{"RemovedDuringAWalk", 3, {{cs::store, 1}, {cs::store, 2}, {cs::store, 3}, {cs::store, 4},
                                             {cs::remove_in_walk, 2}, {cs::remove_in_walk, 1}, {cs::store, 2}}},
        count_case{"ClearedAndFilledAgain", 5, {{cs::store, 1}, {cs::add, 1}, {cs::store, 9}, {cs::clear, 0},
                                                {cs::store, 1}, {cs::clear, 0}, {cs::clear, 0}}},
        count_case{"ResizedBothWays", 3, {{cs::store, 1}, {cs::store, 2}, {cs::add, 2}, {cs::store, 3},
                                          {cs::resize, 101}, {cs::store, 4}, {cs::remove, 1}, {cs::resize, 1},
                                          {cs::add, 5}, {cs::resize, 0}, {cs::clear, 0}}},
        count_case{"ReadOnlyAndBack", 0, {{cs::store, 1}, {cs::readonly, 1}, {cs::store, 2}, {cs::remove, 1},
                                          {cs::readonly, 0}, {cs::remove_in_walk, 2}, {cs::store, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });


// A client attached to a registered table hears its changes with no observer set (tables
// without an obex skip the notice).
struct hashtab_listener {
    object ob;
};
std::vector<std::pair<std::string, symbol*>> g_hashtab_heard;

// The message is the second symbol argument, and data carries the key of the entry concerned.
void hashtab_listener_notify(hashtab_listener*, symbol*, symbol* msg, void*, void* data)
{
    g_hashtab_heard.push_back({msg->name, static_cast<symbol*>(data)});
}

TEST(HashtabListeners, AnAttachedClientHearsEveryChange)
{
    static kivclass* listener_class = [] {
        kivclass* c = class_new("test_hashtab_listener", nullptr, nullptr, sizeof(hashtab_listener), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&hashtab_listener_notify), "notify", atomtype_cant, 0);
        return c;
    }();
    // With an observer set, notices could be sent for that reason alone. This makes sure that the
    // attached client is what causes them here.
    ASSERT_EQ(kiv::objects::current_notify_observer(), nullptr);
    g_hashtab_heard.clear();
    t_hashtab* quiet = hashtab_new(0);
    hashtab_storelong(quiet, gensym("heard_a"), 1);  // no obex: nobody to tell
    t_hashtab* x = hashtab_new(0);
    // Registration comes before the attachment, as the client is attached to a registered table.
    // It returns the same pointer, so x stays valid as it is.
    ASSERT_EQ(object_register(gensym("test_hashtab_ns"), gensym("heard_table"), x), x);
    auto* client = static_cast<object*>(object_alloc(listener_class));
    ASSERT_EQ(object_attach_byptr(client, x), 0);
    hashtab_storelong(x, gensym("heard_a"), 1);
    hashtab_storelong(x, gensym("heard_a"), 2);
    hashtab_delete(x, gensym("heard_a"));
    // The table is already empty, yet clearing it sends hashtab_free with a null key. This is the
    // fourth message expected below, sent while the table goes on living.
    hashtab_clear(x);
    const std::vector<std::pair<std::string, symbol*>> expected{{"hashtab_entry_new", gensym("heard_a")},
                                                                {"hashtab_entry_new", gensym("heard_a")},
                                                                {"hashtab_entry_free", gensym("heard_a")},
                                                                {"hashtab_free", nullptr}};
    EXPECT_EQ(g_hashtab_heard, expected);
    // Detached before either object is freed, so the end of the table is not sent to the client
    // and the client can be freed after it.
    object_detach_byptr(client, x);
    object_free(x);
    object_free(client);
    object_free(quiet);
}

}  // namespace

// One thread makes a one-slot table's first entry while another deletes it as soon as it can
// be found, or two threads make first entries at once: the kept count must match the lists.
TEST(HashtabKeptCountRace, FirstStoreRacedByADeleteOrAStore)
{
    for (int round = 0; round < 200; ++round) {
        const bool deleting = round % 2 == 0;
        // With one slot both threads work on the same list, which does not exist yet. Making the
        // array, making the list and counting the entry can then all overlap.
        t_hashtab* t = hashtab_new(1);
        hashtab_flags(t, HASHTAB_FLAG_DATA);
        std::atomic<int> ready{0};
        // Each thread adds one and spins until both have arrived. This brings the two first calls
        // close together, where merely starting the threads would often run them one after the
        // other.
        auto line_up = [&ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
        };
        std::thread a([&] {
            line_up();
            hashtab_store(t, gensym("firstrace_a"), reinterpret_cast<void*>(1));
        });
        std::thread b([&] {
            line_up();
            if (!deleting)
                hashtab_store(t, gensym("firstrace_b"), reinterpret_cast<void*>(1));
            else {
                // Until the other thread's store lands: a store that is lost fails, not hangs.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // The delete fails until the entry can be found and the loop ends on its first
                // success. The entry is thus removed as early as possible, perhaps while the store
                // is still finishing.
                while (hashtab_delete(t, gensym("firstrace_a")) != 0 && std::chrono::steady_clock::now() < limit) {
                }
            }
        });
        a.join();
        b.join();
        const t_atom_long walked = hashtab_count_by_walk(t);
        const t_atom_long kept = hashtab_getsize(t);
        // Both counts are taken beforehand, so the table can be freed before an ASSERT leaves the
        // function.
        object_free(t);
        // The lists are checked first against the known outcome, 0 after the delete or 2 after two
        // stores. The kept count is then compared with them, which tells a lost entry from a wrong
        // count.
        ASSERT_EQ(walked, deleting ? 0 : 2) << "round " << round;
        ASSERT_EQ(kept, walked) << "round " << round;
    }
}
