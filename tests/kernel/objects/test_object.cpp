// Allocation, creation by name, reference counts, teardown, copies and values of objects.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_refs.h"
#include "objects/object_sched_seam.h"
#include "support/log_capture.h"

using kiv::objects::as_method;
using kiv::test::LogCapture;
using kiv::test::unique_name;

namespace {

// Takes objects through their whole life: allocation, free methods, reference counts, lookup by
// name, value queries and cloning. Most classes come from make_object_class, which sizes instances
// for the struct below unless told otherwise, so a test can cast the allocated pointer and inspect
// the bytes behind the header. Free methods and constructors are plain functions that cannot see a
// test's locals, so they work through file-level variables that must be reset or filled before the
// call that uses them. Symbol bindings outlive a test too, so they are cleared again by hand or by
// the teardown being checked.
struct body {
    object ob;
    // Serves as the obex field only in classes that pass its offset to class_obexoffset_set. In
    // the others it is just one more word of the instance.
    void* obex;
    unsigned char bytes[40];
};

// Layout for classes whose tiny flag is set. The short header has no inlets or outlets, and value
// is read directly behind it, so the struct must start with object_tiny and not with object.
struct tiny_body {
    object_tiny ob;
    t_atom_long value;
};

// The class is not registered, which is enough for object_alloc because it takes the class pointer
// itself. Tests that need lookup by name must register their own class. The size is passed on
// unchecked, so a test can ask for one that is too small.
kivclass* make_object_class(const std::string& base, std::size_t size = sizeof(body), method mfree = nullptr)
{
    return class_new(unique_name(base).c_str(), nullptr, mfree, static_cast<t_atom_long>(size), nullptr, 0);
}

bool all_zero(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

TEST(ObjectAlloc, FillsTheHeader)
{
    kivclass* full = make_object_class("full");
    kivclass* tiny = make_object_class("tiny", sizeof(tiny_body));
    // Must be set before the first object_alloc of this class, so that the instance gets the short
    // header that tiny_body expects.
    tiny->tiny = 1;

    auto x = static_cast<object*>(object_alloc(full));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->magic, 0x68CEBD9BULL);
    // The object holds no table of its own: its pointer leads into the class's table, one entry
    // past the start.
    EXPECT_EQ(x->message_list, full->message_list + 1);
    EXPECT_EQ(x->inlets, nullptr);
    EXPECT_EQ(x->outlets, nullptr);
    EXPECT_EQ(object_class(x), full);
    EXPECT_EQ(object_isnogood(x), 0);

    auto t = static_cast<tiny_body*>(object_alloc(tiny));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ob.magic, 0x68CEBD9BULL);
    EXPECT_EQ(t->value, 0);  // the class's fields start right after the two-word header
    EXPECT_EQ(object_classname(t), tiny->name);

    EXPECT_EQ(object_free(x), 0);
    EXPECT_EQ(object_free(t), 0);
}

TEST(ObjectAlloc, RefusesSizesThatCannotHoldTheHeader)
{
    EXPECT_EQ(object_alloc(nullptr), nullptr);
    EXPECT_EQ(object_alloc(make_object_class("empty", 0)), nullptr);
    // Not zero, yet still too short: with 8-byte words the four header fields checked in the test
    // above need 32 bytes, and 24 holds only three of them.
    EXPECT_EQ(object_alloc(make_object_class("short", 24)), nullptr);
    kivclass* c = make_object_class("offset");
    // An offset of sizeof(body) is the first byte behind the instance. The last offset that would
    // fit is sizeof(body) minus the size of a pointer.
    class_obexoffset_set(c, sizeof(body));  // the obex field would lie past the end
    EXPECT_EQ(object_alloc(c), nullptr);
}

