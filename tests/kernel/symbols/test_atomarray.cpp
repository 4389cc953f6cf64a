/*
 * Exercises the atom array through its C functions and by reading its count, atoms, capacity,
 * flags and lock fields directly. Tests build an array in a wrapper that frees it at scope end,
 * run calls on it, and mostly compare a compact text of its atoms with an expected string. Object
 * ownership is checked with a small class whose free function records addresses in a global set,
 * which the fixture empties before each test. The JSON tests install a fake reader and writer
 * through a global hook and remove it afterwards, so tests that expect no JSON layer still find
 * none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "atoms/atomarray_json_seam.h"

namespace {

using kiv::test::L;
using kiv::test::S;
using kiv::test::O;

// An array freed at the end of a scope.
struct Arr {
    // Owns the array object itself. Objects held in its atoms go with it only when the array
    // carries ATOMARRAY_FLAG_OWNS_OBJECTS; otherwise the test has to free them by hand.
    t_atomarray* x;
    explicit Arr(t_atomarray* made) : x(made) { EXPECT_NE(made, nullptr); }
    // An empty vector is passed as a null source with count 0, because data() of an empty vector
    // need not be null.
    explicit Arr(std::vector<atom> atoms = {}) : Arr(atomarray_new(long(atoms.size()), atoms.empty() ? nullptr : atoms.data())) {}
    ~Arr() { object_free(x); }
    // A copy would free the same array twice, so copying is ruled out.
    Arr(const Arr&) = delete;
    Arr& operator=(const Arr&) = delete;
    t_atomarray* operator->() const { return x; }
};

// "L1 L2 Sx O" for the atoms of an array ("O" an object, "O0" a null object, "-" type 0).
std::string array_text(const t_atomarray* x)
{
    // Reads count and atoms straight from the struct and takes no lock, so it belongs in tests
    // where no other thread is writing to the array.
    std::string out;
    for (t_atom_long i = 0; i < x->count; ++i) {
        const atom& a = x->atoms[i];
        if (!out.empty())
            out += ' ';
        switch (a.a_type) {
        case atomtype_long: out += "L" + std::to_string(a.a_w.w_long); break;
        case atomtype_symbol: out += std::string("S") + a.a_w.w_sym->name; break;
        case atomtype_object: out += a.a_w.w_obj ? "O" : "O0"; break;
        case atomtype_none: out += "-"; break;
        // An unexpected type becomes a visible "?" in the text, so a corrupt atom fails the string
        // comparison instead of being skipped.
        default: out += "?"; break;
        }
    }
    return out;
}

std::vector<atom> long_atoms(std::initializer_list<t_atom_long> values)
{
    std::vector<atom> out;
    for (t_atom_long v : values)
        out.push_back(L(v));
    return out;
}

// A small real class "foo" that records its frees and cannot be cloned; never registered.
std::multiset<void*> g_freed;

void foo_free(object* x)
{
    // Only the address is kept, as a key to compare with. The multiset holds one entry per free,
    // which lets a test tell one free from two.
    g_freed.insert(x);
}

kivclass* foo_class()
{
    // The function-local static builds the class once, on the first call, so every foo shares one
    // class pointer.
    static kivclass* const c =
        class_new("foo", nullptr, kiv::objects::as_method(&foo_free), sizeof(object), nullptr, 0);
    return c;
}

// Fixture for tests that watch object frees. It asks the global record about addresses, so its
// answers hold only while no new object has taken the address of a freed one; a test that
// allocates again after frees clears the record first.
class AtomArrayObjects : public ::testing::Test {
protected:
    void SetUp() override { g_freed.clear(); }
    // A new foo; the test frees it (or hands it to an owning array).
    void* foo() { return object_alloc(foo_class()); }
    static bool freed(void* o) { return g_freed.count(o) > 0; }
    static size_t times_freed(void* o) { return g_freed.count(o); }
};

// --- making ----------------------------------------------------------------------------------

TEST(AtomArrayNew, FillsWithZerosOrCopiesTheSource)
{
    // With a null source the atoms are longs of value 0, not atoms of type 0, which would print as
    // "-".
    Arr zeros(atomarray_new(3, nullptr));
    EXPECT_EQ(array_text(zeros.x), "L0 L0 L0");
    EXPECT_EQ(zeros->capacity, 3u);
    EXPECT_EQ(zeros->flags, 0u);
    EXPECT_EQ(object_classname(zeros.x), gensym("atomarray"));

    Arr empty(atomarray_new(0, nullptr));
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->atoms, nullptr);
    EXPECT_EQ(empty->capacity, 0u);

    // A negative count gives a valid empty array rather than a null result.
    Arr negative(atomarray_new(-4, nullptr));
    EXPECT_EQ(negative->count, 0);

    Arr copied({L(1), S("x"), L(3)});
    EXPECT_EQ(array_text(copied.x), "L1 Sx L3");
}

TEST(AtomArrayClass, IsRegisteredInNoboxAndAnswersItsMethods)
{
    // Registration has to come first: the lookup by name and object_new below both depend on it.
    atomarray_init();
    ASSERT_NE(class_findbyname(gensym("nobox"), gensym("atomarray")), nullptr);
    std::vector<atom> source = long_atoms({4, 5});
    // The count is cast to t_atom_long because object_new takes variable arguments, where a plain
    // int would not be widened to the size the constructor reads.
    auto x = static_cast<t_atomarray*>(
        object_new(gensym("nobox"), gensym("atomarray"), t_atom_long(2), source.data()));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(array_text(x), "L4 L5");
    atom six = L(6);
    object_method(x, gensym("append"), &six);
    // The untyped method call returns a pointer-sized value, so the size is recovered by casting
    // it back to an integer.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("getsize"))), 3);
    object_free(x);
}

// --- growth ------------------------------------------------------------------------------------

TEST(AtomArrayGrowth, OneByOneDoubles)
{
    Arr x;
    std::vector<t_atom_ulong> capacities;
    for (int i = 0; i < 9; ++i) {
        atom a = L(i);
        ASSERT_EQ(atomarray_appendatom(x.x, &a), 0);
        capacities.push_back(x->capacity);
    }
    // Growth happens only when an append finds the block full: 0 becomes 1, then 2 and 4. The
    // fourth atom still fits in 4, the fifth doubles it to 8, and the ninth makes it 16.
    EXPECT_EQ(capacities, (std::vector<t_atom_ulong>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(array_text(x.x), "L0 L1 L2 L3 L4 L5 L6 L7 L8");
}

TEST(AtomArrayGrowth, LargeArraysGrowByAFixedStep)
{
    // For the first row both rules give 2097152, since doubling 1048576 equals adding 1048576. The
    // second row tells them apart: doubling would give 2097154, while the fixed step gives 1048577
    // + 1048576 = 2097153.
    const struct {
        t_atom_long first, next;
        t_atom_ulong capacity;
    } cases[] = {
        {1048576, 1048577, 2097152},  // doubles up to and including 1,048,576
        {1048577, 1048578, 2097153},  // then grows by 1,048,576
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Arr x;
        ASSERT_EQ(atomarray_reserve(x.x, c.first), 0);
        EXPECT_EQ(x->capacity, t_atom_ulong(c.first));  // the first block is exact
        ASSERT_EQ(atomarray_reserve(x.x, c.next), 0);
        EXPECT_EQ(x->capacity, c.capacity);
    }
}

TEST(AtomArrayGrowth, ReserveShortensAndFailsWithoutChange)
{
    Arr x(long_atoms({1, 2, 3, 4, 5}));
    // The array was made with room for exactly 5. Asking for 8 doubles that to 10 instead of
    // allocating 8, and the new slots do not count as atoms.
    atomarray_reserve(x.x, 8);
    ASSERT_EQ(x->capacity, 10u);  // 5 doubled
    // Reserving less than the count cuts the array to 2 atoms but keeps the block, so the capacity
    // stays at 10.
    EXPECT_EQ(atomarray_reserve(x.x, 2), 0);
    EXPECT_EQ(array_text(x.x), "L1 L2");
    EXPECT_EQ(x->capacity, 10u);

    atom* block = x->atoms;
    // The size is far beyond what can be allocated. The call has to fail before it touches the old
    // block, so pointer, capacity and atoms are compared afterwards. A failed allocation gives -4,
    // while a negative size gives -1.
    EXPECT_EQ(atomarray_reserve(x.x, t_atom_long(1) << 60), -4);
    EXPECT_EQ(x->atoms, block);
    EXPECT_EQ(x->capacity, 10u);
    EXPECT_EQ(array_text(x.x), "L1 L2");
    EXPECT_EQ(atomarray_reserve(x.x, -1), -1);
    EXPECT_EQ(x->count, 2);
}

TEST(AtomArrayGrowth, ShrinkGivesBackTheRoom)
{
    Arr x(long_atoms({1, 2, 3}));
    atomarray_reserve(x.x, 50);
    EXPECT_EQ(atomarray_shrink(x.x), 0);
    EXPECT_EQ(x->capacity, 3u);
    EXPECT_EQ(array_text(x.x), "L1 L2 L3");
    // Clearing sets the count to 0 but keeps the block; it is the shrink after it that releases
    // the block and leaves atoms null.
    atomarray_clear(x.x);
    EXPECT_EQ(atomarray_shrink(x.x), 0);
    EXPECT_EQ(x->capacity, 0u);
    EXPECT_EQ(x->atoms, nullptr);
}

// --- adding ------------------------------------------------------------------------------------

TEST(AtomArrayAdd, AppendPrependAndOwnAtoms)
{
    Arr x(long_atoms({1, 2}));
    std::vector<atom> more = long_atoms({3, 4});
    EXPECT_EQ(atomarray_appendatoms(x.x, 2, more.data()), 0);
    atom zero = L(0);
    atomarray_prependatom(x.x, &zero);
    std::vector<atom> front = long_atoms({-2, -1});
    atomarray_prependatoms(x.x, 2, front.data());
    EXPECT_EQ(array_text(x.x), "L-2 L-1 L0 L1 L2 L3 L4");

    // Its own atoms, whose block is replaced while they are copied.
    Arr y(long_atoms({1, 2, 3}));
    // Shrinking brings the capacity down to the count, so the append has to move to a new block
    // while its source pointer still points into the old one. The source must stay readable until
    // the copy is finished.
    atomarray_shrink(y.x);
    EXPECT_EQ(atomarray_appendatoms(y.x, 3, y->atoms), 0);
    EXPECT_EQ(array_text(y.x), "L1 L2 L3 L1 L2 L3");
    atomarray_shrink(y.x);
    // At this point y holds 1 2 3 1 2 3, so atoms + 4 points at the last 2 and 3. Prepending moves
    // the existing atoms up, and the source values must survive that move to arrive in front as L2
    // L3.
    atomarray_prependatoms(y.x, 2, y->atoms + 4);
    EXPECT_EQ(array_text(y.x), "L2 L3 L1 L2 L3 L1 L2 L3");

    Arr empty;
    atomarray_prependatoms(empty.x, 2, more.data());
    EXPECT_EQ(array_text(empty.x), "L3 L4");
}

TEST(AtomArrayAdd, InsertAtIndex)
{
    const struct {
        std::vector<t_atom_long> start;
        long index;
        const char* result;
    } cases[] = {
        {{1, 2, 3}, 0, "L9 L1 L2 L3"},
        {{1, 2, 3}, 1, "L1 L9 L2 L3"},
        {{1, 2, 3}, 3, "L1 L2 L3 L9"},  // index = count appends
        {{1, 2, 3}, 4, "L1 L2 L3"},     // count + 1 does nothing
        {{1, 2, 3}, -1, "L1 L2 L3"},
        {{}, 0, "L9"},  // an empty array takes index 0 only
        {{}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.size() << " atoms, index " << c.index);
        std::vector<atom> start;
        for (t_atom_long v : c.start)
            start.push_back(L(v));
        // Each case gets a new array, so a refused index shows up as the unchanged starting text.
        Arr x(start);
        atom nine = L(9);
        atomarray_insertatom_atindex(x.x, c.index, &nine);
        EXPECT_EQ(array_text(x.x), c.result);
    }
}

// --- removing and moving -----------------------------------------------------------------------

TEST(AtomArrayRemove, ShiftChuckAndRefusedIndexes)
{
    // Each operation is a captureless lambda, which converts to a plain function pointer and lets
    // the table hold calls with different signatures. A shift moves the atoms from the index
    // onward without changing the count. Down by one from index 1 turns 1 2 3 4 into 1 3 4 4, with
    // the last slot keeping its old value; up by one gives 1 2 2 3 and drops the 4. Chucking an
    // index also lowers the count.
    const struct {
        const char* label;
        void (*op)(t_atomarray*);
        const char* result;
    } cases[] = {
        {"shift 1 down", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, 1, -1), 0); }, "L1 L3 L4 L4"},
        {"shift 1 up", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, 1, 1), 0); }, "L1 L2 L2 L3"},
        {"shift 1 none", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, 1, 0), 0); }, "L1 L2 L3 L4"},
        {"shift last up", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, 3, 1), 0); }, "L1 L2 L3 L4"},
        {"shift past end", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, 4, -1), -1); }, "L1 L2 L3 L4"},
        {"shift negative", [](t_atomarray* x) { EXPECT_EQ(atomarray_shift(x, -1, 1), -1); }, "L1 L2 L3 L4"},
        {"chuck 1", [](t_atomarray* x) { atomarray_chuckindex(x, 1); }, "L1 L3 L4"},
        {"chuck last", [](t_atomarray* x) { atomarray_chuckindex(x, 3); }, "L1 L2 L3"},
        {"chuck past end", [](t_atomarray* x) { atomarray_chuckindex(x, 4); }, "L1 L2 L3 L4"},
        {"chuck negative", [](t_atomarray* x) { atomarray_chuckindex(x, -1); }, "L1 L2 L3 L4"},
        {"delete 0", [](t_atomarray* x) { atomarray_deleteindex_nolock(x, 0, 1); }, "L2 L3 L4"},
        {"delete past end", [](t_atomarray* x) { atomarray_deleteindex_nolock(x, 9, 1); }, "L1 L2 L3 L4"},
        {"setindex", [](t_atomarray* x) { atom a = L(7); EXPECT_EQ(atomarray_setindex(x, 2, &a), 0); }, "L1 L2 L7 L4"},
        {"setindex past end", [](t_atomarray* x) { atom a = L(7); EXPECT_EQ(atomarray_setindex(x, 4, &a), -1); },
         "L1 L2 L3 L4"},
        {"setindex null atom", [](t_atomarray* x) { EXPECT_EQ(atomarray_setindex(x, 0, nullptr), -1); },
         "L1 L2 L3 L4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Arr x(long_atoms({1, 2, 3, 4}));
        c.op(x.x);
        EXPECT_EQ(array_text(x.x), c.result);
    }
}

TEST(AtomArrayRead, GetIndexAndGetAtoms)
{
    Arr x(long_atoms({1, 2}));
    atom a;
    EXPECT_EQ(atomarray_getindex(x.x, 1, &a), 0);
    EXPECT_EQ(atom_getlong(&a), 2);
    // The value 2 equals the count, so it is the first index past the end.
    for (long bad : {-1L, 2L})
        EXPECT_EQ(atomarray_getindex(x.x, bad, &a), -1);
    EXPECT_EQ(atomarray_getindex(x.x, 0, nullptr), -1);
    EXPECT_EQ(atomarray_getindex(nullptr, 0, &a), -1);

    long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(atomarray_getatoms(x.x, &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, x->atoms);  // not a copy
    EXPECT_EQ(atomarray_getatoms(x.x, nullptr, &av), -1);
    EXPECT_EQ(atomarray_getatoms(nullptr, &ac, &av), -1);
    EXPECT_EQ(atomarray_getsize(x.x), 2);
}

TEST(AtomArrayRead, CopyAtomsIntoTheCallersBufferOrANewBlock)
{
    Arr five(long_atoms({1, 2, 3, 4, 5}));
    Arr empty;
    atom buffer[8];
    // On input n is the room in the caller's buffer, on output the number of atoms delivered. A
    // new block is made when there is no buffer or n is 0, and then it holds all atoms: "no buffer
    // allocates" passes 3 and receives 5. An empty array without a buffer is an error that leaves
    // the pointer null, but with a buffer it succeeds with 0 atoms.
    const struct {
        const char* label;
        t_atomarray* x;
        long n;
        bool buffer;
        t_kiv_err result;
        long count;
    } cases[] = {
        {"two into a buffer", five.x, 2, true, 0, 2},
        {"all into a large buffer", five.x, 8, true, 0, 5},
        {"n 0 allocates", five.x, 0, true, 0, 5},
        {"no buffer allocates", five.x, 3, false, 0, 5},
        {"empty without buffer", empty.x, 0, false, -1, 0},
        {"empty into a buffer", empty.x, 8, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Runs each case through the array call and through the free function on the same atoms,
        // since both have to follow the same buffer rules.
        for (int form = 0; form < 2; ++form) {
            long n = c.n;
            atom* av = c.buffer ? buffer : nullptr;
            t_kiv_err err = form == 0 ? atomarray_copyatoms(c.x, &n, &av) : copyatoms(long(c.x->count), c.x->atoms, &n, &av);
            EXPECT_EQ(err, c.result);
            EXPECT_EQ(n, c.count);
            bool allocated = !(c.buffer && c.n > 0);
            if (c.result != 0) {
                EXPECT_EQ(av, nullptr);
                continue;
            }
            // The pointer still equals the buffer only if the atoms were written there. With n 0
            // the caller's pointer is replaced by the new block, which the caller must free.
            EXPECT_EQ(av == buffer, !allocated);
            for (long i = 0; i < n; ++i)
                EXPECT_EQ(atom_getlong(av + i), i + 1);
            if (allocated)
                sysmem_freeptr(av);
        }
    }
    long n = 0;
    atom* av = nullptr;
    EXPECT_EQ(atomarray_copyatoms(five.x, nullptr, &av), -1);
    EXPECT_EQ(atomarray_copyatoms(five.x, &n, nullptr), -1);
    EXPECT_EQ(atomarray_copyatoms(nullptr, &n, &av), -1);
    EXPECT_EQ(copyatoms(2, five->atoms, nullptr, &av), -1);
}

// --- ownership -----------------------------------------------------------------------------------

TEST_F(AtomArrayObjects, ShorterSetFreesCutOffObjectsButClearFreesNothing)
{
    void* a = foo();
    void* b = foo();
    void* c = foo();
    Arr x({O(a), O(b), O(c)});
    // The flag is set after the array is filled, and it still covers the objects already inside.
    atomarray_flags(x.x, ATOMARRAY_FLAG_OWNS_OBJECTS);
    std::vector<atom> shorter = long_atoms({1});
    EXPECT_EQ(atomarray_setatoms(x.x, 1, shorter.data()), 0);
    EXPECT_TRUE(freed(a) && freed(b) && freed(c));
    EXPECT_EQ(array_text(x.x), "L1");
    // The cut-off slots are zeroed.
    EXPECT_EQ(x->atoms[1].a_type, atomtype_none);
    EXPECT_EQ(x->atoms[2].a_w.w_obj, nullptr);

    g_freed.clear();  // a new object may take a freed one's address
    void* d = foo();
    atom od = O(d);
    atomarray_setatoms(x.x, 1, &od);
    // Clear forgets the object without freeing it, even with the ownership flag set. The chuck
    // that follows meets an empty array and does nothing, so d is back in the test's hands and is
    // freed below.
    atomarray_clear(x.x);
    atomarray_chuckindex(x.x, 0);
    EXPECT_FALSE(freed(d));
    object_free(d);
}

TEST_F(AtomArrayObjects, SetNeverFreesAnObjectThatIsAlsoIncoming)
{
    void* a = foo();
    void* b = foo();
    void* c = foo();
    Arr x({O(a), O(b), O(c)});
    atomarray_flags(x.x, ATOMARRAY_FLAG_OWNS_OBJECTS);
    // Re-setting a list read from the array itself, moved and shortened.
    std::vector<atom> again = {O(c), O(a)};
    // Old objects are compared with the incoming list before any is freed. Here a moves from slot
    // 0 to 1 and c from slot 2 to 0, so both survive, while b is in no new slot and is freed once.
    EXPECT_EQ(atomarray_setatoms(x.x, 2, again.data()), 0);
    EXPECT_FALSE(freed(a));
    EXPECT_FALSE(freed(c));
    EXPECT_EQ(times_freed(b), 1u);
    // The same list of its own atoms.
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(x.x, &ac, &av);
    // Source and destination are the same memory here, so freeing or zeroing the old atoms before
    // reading the new ones would destroy the list.
    EXPECT_EQ(atomarray_setatoms(x.x, ac, av), 0);
    // Growing: the old block goes, the objects stay.
    std::vector<atom> grown = {O(a), O(c), L(1), L(2)};
    EXPECT_EQ(atomarray_setatoms(x.x, 4, grown.data()), 0);
    EXPECT_FALSE(freed(a) || freed(c));
    EXPECT_EQ(object_classname(a), gensym("foo"));  // still alive (ASan)
}

TEST_F(AtomArrayObjects, OwnedObjectsGoWithDisposeDeleteAndTheArray)
{
    void* a = foo();
    void* b = foo();
    void* c = foo();
    void* twice = foo();
    {
        Arr x({O(a), O(b), O(twice), O(twice)});
        atomarray_flags(x.x, ATOMARRAY_FLAG_OWNS_OBJECTS);
        // The last argument decides about the object: 1 frees it, 0 only removes the atom. After
        // the second call b belongs to the test, which frees it at the end.
        atomarray_deleteindex_nolock(x.x, 0, 1);
        EXPECT_TRUE(freed(a));
        atomarray_deleteindex_nolock(x.x, 0, 0);
        EXPECT_FALSE(freed(b));
        atomarray_dispose(x.x);
        EXPECT_EQ(times_freed(twice), 1u);  // an object held twice is freed once
        EXPECT_EQ(x->count, 0);
        // Dispose leaves an empty array that can still be used and still owns its objects, so c,
        // added afterwards, is freed when the scope ends.
        atom oc = O(c);
        atomarray_appendatom(x.x, &oc);
    }
    EXPECT_TRUE(freed(c));  // by the destructor
    object_free(b);

    // Without the flag nothing is freed.
    g_freed.clear();
    void* d = foo();
    {
        Arr x({O(d)});
        atomarray_dispose(x.x);
    }
    EXPECT_FALSE(freed(d));
    object_free(d);
}

TEST_F(AtomArrayObjects, ClonesCopyObjectsOrLeaveNullForNonClonable)
{
    void* f = foo();
    t_string* s = string_new("text");
    Arr x({O(s), O(f), L(3)});
    atomarray_flags(x.x, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);

    kiv::test::LogCapture log;
    Arr c(atomarray_clone(x.x));
    // The clone inherits the ownership flag. If it held the same foo as the source, both arrays
    // would free it, so the slot becomes a null object and a message is logged.
    EXPECT_EQ(array_text(c.x), "O O0 L3");
    EXPECT_TRUE(log.contains("atomarray_clone: non-clonable entity; class is foo"));
    auto copy = static_cast<t_string*>(c->atoms[0].a_w.w_obj);
    EXPECT_NE(copy, s);
    EXPECT_STREQ(string_getptr(copy), "text");
    EXPECT_EQ(c->flags, x->flags);
    // The clone carries the locked flag, so it needs a lock of its own; sharing one would tie it
    // to the lifetime of the source array.
    ASSERT_NE(c->lock, nullptr);
    EXPECT_NE(c->lock, x->lock);

    // The duplicate holds the same object pointers as the source. It drops the flags, so it does
    // not own them and its destructor leaves them to x.
    Arr d(atomarray_duplicate(x.x));
    EXPECT_EQ(d->atoms[0].a_w.w_obj, s);  // a plain copy
    EXPECT_EQ(d->flags, 0u);

    EXPECT_EQ(atomarray_clone_to_existing(x.x, x.x), -1);
    EXPECT_EQ(atomarray_clone_to_existing(nullptr, x.x), -1);
    EXPECT_EQ(atomarray_clone(nullptr), nullptr);
    EXPECT_EQ(atomarray_duplicate(nullptr), nullptr);
}

TEST_F(AtomArrayObjects, CloneAtomsKeepsNonClonableObjects)
{
    void* f = foo();
    t_string* s = string_new("text");
    std::vector<atom> atoms = {O(f), O(s), O(nullptr)};
    kiv::test::LogCapture log;
    long n = 0;
    atom* out = nullptr;
    ASSERT_EQ(cloneatoms(3, atoms.data(), &n, &out), 0);
    ASSERT_EQ(n, 3);
    // Unlike atomarray_clone, cloneatoms puts the original pointer in the output when an object
    // cannot be cloned. The caller therefore frees only the cloned string and the block, not
    // out[0], which is still f.
    EXPECT_EQ(out[0].a_w.w_obj, f);
    EXPECT_NE(out[1].a_w.w_obj, s);
    EXPECT_EQ(out[2].a_w.w_obj, nullptr);
    EXPECT_TRUE(log.contains("cloneatoms: non-clonable object; class is foo"));
    object_free(out[1].a_w.w_obj);
    sysmem_freeptr(out);

    Arr x(atoms);
    n = 0;
    out = nullptr;
    ASSERT_EQ(atomarray_cloneatoms(x.x, &n, &out), 0);
    EXPECT_EQ(out[0].a_w.w_obj, f);
    EXPECT_NE(out[1].a_w.w_obj, s);
    object_free(out[1].a_w.w_obj);
    sysmem_freeptr(out);

    Arr y;
    // This call follows the array rule instead: the foo becomes a null object and the string is
    // cloned. The array y does not own its objects, so the clone is freed by hand.
    EXPECT_EQ(atomarray_setatoms_clone(y.x, 2, atoms.data()), 0);
    EXPECT_EQ(array_text(y.x), "O0 O");
    object_free(y->atoms[1].a_w.w_obj);
    object_free(f);
    object_free(s);
}

// --- walks and locking ----------------------------------------------------------------------------

TEST(AtomArrayFunall, VisitsEveryAtomAndMayUseLockingCalls)
{
    Arr x(long_atoms({1, 2, 3}));
    atomarray_flags(x.x, ATOMARRAY_FLAG_LOCKED);
    ASSERT_NE(x->lock, nullptr);
    struct Walk {
        t_atomarray* x;
        t_atom_long sum = 0;
        int calls = 0;
    } walk{x.x};
    // The walk starts with 3 atoms. The first callback sees size 3 and appends, the second sees 4
    // and appends, and from then on the size is 5. That makes five calls and a sum of 1 + 2 + 3 +
    // 10 + 10 = 26.
    atomarray_funall(
        x.x,
        [](atom* a, void* arg) {
            auto w = static_cast<Walk*>(arg);
            // The atom is read before the append below, because growing the full block of 3 moves
            // the atoms to another one.
            w->sum += atom_getlong(a);
            ++w->calls;
            // Locking operations on the same array run inside the walk.
            if (atomarray_getsize(w->x) < 5) {
                atom more = L(10);
                atomarray_appendatom(w->x, &more);
            }
        },
        &walk);
    EXPECT_EQ(walk.calls, 5);  // the count is read again before each call
    EXPECT_EQ(walk.sum, 1 + 2 + 3 + 10 + 10);

    // Clearing the flag removes the lock, and a read lock on an unlocked array then does nothing
    // and returns null.
    atomarray_flags(x.x, 0);
    EXPECT_EQ(x->lock, nullptr);
    EXPECT_EQ(atomarray_rdlock(x.x), nullptr);
}

// Four readers run against one writer. Whenever the lock is free, the array holds n atoms that
// each have the value n, so a reader that finds any other value has seen a half-finished change.
TEST(AtomArrayLocking, ReadersNeverSeeATornCount)
{
    Arr x(long_atoms({1}));
    atomarray_flags(x.x, ATOMARRAY_FLAG_LOCKED);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        // r is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        readers.emplace_back([&, r] {
            while (!done.load()) {
                // The writer stores n atoms each holding n.
                if (r % 2) {
                    long n = 0;
                    atom* av = nullptr;
                    if (atomarray_copyatoms(x.x, &n, &av) == 0) {
                        for (long i = 0; i < n; ++i)
                            if (av[i].a_w.w_long != n)
                                ++bad;
                        sysmem_freeptr(av);
                    }
                } else {
                    // Several reads under one lock: the fields directly.
                    atomarray_rdlock(x.x);
                    t_atom_long n = x->count;
                    const atom* av = x->atoms;
                    for (t_atom_long i = 0; i < n; ++i)
                        if (av[i].a_w.w_long != n)
                            ++bad;
                    atomarray_rdunlock(x.x);
                }
            }
        });
    }
    std::vector<atom> atoms;
    for (int i = 0; i < 3000; ++i) {
        t_atom_long n = 1 + i % 40;
        atoms.assign(size_t(n), L(n));
        if (i % 3 == 0) {
            atomarray_setatoms(x.x, long(n), atoms.data());
        } else {
            atomarray_wrlock(x.x);  // several steps under one lock
            // Between these two steps the array holds n - 1 atoms of value n, which breaks the
            // rule the readers check. The write lock has to cover both, and the nolock forms are
            // used because it is already held.
            atomarray_setatoms_nolock(x.x, long(n - 1), atoms.data());
            atomarray_appendatoms_nolock(x.x, 1, atoms.data());
            atomarray_wrunlock(x.x);
        }
    }
    // The readers loop until this is set, so it must come before the joins or they would wait
    // forever.
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// --- text and blob forms ---------------------------------------------------------------------------

// A stand-in JSON layer: the reader answers from a table set by the test.
struct FakeJson {
    static inline atom next{};
    static inline t_kiv_err result = 0;
    static t_kiv_err read(const char*, atom* out)
    {
        *out = next;
        return result;
    }
    static t_kiv_err write(const atom*, t_handle* out)
    {
        *out = sysmem_newhandle(9);
        memcpy(**out, "[1,2,3]", 8);
        return 0;
    }
};

class AtomArrayJson : public ::testing::Test {
protected:
    // The hook is global, and the test that expects no writer would fail if an earlier test left
    // its functions installed.
    void TearDown() override { kiv::atomarrays::set_json_functions(nullptr); }
    void install()
    {
        functions.read_atom = &FakeJson::read;
        functions.write_atom = &FakeJson::write;
        kiv::atomarrays::set_json_functions(&functions);
    }
    kiv::atomarrays::json_functions functions;
};

TEST_F(AtomArrayJson, WithoutAWriterTheTextIsAnEmptyArray)
{
    Arr x(long_atoms({1, 2}));
    t_atom_long length = 0;
    char* text = nullptr;
    // Without a writer the text call still succeeds with a fixed "[ ]" whatever the array holds,
    // while both blob calls fail and leave the array alone.
    EXPECT_EQ(atomarray_getvaluetext(x.x, &length, &text), 0);
    EXPECT_STREQ(text, "[ ]");
    EXPECT_EQ(length, 3);
    sysmem_freeptr(text);
    t_handle h = nullptr;
    EXPECT_EQ(atomarray_serializeblob(x.x, &h), -1);
    EXPECT_EQ(atomarray_deserializeblob(x.x, 5, "[1,2]"), -1);
    EXPECT_EQ(array_text(x.x), "L1 L2");
}

TEST_F(AtomArrayJson, WriterOutputIsCopied)
{
    install();
    Arr x(long_atoms({1, 2, 3}));
    t_atom_long length = 0;
    char* text = nullptr;
    EXPECT_EQ(atomarray_getvaluetext(x.x, &length, &text), 0);
    EXPECT_STREQ(text, "[1,2,3]");
    // 7 is the length of the text, not the 9 bytes of the writer's handle.
    EXPECT_EQ(length, 7);
    sysmem_freeptr(text);
    t_handle h = nullptr;
    EXPECT_EQ(atomarray_serializeblob(x.x, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(*h, "[1,2,3]");
    sysmem_freehandle(h);
    EXPECT_EQ(atomarray_serializeblob(nullptr, &h), -1);
}

TEST_F(AtomArrayJson, DeserializeTakesAParsedArrayOnly)
{
    install();
    Arr x(long_atoms({1, 2}));
    // Gives the array more room than the parsed one will bring, so the later check for 3 shows
    // that the capacity was replaced along with the block.
    atomarray_reserve(x.x, 10);

    // A plain number: unchanged, an error.
    FakeJson::next = L(5);
    // The reader reports success here. The error comes from the result being a long and not an
    // array.
    EXPECT_EQ(atomarray_deserializeblob(x.x, 1, "5"), -1);
    EXPECT_EQ(array_text(x.x), "L1 L2");

    // An array holding a string object: taken, the string becomes a symbol.
    t_string* s = string_new("word");
    std::vector<atom> parsed_atoms = {L(7), O(s), L(9)};
    FakeJson::next = O(atomarray_new(3, parsed_atoms.data()));
    EXPECT_EQ(atomarray_deserializeblob(x.x, 0, "[7,\"word\",9]"), 0);
    EXPECT_EQ(array_text(x.x), "L7 Sword L9");
    EXPECT_EQ(x->capacity, 3u);  // the capacity goes with the block
    // The block taken over is full at 3 atoms, so this append has to grow it, which works only if
    // the recorded capacity matches the block.
    EXPECT_EQ(atomarray_appendatom(x.x, &parsed_atoms[0]), 0);
    EXPECT_EQ(array_text(x.x), "L7 Sword L9 L7");

    // Another object: freed, unchanged, the reader's result.
    FakeJson::next = O(string_new("not an array"));
    FakeJson::result = -1;
    EXPECT_EQ(atomarray_deserializeblob(x.x, 0, "\"x\""), -1);
    // Put back to success because the static value would otherwise carry over into later tests.
    FakeJson::result = 0;
    EXPECT_EQ(array_text(x.x), "L7 Sword L9 L7");
}

}  // namespace

// Small arrays keep their atoms inside the object: growing out of that room, shrinking back to
// nothing and growing again must keep every atom and free only real blocks.
TEST(AtomArrayGrowth, SmallArraysGrowShrinkAndRegrowKeepingTheirAtoms)
{
    // The sizes run from empty to 6 so that arrays with their atoms inside the object and arrays
    // with a separate block go through the same steps.
    for (long n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        std::vector<atom> source;
        std::string expected;
        for (long i = 0; i < n; ++i) {
            source.push_back(L(i + 1));
            expected += (i ? " L" : "L") + std::to_string(i + 1);
        }
        Arr x(source);
        EXPECT_EQ(array_text(x.x), expected);
        EXPECT_EQ(x->capacity, t_atom_ulong(n));
        // Appending its own atoms moves them to a new block while reading them.
        EXPECT_EQ(atomarray_appendatoms(x.x, long(x->count), x->atoms), 0);
        EXPECT_EQ(array_text(x.x), expected.empty() ? "" : expected + " " + expected);
        atomarray_clear(x.x);
        EXPECT_EQ(atomarray_shrink(x.x), 0);
        // The pointer must be null here for the small sizes too, so no array keeps pointing at its
        // inner room after the shrink.
        EXPECT_EQ(x->atoms, nullptr);
        atom a = L(9);
        EXPECT_EQ(atomarray_appendatom(x.x, &a), 0);
        EXPECT_EQ(array_text(x.x), "L9");
        // Replaces the single 9 with the source list. For n = 0 this sets zero atoms, which
        // empties the array.
        EXPECT_EQ(atomarray_setatoms(x.x, long(source.size()), source.data()), 0);
        EXPECT_EQ(array_text(x.x), expected);
    }
}
