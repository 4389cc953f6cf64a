// The value-operator frame: input of every kind into value inlets, the trigger rule, the
// set-up flags, comparing elements, and input from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "valueobj_test_support.h"

namespace kiv::test {
namespace {

// An operator of two value inlets and one value outlet whose computation joins its inputs.
struct t_pair {
    // The struct needs nothing beyond the object header, because the frame keeps the inlet and
    // outlet arrays and finds them from the object pointer.
    object ob;
};

// Joins inlet 0 and inlet 1 into the outlet's array, then sends it: 1 2 and 3 4 give 1 2 3 4. It
// runs on "bang" and also when the left inlet receives a value.
long pair_bang(t_pair* x)
{
    // arrayobj_lock fills this table with the locked arrays. Inlets start at index 0 and outlets
    // at kArrayobjMaxInlets, however many inlets the class really has.
    t_atomarray* frame[kArrayobjFrameSize];
    arrayobj_lock(x, frame);
    t_atomarray* out = frame[kArrayobjMaxInlets];
    std::vector<atom> joined(frame[0]->atoms, frame[0]->atoms + frame[0]->count);
    joined.insert(joined.end(), frame[1]->atoms, frame[1]->atoms + frame[1]->count);
    // Copying an atom copies just the object pointer. The extra reference lets the inlet and
    // outlet arrays give up the same object independently; without it the second would touch a
    // freed object.
    for (atom& a : joined)
        if (a.a_type == atomtype_object && a.a_w.w_obj)
            object_retain(a.a_w.w_obj);
    // The frame lock already covers the outlet array, hence the variant that does not lock.
    atomarray_setatoms_nolock(out, static_cast<long>(joined.size()), joined.data());
    // Locks are dropped before sending because receivers run during the send and may lock the
    // array themselves, as value_catcher_array does through array_text.
    arrayobj_unlock(x, frame);
    arrayobj_outlets_send(x);
    return 0;
}

// Keeps its own "int", "float" and "list".
std::vector<std::string>* g_own_log = nullptr;

// The three own_ handlers write through g_own_log without checking it, so a test must point it at
// a log before sending to a "valueobj_test.own" object.
void own_int(t_pair*, t_atom_long n)
{
    g_own_log->push_back("own int " + std::to_string(n));
}
void own_float(t_pair*, double)
{
    g_own_log->push_back("own float");
}
void own_list(t_pair*, symbol*, long ac, atom*)
{
    g_own_log->push_back("own list " + std::to_string(ac));
}

// Finds its class by name, so TestClasses must have registered it first; make() sees to that.
// arrayobj_setupobject has to run on the new object before any inlet is used.
void* pair_new(symbol*, long, atom*)
{
    auto x = static_cast<t_pair*>(object_alloc(class_findbyname(gensym("nobox"), gensym("valueobj_test.pair"))));
    arrayobj_setupobject(x);
    return x;
}

void* own_new(symbol*, long, atom*)
{
    auto x = static_cast<t_pair*>(object_alloc(class_findbyname(gensym("nobox"), gensym("valueobj_test.own"))));
    arrayobj_setupobject(x);
    return x;
}

void* store_new(symbol*, long, atom*)
{
    auto x = static_cast<t_pair*>(object_alloc(class_findbyname(gensym("nobox"), gensym("valueobj_test.store"))));
    arrayobj_setupobject(x);
    return x;
}

// Registers the three classes in its constructor: pair computes, own keeps some handlers for
// itself, and store does nothing but hold a value.
struct TestClasses {
    TestClasses()
    {
        kivclass* pair = class_new("valueobj_test.pair", to_method(&pair_new), nullptr, sizeof(t_pair), nullptr,
                                   atomtype_gimme, 0);
        // Two value inlets, one value outlet and no flags. As with the other two classes, the
        // frame is set up before class_register.
        arrayobj_setupclass(pair, 2, 1, 0);
        class_addmethod(pair, to_method(&pair_bang), "bang", 0);
        class_register(gensym("nobox"), pair);

        kivclass* own = class_new("valueobj_test.own", to_method(&own_new), nullptr, sizeof(t_pair), nullptr,
                                  atomtype_gimme, 0);
        class_addmethod(own, to_method(&own_int), "int", atomtype_long, 0);
        class_addmethod(own, to_method(&own_float), "float", atomtype_float, 0);
        class_addmethod(own, to_method(&own_list), "list", atomtype_gimme, 0);
        // The flags tell the frame to leave the int, float and list methods added above in place.
        // Other input, such as "array" or "foo", still goes to the frame.
        arrayobj_setupclass(own, 1, 0, ARRAYOBJ_OWN_INT | ARRAYOBJ_OWN_FLOAT | ARRAYOBJ_OWN_LIST);
        class_register(gensym("nobox"), own);

        kivclass* store = class_new("valueobj_test.store", to_method(&store_new), nullptr, sizeof(t_pair), nullptr,
                                    atomtype_gimme, 0);
        // One inlet, no outlet and no "bang" method, so input is stored without computing or
        // sending. That suits the thread and cache tests.
        arrayobj_setupclass(store, 1, 0, 0);
        class_register(gensym("nobox"), store);
    }
};

void* make(const char* cls)
{
    // A function-local static is constructed once, on the first call, so the classes are
    // registered before the first object is made and not again afterwards.
    static TestClasses classes;
    return object_new(gensym("nobox"), gensym(cls));
}

// A missing inlet gives a visible marker instead of a crash. array_text takes the array's read
// lock itself, so this is called outside arrayobj_lock.
std::string inlet_text(void* x, long n)
{
    t_arrayobj_inlet* in = arrayobj_inlet_nth(x, n);
    return in ? array_text(in->value) : "<no inlet>";
}

TEST(ValueFrame, InputOfEveryKindBecomesTheInletValue)
{
    symbol* arr_name = gensym("vf_array");
    const std::vector<atom> elements = parse("7 eight");
    t_atomarray* arr = atomarray_new(2, elements.data());
    // Getting the same pointer back shows that the name now stands for this array, which the
    // "array vf_array" row relies on.
    ASSERT_EQ(arrayobj_register(arr, &arr_name), arr);
    symbol* dict_name = gensym("vf_dict");
    t_dictionary* d = dictionary_new();
    ASSERT_EQ(dictobj_register(d, &dict_name), d);

    struct Row {
        const char* message;
        const char* stored;
    };
    // A registered name is replaced by the contents it stands for, while an unregistered one is
    // stored as a plain symbol. "emptyarray" alone stores no elements, but inside a list it
    // becomes one nested empty array. An unknown message keeps its selector as the first element.
    const Row rows[] = {
        {"int 5", "5"},
        {"float 2.5", "2.5"},
        {"list 1 2 3", "1 2 3"},
        {"foo 1", "foo 1"},
        {"nestedarray", "[]"},
        {"emptyarray", ""},
        {"list 1 emptyarray 2", "1 [] 2"},
        {"list emptystring 1", "\"\" 1"},
        {"array vf_unregistered", "vf_unregistered"},
        {"array vf_array", "7 eight"},
        {"dictionary vf_dict", "{dict}"},
        {"dictionary vf_nodict", "vf_nodict"},
    };
    for (const Row& r : rows) {
        void* x = make("valueobj_test.pair");
        // Puts a known value in first. Without it the "emptyarray" row would pass on an untouched
        // inlet even if the message did nothing.
        send(x, "list 9 9");
        send(x, r.message);
        EXPECT_EQ(inlet_text(x, 0), r.stored) << r.message;
        object_free(x);
    }
    // The named values are freed after the loop because the rows look them up by name.
    object_free(arr);
    object_free(d);
}

TEST(ValueFrame, TheLeftInletComputesAndTheOthersOnlyStore)
{
    void* x = make("valueobj_test.pair");
    // Two receivers share the outlet: got does not understand "array" and named does, so one
    // output shows both forms of delivery.
    Caught got(x);
    ValuesCaught named(x);
    send(x, "list 3 4", 1);
    EXPECT_TRUE(got.log.empty());
    EXPECT_EQ(inlet_text(x, 1), "3 4");
    send(x, "list 1 2");
    // A receiver without "array" gets the elements as a list; one with it gets the name.
    EXPECT_EQ(got.log, (std::vector<std::string>{"list 1 2 3 4"}));
    ASSERT_EQ(named.log.size(), 1u);
    EXPECT_EQ(named.log[0], "array " + std::string(arrayobj_outlet_nth(x, 0)->name->name));
    EXPECT_EQ(named.contents, (std::vector<std::string>{"1 2 3 4"}));
    // Every output of the outlet carries the same name.
    send(x, "bang");
    ASSERT_EQ(named.log.size(), 2u);
    EXPECT_EQ(named.log[1], named.log[0]);
    object_free(x);
}

TEST(ValueFrame, SetUpFlagsKeepTheClassesOwnMethods)
{
    std::vector<std::string> log;
    g_own_log = &log;
    void* x = make("valueobj_test.own");
    send(x, "int 4");
    send(x, "float 1.5");
    send(x, "list 1 2");
    EXPECT_EQ(log, (std::vector<std::string>{"own int 4", "own float", "own list 2"}));
    // Still empty after three messages, which shows that they reached the class's own methods and
    // not the frame's storage.
    EXPECT_EQ(inlet_text(x, 0), "");
    // No flag covers "array", so the frame handles it. Nothing is registered under this name, so
    // the symbol itself is stored.
    send(x, "array vf_name");
    EXPECT_EQ(inlet_text(x, 0), "vf_name");
    send(x, "foo 3");
    EXPECT_EQ(inlet_text(x, 0), "foo 3");
    // The object goes before the log pointer is cleared, so no handler can run with a null log.
    object_free(x);
    g_own_log = nullptr;
}

TEST(ValueFrame, ComparingAtoms)
{
    t_dictionary* empty_dict = dictionary_new();
    t_dictionary* full_dict = dictionary_new();
    dictionary_appendlong(full_dict, gensym("k"), 1);
    t_atomarray* empty_array = atomarray_new(0, nullptr);
    t_string* abc = string_new("abc");
    // The two atoms 1 and 2, not the number twelve. Both arrays below are built from them, so they
    // are separate objects with equal contents, and pointer comparison could not find them equal.
    const std::vector<atom> twelve = parse("1 2");
    t_atomarray* a12 = atomarray_new(2, twelve.data());
    t_atomarray* b12 = atomarray_new(2, twelve.data());
    auto obj = [](void* p) {
        atom a;
        atom_setobj(&a, p);
        return a;
    };
    auto sym = [](const char* s) {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    };
    auto num = [](t_atom_long n) {
        atom a;
        atom_setlong(&a, n);
        return a;
    };
    auto flt = [](double f) {
        atom a;
        atom_setfloat(&a, f);
        return a;
    };
    struct Row {
        const char* what;
        atom a;
        atom b;
        // 0 when the two atoms count as equal, 1 when they differ.
        long result;
    };
    // A long and a float differ even at the same value. Floats compare with a tolerance: a gap of
    // 0.0000000001 counts as equal and one of 0.01 does not. The empty words match empty objects
    // of their kind, and a string object matches a symbol with its text.
    const Row rows[] = {
        {"long 1 and float 1.0", num(1), flt(1.0), 1},
        {"0.1 and 0.1000000001", flt(0.1), flt(0.1000000001), 0},
        {"0.1 and 0.11", flt(0.1), flt(0.11), 1},
        {"equal longs", num(3), num(3), 0},
        {"emptydict and an empty dictionary", sym("emptydict"), obj(empty_dict), 0},
        {"emptydict and a full dictionary", sym("emptydict"), obj(full_dict), 1},
        {"an empty array and emptyarray", obj(empty_array), sym("emptyarray"), 0},
        {"a string and its text", obj(abc), sym("abc"), 0},
        {"a string and another text", sym("abd"), obj(abc), 1},
        {"arrays of equal atoms", obj(a12), obj(b12), 0},
        {"an array and a dictionary", obj(a12), obj(empty_dict), 1},
        {"different symbols", sym("a"), sym("b"), 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(arrayobj_compare_atoms(&r.a, &r.b), r.result) << r.what;

    symbol* na = gensym("vf_cmp_a");
    symbol* nb = gensym("vf_cmp_b");
    symbol* ns = gensym("vf_cmp_s");
    ASSERT_EQ(arrayobj_register(a12, &na), a12);
    ASSERT_EQ(arrayobj_register(b12, &nb), b12);
    ASSERT_EQ(stringobj_register(abc, &ns), abc);
    // The complex comparison also follows "obj:<kind>:<name>" symbols to the registered object, on
    // either side. That is why the arrays and the string are registered first.
    const Row refs[] = {
        {"references to equal arrays", sym("obj:array:vf_cmp_a"), sym("obj:array:vf_cmp_b"), 0},
        {"a reference to a string and its text", sym("obj:string:vf_cmp_s"), sym("abc"), 0},
        {"a text and a reference to a string", sym("abc"), sym("obj:string:vf_cmp_s"), 0},
        {"a reference to an array and a symbol", sym("obj:array:vf_cmp_a"), sym("abc"), 1},
        {"plain equal symbols", sym("abc"), sym("abc"), 0},
        {"numbers", num(2), num(2), 0},
    };
    for (const Row& r : refs)
        EXPECT_EQ(arrayobj_compare_atoms_complex(&r.a, &r.b), r.result) << r.what;

    // The casts give the list a single element type. The atoms in both tables hold bare pointers
    // to these objects, so freeing waits until the comparisons are done.
    for (void* p : {static_cast<void*>(empty_dict), static_cast<void*>(full_dict), static_cast<void*>(empty_array),
                    static_cast<void*>(abc), static_cast<void*>(a12), static_cast<void*>(b12)})
        object_free(p);
}

TEST(ValueFrame, PreparingElementsForOutput)
{
    t_dictionary* d = dictionary_new();
    t_string* text = string_new("hello");
    atom in;
    atom out;
    void* retained = nullptr;

    atom_setlong(&in, 4);
    arrayobj_prep_atom_for_output(&in, &out, &retained, 0);
    EXPECT_EQ(atom_text(out), "4");
    // A number needs no registered object, so there is nothing for the sender to release.
    EXPECT_EQ(retained, nullptr);

    atom_setobj(&in, text);
    // With the last argument 1, the string object comes out as its text, not as a reference, and
    // nothing is held.
    arrayobj_prep_atom_for_output(&in, &out, &retained, 1);
    EXPECT_EQ(atom_text(out), "hello");
    EXPECT_EQ(retained, nullptr);

    // A value is registered on the way and held for the sender.
    atom_setobj(&in, d);
    arrayobj_prep_atom_for_output(&in, &out, &retained, 0);
    EXPECT_TRUE(is_unique_reference(atom_text(out), "dictionary")) << atom_text(out);
    EXPECT_EQ(retained, d);
    // Gives up the test's own reference. The one in retained keeps the dictionary alive and
    // registered, so the lookup below still finds it, until object_release drops that one too.
    object_free(d);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), arrayobj_namefromptr(d)), d);
    object_release(retained);
    object_free(text);
}

// Two threads store values of different sizes into one inlet while a third reads it under the
// frame's locks: every value read, and the value left, is one of the two, whole.
TEST(ValueFrame, InputFromTwoThreadsNeverMixes)
{
    void* x = make("valueobj_test.store");
    constexpr int kRounds = 10000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    // The value fixes the size: five 1s or seven 2s. A reader can therefore judge a stored value
    // by itself, without knowing which thread wrote last. Each thread builds its own atoms, so the
    // inlet is the thing they contend for.
    auto writer = [x](t_atom_long value, long size) {
        std::vector<atom> atoms(static_cast<size_t>(size));
        for (atom& a : atoms)
            atom_setlong(&a, value);
        for (int i = 0; i < kRounds; ++i)
            arrayobj_setatoms(x, nullptr, size, atoms.data(), ARRAYOBJ_KIND_LIST);
    };
    auto whole = [](t_atomarray* v) {
        // Nothing has been stored yet when the reader starts ahead of both writers.
        if (v->count == 0)
            return true;
        const t_atom_long first = v->atoms[0].a_w.w_long;
        // The first element decides the expected size. Five 2s would fail on the count, and a 1
        // among seven 2s would fail in the loop.
        const t_atom_long size = first == 1 ? 5 : 7;
        if (v->count != size)
            return false;
        for (t_atom_long i = 0; i < v->count; ++i)
            if (v->atoms[i].a_w.w_long != first)
                return false;
        return true;
    };
    std::thread reader([&] {
        while (!done.load()) {
            t_atomarray* frame[kArrayobjFrameSize];
            arrayobj_lock(x, frame);
            // Torn reads are counted in an atomic and checked once after the threads have ended.
            if (!whole(frame[0]))
                ++torn;
            arrayobj_unlock(x, frame);
        }
    });
    std::thread a(writer, 1, 5);
    std::thread b(writer, 2, 7);
    a.join();
    b.join();
    // Set after both writers have been joined, so the reader keeps checking for as long as they
    // write. The reader is then joined before the object is read a last time and freed.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    const std::string last = inlet_text(x, 0);
    EXPECT_TRUE(last == "1 1 1 1 1" || last == "2 2 2 2 2 2 2") << last;
    object_free(x);
}

TEST(ValueFrame, ASecondUserOfTheAtomCacheGetsAPrivateBlock)
{
    void* x = make("valueobj_test.store");
    symbol* key = gensym("atomcache_setatoms");
    atom* first = arrayobj_acquireatomcache_ext(x, 4, key);
    ASSERT_NE(first, nullptr);
    atom* second = nullptr;
    // The first block is still held, so the other thread must get different memory straight away.
    // If the call waited for a release, the join below would never return.
    std::thread other([&] { second = arrayobj_acquireatomcache_ext(x, 4, key); });
    other.join();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Index 3 is the last of the four atoms asked for, so the private block arrives cleared to its
    // end.
    EXPECT_EQ(second[3].a_type, atomtype_none);
    // The holding thread itself also gets a separate block when it asks again, so nested use
    // cannot overwrite the outer atoms.
    atom* nested = arrayobj_acquireatomcache_ext(x, 2, key);
    EXPECT_NE(nested, first);
    arrayobj_releaseatomcache_ext(x, nested, key);
    arrayobj_releaseatomcache_ext(x, second, key);
    arrayobj_releaseatomcache_ext(x, first, key);
    // Given back, the cache serves again and grows by doubling, keeping nothing smaller.
    atom* again = arrayobj_acquireatomcache_ext(x, 3, key);
    // Three atoms fit in the block acquired for four, so the same memory is handed out again.
    EXPECT_EQ(again, first);
    arrayobj_releaseatomcache_ext(x, again, key);
    atom* grown = arrayobj_acquireatomcache_ext(x, 9, key);
    ASSERT_NE(grown, nullptr);
    // Writes the last of the nine atoms, which has to lie inside the grown block.
    grown[8].a_type = atomtype_long;
    arrayobj_releaseatomcache_ext(x, grown, key);
    // An unknown key yields null, so there is nothing to give back.
    EXPECT_EQ(arrayobj_acquireatomcache_ext(x, 1, gensym("vf_nocache")), nullptr);
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