// Flag 0x100 leaves the instance as the allocator gives it; a subclass allocation through
// the superclass (the construction class) is zeroed all the same.
TEST(ObjectAlloc, NotZeroedFlagUnlessForASubclass)
{
    struct Case {
        const char* what;
        bool not_zeroed_flag;
        bool through_subclass;
        bool expect_zero;
    };
    const Case cases[] = {
        {"plain class", false, false, true},
        {"flag 0x100", true, false, false},
        {"flag 0x100 through a subclass", true, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kivclass* base = make_object_class("zbase");
        kivclass* c = make_object_class("zclass");
        // Linked in every case, though only the subclass row allocates through base. The other two
        // rows show that having a superclass does not by itself change the zeroing.
        c->superclass = base;
        if (k.not_zeroed_flag)
            c->flags |= CLASS_FLAG_NOT_ZEROED;
        // Leave a pattern behind in freed blocks of this size, then allocate again.
        std::vector<void*> filled;
        // All eight are alive together, so they are eight different blocks. Freeing each one
        // inside this loop could hand back the same block every time and leave only one with the
        // pattern.
        for (int i = 0; i < 8; ++i) {
            auto f = static_cast<body*>(object_alloc(c));
            // Only the bytes behind the header are overwritten, because object_free still has to
            // find a valid header.
            std::memset(f->bytes, 0xAB, sizeof f->bytes);
            filled.push_back(f);
        }
        for (void* f : filled)
            object_free(f);
        body* x;
        if (k.through_subclass) {
            // Makes the next object_alloc(base) produce an instance of c. That allocation also
            // uses the setting up, which the null result below confirms, so later allocations are
            // not affected.
            kiv::objects::construction_class_set(c);
            x = static_cast<body*>(object_alloc(base));
            EXPECT_EQ(kiv::objects::construction_class_get(), nullptr);
            EXPECT_EQ(object_class(x), c);
        } else {
            x = static_cast<body*>(object_alloc(c));
        }
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(all_zero(x->bytes, sizeof x->bytes), k.expect_zero);
        object_free(x);
    }
}

TEST(ObjectAlloc, TooEarlyGivesNoObex)
{
    kivclass* c = make_object_class("early");
    // With an offset set, the obex is made together with the object, which is the step that
    // depends on the object layer having started.
    class_obexoffset_set(c, offsetof(body, obex));
    LogCapture log;
    // This state is shared by the whole process, so it goes back to true straight after the one
    // allocation. An ASSERT in between could leave the test with the layer still off.
    kiv::objects::object_layer_set_started(false);
    auto x = static_cast<body*>(object_alloc(c));
    kiv::objects::object_layer_set_started(true);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(log.contains("trying to do this too early"));
    EXPECT_EQ(x->obex, nullptr);
    // The same class allocated after the start does get its obex, so the null above came from the
    // timing and not from the class.
    auto y = static_cast<body*>(object_alloc(c));
    EXPECT_NE(y->obex, nullptr);
    EXPECT_EQ(object_obex_get(y), y->obex);
    object_free(x);
    object_free(y);
}

// A box-class object records the patcher and box being built from the bindings of "#P",
// "#B" and "##fresh_#B##", and consumes "##fresh_#B##".
TEST(ObjectAlloc, BoxClassRecordsPatcherAndBox)
{
    // In the last row a fresh box is announced, but the class is a user-interface class, so the
    // patcher is recorded and the box is not.
    struct Case {
        const char* what;
        bool ui;
        bool fresh;
        bool box_recorded;
    };
    const Case cases[] = {
        {"fresh box", false, true, true},
        {"no fresh box", false, false, false},
        {"user-interface class", true, true, false},
    };
    symbol* s_patcher = gensym("#P");
    symbol* s_box = gensym("#B");
    symbol* s_fresh = gensym("##fresh_#B##");
    // Only the addresses of these matter to the checks; they tell the patcher, the box and the
    // marker apart.
    int patcher = 0, box = 0, marker = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kivclass* c = make_object_class("boxed");
        c->flags |= CLASS_FLAG_BOX | (k.ui ? CLASS_FLAG_UI : 0);
        s_patcher->binding = &patcher;
        s_box->binding = &box;
        s_fresh->binding = k.fresh ? &marker : nullptr;
        void* x = object_alloc(c);
        // Unbound before the ASSERT below, which could otherwise return with the symbols still
        // pointing at this test's locals.
        s_patcher->binding = nullptr;
        s_box->binding = nullptr;
        ASSERT_NE(x, nullptr);
        // Holds in all three rows: the marker is used up even for the user-interface class, which
        // records no box.
        EXPECT_EQ(s_fresh->binding, nullptr);
        void* value = nullptr;
        EXPECT_EQ(object_obex_lookup(x, s_patcher, &value), 0);
        EXPECT_EQ(value, &patcher);
        // At this point value still holds &patcher. A null result in the rows without a box was
        // therefore written by the lookup, which returns 0 and not an error there.
        EXPECT_EQ(object_obex_lookup(x, s_box, &value), 0);
        EXPECT_EQ(value, k.box_recorded ? static_cast<void*>(&box) : nullptr);
        object_free(x);
    }
}

std::vector<std::string> g_free_order;

void free_leaf(void*)
{
    g_free_order.push_back("leaf");
}
void free_middle(void*)
{
    g_free_order.push_back("middle");
}
void free_root(void*)
{
    g_free_order.push_back("root");
}

TEST(ObjectFree, FreeMethodsRunFromTheClassUpward)
{
    kivclass* root = make_object_class("root", sizeof(body), as_method(&free_root));
    kivclass* middle = make_object_class("middle", sizeof(body), as_method(&free_middle));
    kivclass* skipped = make_object_class("skipped");  // no free method of its own
    kivclass* leaf = make_object_class("leaf", sizeof(body), as_method(&free_leaf));
    // The chain is leaf, skipped, middle, root. Since skipped has a null free method, the walk
    // upward must pass over it and go on; stopping there would leave only "leaf" in the list.
    leaf->superclass = skipped;
    skipped->superclass = middle;
    middle->superclass = root;
    g_free_order.clear();
    void* x = object_alloc(leaf);
    EXPECT_EQ(object_free(x), 0);
    EXPECT_EQ(g_free_order, (std::vector<std::string>{"leaf", "middle", "root"}));
}

// -1 means that no free method has run since the last reset, which keeps that apart from a real
// answer of 0.
t_atom_long g_within = -1;
void note_within(void*)
{
    g_within = within_freeobject();
}

TEST(ObjectFree, RetainKeepsTheObjectUntilTheLastRelease)
{
    kivclass* c = make_object_class("retained", sizeof(body), as_method(&note_within));
    void* x = object_alloc(c);
    EXPECT_EQ(object_retain(x), 0);
    g_within = -1;
    // Uses up only the extra reference: the object stays good and its free method has not run, as
    // the unchanged -1 shows.
    freeobject(x);
    EXPECT_EQ(object_isnogood(x), 0);
    EXPECT_EQ(g_within, -1);
    // Drops the last reference, so the teardown happens inside this call and null comes back
    // because no object is left.
    EXPECT_EQ(object_release(x), nullptr);
    EXPECT_EQ(g_within, 1);  // counted while its free method ran
    EXPECT_EQ(within_freeobject(), 0);

    LogCapture log;
    freeobject(x);  // already freed: reported, memory untouched
    char expected[64];
    // The pointer is only formatted as a number here; the object behind it is gone and must not be
    // read.
    std::snprintf(expected, sizeof expected, "freeobject: %lx: bad object", reinterpret_cast<unsigned long>(x));
    EXPECT_TRUE(log.contains(expected));
}

TEST(ObjectFree, BadPointersAreRefused)
{
    LogCapture log;
    // object_free reports a bad pointer through its result, -2, while freeobject is checked
    // through the line it logs.
    EXPECT_EQ(object_free(nullptr), -2);
    freeobject(nullptr);
    EXPECT_TRUE(log.contains("freeobject: 0: bad object"));

    void* x = object_alloc(make_object_class("twice"));
    EXPECT_EQ(object_free(x), 0);
    // The memory has already been given back, so a stale pointer has to be recognised without
    // relying on what the block now contains.
    EXPECT_EQ(object_free(x), -2);

    body on_stack{};  // never made by object_alloc, even with the magic
    on_stack.ob.magic = KIV_OBJECT_MAGIC;
    EXPECT_EQ(object_free(&on_stack), -2);

    kivclass* tiny = make_object_class("tinyretain", sizeof(tiny_body));
    tiny->tiny = 1;
    void* t = object_alloc(tiny);
    EXPECT_EQ(object_retain(t), -1);  // no obex, no count
    // The refused retain left nothing behind, so a single free is enough.
    EXPECT_EQ(object_free(t), 0);
}

// What an object's teardown undoes of what was recorded about it: the symbols bound to it and
// read through the records, and the "#B" links from and to it; an object nothing was recorded
// about leaves the others' records alone. Each case frees in its own order (AddressSanitizer
// catches a link left to freed memory).
TEST(ObjectFree, UndoesWhatWasRecordedAboutTheObject)
{
    // plain_between also frees the referrer before the box; what it adds is a third object freed
    // ahead of both.
    enum class Order { referrer_first, box_first, plain_between };
    struct Case {
        const char* what;
        bool bound;
        bool linked;
        Order order;
    };
    const Case cases[] = {
        {"a bound symbol, read through the records", true, false, Order::referrer_first},
        {"a box link, the box freed first", false, true, Order::box_first},
        {"a box link, the referrer freed first", false, true, Order::referrer_first},
        {"both, with a plain object freed between", true, true, Order::plain_between},
    };
    kivclass* c = make_object_class("recorded");
    symbol* s_box = gensym("#B");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // x is the referrer, the one that holds the link and the binding; box is what the link
        // points to.
        void* x = object_alloc(c);
        void* box = object_alloc(c);
        void* plain = object_alloc(c);
        // A new symbol for each case, so that no binding from an earlier row can influence the
        // checks.
        symbol* s = gensym(unique_name("recorded_binding").c_str());
        if (k.bound) {
            s->binding = static_cast<object*>(x);
            // Part of the setup and not just a check: the assignment above is a plain field write,
            // and reading the symbol through refs_bound_object is the step that involves the
            // records.
            ASSERT_EQ(kiv::objects::refs_bound_object(s), x);
        }
        if (k.linked)
            ASSERT_EQ(object_obex_store(x, s_box, box), 0);
        if (k.order == Order::plain_between) {
            object_free(plain);
            // Freeing an unrelated object must leave both the binding and the link of x in place.
            EXPECT_EQ(s->binding, x);
            void* link = nullptr;
            EXPECT_EQ(object_obex_lookup(x, s_box, &link), 0);
            EXPECT_EQ(link, box);
        }
        if (k.order == Order::box_first) {
            object_free(box);
            // Starts out as the old address, so the null expected below can only come from the
            // lookup. The referrer outlives the box here and must not keep a pointer to freed
            // memory.
            void* link = box;
            object_obex_lookup(x, s_box, &link);
            EXPECT_EQ(link, nullptr);
            object_free(x);
        } else {
            object_free(x);
            // Tells something only in the rows where the symbol was bound; in the others the new
            // symbol had no binding to begin with.
            EXPECT_EQ(s->binding, nullptr);
            object_free(box);
        }
        // In the plain_between row this object was already freed above.
        if (k.order != Order::plain_between)
            object_free(plain);
    }
}

TEST(ObjectFree, ClearsTheXBinding)
{
    void* x = object_alloc(make_object_class("bound"));
    symbol* s_x = gensym("#X");
    // Bound by a plain write with no read through refs_bound_object, unlike in the test above;
    // object_free must clear this symbol all the same.
    s_x->binding = x;
    object_free(x);
    EXPECT_EQ(s_x->binding, nullptr);
}

// The obex and its container go with the object (AddressSanitizer checks the rest).
TEST(ObjectFree, FreesObexAndContainer)
{
    void* x = object_alloc(make_object_class("withobex"));
    // The class has no obex offset, so the first store creates the obex and hangs it from inlets
    // inside a container object.
    object_obex_storelong(x, gensym("n"), 5);
    auto o = static_cast<object*>(x);
    ASSERT_NE(o->inlets, nullptr);
    void* container = o->inlets;
    EXPECT_EQ(object_classname(container), gensym("obex_container"));
    EXPECT_EQ(object_free(x), 0);
}

// Each argument is weighted with its own power of ten, so every position shows up as one digit: 1
// to 8 give 87654321, and a swapped or lost word changes the number. The pointer returned only
// carries that number and must not be dereferenced.
void* add_words(body*, t_atom_long a, t_atom_long b, t_atom_long c, t_atom_long d, t_atom_long e,
                t_atom_long f, t_atom_long g, t_atom_long h)
{
    return reinterpret_cast<void*>(a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g +
                                   10000000 * h);
}

// Returns the second word after the object. With 0 and 42 passed the answer is 42, while an
// argument list shifted by one place would give something else.
void* second_word(body*, t_atom_long, t_atom_long b)
{
    return reinterpret_cast<void*>(b);
}

struct pair_object {
    object ob;
    t_atom_long a;
    t_atom_long b;
};

// pair_new receives only its two argument words and not the class, so the class has to be
// reachable from here before object_new is called.
kivclass* g_pair_class = nullptr;

void* pair_new(t_atom_long a, t_atom_long b)
{
    auto x = static_cast<pair_object*>(object_alloc(g_pair_class));
    if (x) {
        x->a = a;
        x->b = b;
    }
    return x;
}

TEST(ObjectNewByName, TakesArgumentWords)
{
    std::string name = unique_name("pair");
    // The two atomtype_long entries declare the words pair_new takes, and the 0 ends the list.
    g_pair_class = class_new(name.c_str(), as_method(&pair_new), nullptr, sizeof(pair_object), nullptr,
                             atomtype_long, atomtype_long, 0);
    ASSERT_EQ(class_register(nullptr, g_pair_class), 0);
    auto x = static_cast<pair_object*>(object_new(nullptr, gensym(name.c_str()), 3, 4));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->a, 3);
    EXPECT_EQ(x->b, 4);
    EXPECT_EQ(object_classname(x), gensym(name.c_str()));
    object_free(x);
    EXPECT_EQ(object_new(nullptr, gensym("no_class_of_this_name"), 1), nullptr);
    // The class was registered with a null namespace, so asking for the same name in "box" finds
    // nothing.
    EXPECT_EQ(object_new(gensym("box"), gensym(name.c_str()), 1, 2), nullptr);
}

// object_method hands its argument positions to the method unchanged.
TEST(ObjectMethod, ForwardsEightWords)
{
    kivclass* c = make_object_class("words");
    class_addmethod(c, as_method(&add_words), "add", atomtype_cant, 0);
    class_addmethod(c, as_method(&second_word), "second", atomtype_cant, 0);
    void* x = object_alloc(c);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("add"), 1, 2, 3, 4, 5, 6, 7, 8)), 87654321);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("second"), 0, 42)), 42);
    EXPECT_EQ(object_method(x, gensym("nothing_here")), nullptr);
    object_free(x);
}

TEST(ObjectValue, DefaultGetvalueofIsTheClassName)
{
    // A fixed name, because the expected text "object (foo)" contains it. The class is not
    // registered, so the name takes no place in a namespace.
    kivclass* c = class_new("foo", nullptr, nullptr, sizeof(body), nullptr, 0);
    void* x = object_alloc(c);

    // A count of 0 with a null pointer asks the callee to allocate the atoms. The caller then owns
    // them and releases them with sysmem_freeptr.
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_getvalueof_default(x, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_type, atomtype_symbol);
    EXPECT_EQ(av[0].a_w.w_sym, gensym("object (foo)"));
    sysmem_freeptr(av);

    atom storage[2];
    atom* into = storage;
    // With a count and an array supplied, the answer goes into that array: the count drops from 2
    // to the 1 atom written, the pointer stays the same and there is nothing to free.
    ac = 2;
    ASSERT_EQ(object_getvalueof(x, &ac, &into), 0);  // no "getvalueof" of its own
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(into, storage);
    EXPECT_EQ(storage[0].a_w.w_sym, gensym("object (foo)"));

    EXPECT_EQ(object_getvalueof_default(x, nullptr, &av), -2);
    EXPECT_EQ(object_getvalueof(x, &ac, nullptr), -2);
    EXPECT_EQ(object_setvalueof(x, 0, storage), -2);

    ac = 0;
    av = nullptr;
    // A null object still gets an allocated answer, with nothing between the parentheses, and it
    // has to be freed like the first one.
    object_getvalueof_default(nullptr, &ac, &av);
    EXPECT_EQ(av[0].a_w.w_sym, gensym("object ()"));
    sysmem_freeptr(av);
    object_free(x);
}

TEST(ObjectValue, ClassnameQueries)
{
    EXPECT_EQ(object_classname(nullptr), gensym(""));
    // A null object still has a class name symbol, the one checked above, so comparing with it
    // gives 1. A null symbol does not stand for that name and gives 0.
    EXPECT_EQ(object_classname_compare(nullptr, gensym("")), 1);
    EXPECT_EQ(object_classname_compare(nullptr, nullptr), 0);
    EXPECT_EQ(object_class(nullptr), nullptr);
    EXPECT_EQ(object_isnogood(nullptr), 1);
}

// A stand-in attribute: answers "getname" and "object_clone".
struct clonable_attr {
    object ob;
    symbol* name;
};
kivclass* g_clonable_attr_class = nullptr;

symbol* fake_attr_getname(clonable_attr* x)
{
    return x->name;
}

// Allocates a separate attribute under the same name, so the clone test can tell a real copy from
// a shared pointer.
void* fake_attr_clone(clonable_attr* x)
{
    auto copy = static_cast<clonable_attr*>(object_alloc(g_clonable_attr_class));
    copy->name = x->name;
    return copy;
}

clonable_attr* make_clonable_attr(const char* name)
{
    // Created on first use and kept for the rest of the run. fake_attr_clone relies on it, which
    // holds because instances of this class are made here before they can be cloned.
    if (!g_clonable_attr_class) {
        g_clonable_attr_class = class_new(unique_name("fakeattr").c_str(), nullptr, nullptr, sizeof(clonable_attr), nullptr, 0);
        class_addmethod(g_clonable_attr_class, as_method(&fake_attr_getname), "getname", atomtype_cant, 0);
        class_addmethod(g_clonable_attr_class, as_method(&fake_attr_clone), "object_clone", atomtype_cant, 0);
    }
    auto a = static_cast<clonable_attr*>(object_alloc(g_clonable_attr_class));
    a->name = gensym(name);
    return a;
}

TEST(ObjectClone, CopyHasItsOwnObexAndNoInletsOrOutlets)
{
    kivclass* c = make_object_class("cloned");
    // Puts the obex in the instance's own field, which leaves inlets free to hold a marker in this
    // test.
    class_obexoffset_set(c, offsetof(body, obex));
    auto x = static_cast<body*>(object_alloc(c));
    std::memset(x->bytes, 0x5A, sizeof x->bytes);
    int inlet_marker = 0, outlet_marker = 0;
    x->ob.inlets = &inlet_marker;  // stand-ins: the copy must not share them
    x->ob.outlets = &outlet_marker;
    clonable_attr* own = make_clonable_attr("colour");
    // The attribute is filed under what its "getname" answers, which is why the lookup by "colour"
    // below can find its copy.
    ASSERT_EQ(object_addattr(x, own), 0);

    auto copy = static_cast<body*>(object_clone_generic(x));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->obex, nullptr);
    // A plain byte copy would duplicate this pointer, and both teardowns would then work on one
    // obex. The bytes compared below, by contrast, must be identical.
    EXPECT_NE(copy->obex, x->obex);
    EXPECT_EQ(copy->ob.inlets, nullptr);
    EXPECT_EQ(copy->ob.outlets, nullptr);
    EXPECT_EQ(std::memcmp(copy->bytes, x->bytes, sizeof x->bytes), 0);

    void* table = nullptr;
    // The obex keeps the attributes in a hash table stored under this key, with the attribute
    // names as the keys inside it.
    ASSERT_EQ(object_obex_lookup(copy, gensym("attributes"), &table), 0);
    void* attr = nullptr;
    ASSERT_EQ(hashtab_lookup(static_cast<t_hashtab*>(table), gensym("colour"), &attr), 0);
    EXPECT_NE(attr, own);
    EXPECT_EQ(object_class(attr), g_clonable_attr_class);

    // Taken out before the free, because teardown also deals with what hangs from inlets, and
    // these markers are locals and not objects.
    x->ob.inlets = nullptr;
    x->ob.outlets = nullptr;
    object_free(x);
    object_free(copy);
    EXPECT_EQ(object_clone_generic(nullptr), nullptr);
}

TEST(ObjectClone, ClonableWhenTheClassAnswers)
{
    // Called for its side effect: it makes sure g_clonable_attr_class exists even when this test
    // runs alone. The instance itself is not needed.
    freeobject(make_clonable_attr("x"));
    EXPECT_EQ(class_clonable(g_clonable_attr_class), 1);
    EXPECT_EQ(class_clonable(make_object_class("plain")), 0);
    EXPECT_EQ(object_clonable(nullptr), 0);
}

}  // namespace
