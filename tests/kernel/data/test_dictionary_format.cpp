// Dictionaries from attribute text, their indented text, argument substitution and comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "test_dictionary_support.h"

namespace {

// This and the next helpers give atoms by value, so the tables below can list them in place.
atom lng(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

atom flt(double v)
{
    atom a;
    atom_setfloat(&a, v);
    return a;
}

atom sym(const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// Type and contents are set by hand. The contents are always 0, so two of these atoms are alike in
// both fields, and yet the comparison table expects them to differ.
atom semicolon()
{
    atom a;
    a.a_type = atomtype_semicolon;
    a.a_w.w_long = 0;
    return a;
}

// The atom only points to the object. Whoever made the object still has to free it, unless a
// dictionary takes it over. A null pointer is allowed and gives an atom holding no object.
atom obj(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

// Copies the atoms out, so the result stays usable after the dictionary changes. A failed lookup
// gives an empty list, which looks the same as an entry without atoms.
std::vector<atom> values_of(t_dictionary* d, const char* key)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return {};
    return std::vector<atom>(av, av + ac);
}

// The text is a block that the caller owns; it is copied into a string and freed here, so the
// tests can compare it directly.
std::string stringified(t_dictionary* d)
{
    char* text = nullptr;
    EXPECT_EQ(dictionary_stringify(d, &text), 0);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

TEST(DictionaryFromText, KeyWordsTakeTheAtomsUpToTheNext)
{
    // The x stands before the first key word and @c has no atoms after it, so neither makes an
    // entry and two are left.
    t_dictionary* d = dictionary_sprintf("x @a %d @b %d %d @c", 1, 2, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 2);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &a), 0);
    EXPECT_EQ(a, 1);
    // The number of atoms decides the kind of entry: one atom is stored as it is, two or more as
    // an atom array.
    EXPECT_FALSE(dictionary_entryisatomarray(d, gensym("a")));
    EXPECT_TRUE(dictionary_entryisatomarray(d, gensym("b")));
    std::vector<atom> b = values_of(d, "b");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(atom_getlong(&b[0]), 2);
    EXPECT_EQ(atom_getlong(&b[1]), 3);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("c")));
    EXPECT_FALSE(dictionary_hasentry(d, gensym("x")));
    object_free(d);
}

TEST(DictionaryFromText, EmptyAndOverlongText)
{
    // Empty text gives a dictionary without entries, not null, and it has to be freed like any
    // other.
    t_dictionary* empty = dictionary_sprintf("%s", "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(dictionary_getentrycount(empty), 0);
    object_free(empty);

    // Cut at 4,095 characters: the last key's value is cut too, the text before it stays.
    std::string filler(5000, 'z');
    t_dictionary* cut = dictionary_sprintf("@k 7 @long %s", filler.c_str());
    ASSERT_NE(cut, nullptr);
    t_atom_long k = 0;
    EXPECT_EQ(dictionary_getlong(cut, gensym("k"), &k), 0);
    EXPECT_EQ(k, 7);
    symbol* s = nullptr;
    EXPECT_EQ(dictionary_getsym(cut, gensym("long"), &s), 0);
    ASSERT_NE(s, nullptr);
    // The text in front of the filler takes 11 characters, so 4,095 - 11 = 4,084 of the 5,000
    // letters are left.
    EXPECT_EQ(std::strlen(s->name), 4095u - std::strlen("@k 7 @long "));
    object_free(cut);
}

TEST(DictionaryStringify, NestedDictionaryThreeLinesWithoutFinalLineFeed)
{
    t_dictionary* d = dictionary_new();
    const atom ab[] = {lng(1), lng(2)};
    dictionary_appendatoms(d, gensym("a"), 2, ab);
    t_dictionary* inner = dictionary_new();
    dictionary_appendsym(inner, gensym("c"), gensym("x"));
    dictionary_appenddictionary(d, gensym("b"), reinterpret_cast<object*>(inner));
    dictionary_appendatoms(d, gensym("e"), 0, nullptr);
    dictionary_appendlong(d, gensym("z"), 5);
    // A nested dictionary starts on a new line, indented by three spaces, and an entry without
    // atoms keeps its key, colon and space. Line feeds stand between the lines only, so z ends the
    // text without one.
    EXPECT_EQ(stringified(d), "a: 1 2\nb: \n   c: x\ne: \nz: 5");
    // Starts non-null, to show that a failed call sets the caller's pointer to null instead of
    // leaving it as it was.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(dictionary_stringify(nullptr, &text), -1);
    EXPECT_EQ(text, nullptr);
    object_free(d);
}

// A holds B. A thread holding B's lock dumps A while another thread dumps A too. A dump that
// keeps A locked while it waits for B never finishes.
TEST(DictionaryDump, NeverHoldsTwoDictionariesLocked)
{
    t_dictionary* a = dictionary_new();
    t_dictionary* b = dictionary_sprintf("@n 1");
    // a takes b over, so freeing a at the end frees both.
    dictionary_appenddictionary(a, gensym("b"), reinterpret_cast<object*>(b));
    // Holds back the second dump until b is really locked. Without it the other thread could
    // finish its dump first, and the two would never meet.
    std::promise<void> b_locked;
    auto holder = std::async(std::launch::async, [&] {
        dictionary_transaction_lock(b);
        b_locked.set_value();
        // Gives the other thread time to start dumping a and get as far as waiting for b. Only
        // then does this thread ask for a while it still holds b, which is the opposite order.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dictionary_dump(a, 1, 1);
        dictionary_transaction_unlock(b);
    });
    b_locked.get_future().wait();
    auto other = std::async(std::launch::async, [a] { dictionary_dump(a, 1, 1); });
    // A deadlock would never end by itself, so each thread gets at most ten seconds to finish.
    if (holder.wait_for(std::chrono::seconds(10)) != std::future_status::ready ||
        other.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "dumping A while another thread holds B's lock did not finish\n");
        std::fflush(stderr);
        // Returning with a failed assertion would hang, because the destructor of a future from
        // std::async waits for its thread. _Exit ends the process without running destructors,
        // which is also why the message is flushed first.
        std::_Exit(1);
    }
    object_free(a);
}

// Each row compares two lists in order and without order.
struct ListCase {
    const char* name;
    std::vector<atom> a, b;
    // 0 means that the lists match and 1 that they differ. The first number is for a call with a
    // last argument of 0, where position counts, the second for a call with 1, where it does not.
    long ordered, unordered;
};

TEST(DictionaryAtomsCompare, Table)
{
    // Below the smallest normal double, about 2.2e-308, so it is stored as a denormal.
    const double tiny = 1e-320;
    // The float tolerance is relative: 1.0 and 1.0000005 match, but 0 and 1e-300 do not, although
    // the gap is tiny. Denormals count as zero. Without order each atom can be used once: in 1 1 2
    // against 1 2 2 the second 1 finds no partner, so the lists differ even though they hold the
    // same distinct values.
    const ListCase cases[] = {
        {"same order", {lng(1), lng(2), lng(3)}, {lng(1), lng(2), lng(3)}, 0, 0},
        {"reversed", {lng(1), lng(2), lng(3)}, {lng(3), lng(2), lng(1)}, 1, 0},
        {"each atom matches once", {lng(1), lng(1), lng(2)}, {lng(1), lng(2), lng(2)}, 1, 1},
        {"different counts", {lng(1)}, {lng(1), lng(1)}, 1, 1},
        {"both empty", {}, {}, 0, 0},
        {"within a millionth", {flt(1.0)}, {flt(1.0000005)}, 0, 0},
        {"two millionths", {flt(1.0)}, {flt(1.000002)}, 1, 1},
        {"zero and a denormal", {flt(0.0)}, {flt(tiny)}, 0, 0},
        {"zero and 1e-300", {flt(0.0)}, {flt(1e-300)}, 1, 1},
        {"two denormals", {flt(tiny)}, {flt(2 * tiny)}, 0, 0},
        {"integer and float", {lng(1)}, {flt(1.0)}, 1, 1},
        {"same symbol", {sym("a")}, {sym("a")}, 0, 0},
        {"other symbol", {sym("a")}, {sym("b")}, 1, 1},
        {"number and its text", {lng(1)}, {sym("1")}, 1, 1},
        {"two semicolons", {semicolon()}, {semicolon()}, 1, 1},
        {"two null objects", {obj(nullptr)}, {obj(nullptr)}, 0, 0},
    };
    for (const ListCase& c : cases) {
        // An empty list is passed with a count of 0, and its data pointer may be null, so the
        // comparison must go by the count.
        const long n = static_cast<long>(c.a.size()), m = static_cast<long>(c.b.size());
        EXPECT_EQ(dictionary_atoms_compare(n, c.a.data(), m, c.b.data(), 0), c.ordered) << c.name;
        EXPECT_EQ(dictionary_atoms_compare(n, c.a.data(), m, c.b.data(), 1), c.unordered) << c.name;
    }
}

TEST(DictionaryAtomsCompare, ObjectsByClassAndContents)
{
    t_string* hello = string_new("hello");
    t_string* hello2 = string_new("hello");
    t_string* other = string_new("other");
    // d1 and d2 have the same key with the same numbers in another order, so they differ only as
    // long as order counts.
    t_dictionary* d1 = dictionary_sprintf("@k 1 2");
    t_dictionary* d2 = dictionary_sprintf("@k 2 1");
    const atom arr1[] = {lng(1), lng(2)}, arr2[] = {lng(2), lng(1)};
    t_atomarray* a1 = atomarray_new(2, arr1);
    t_atomarray* a2 = atomarray_new(2, arr2);
    struct Case {
        const char* name;
        atom a, b;
        long ordered, unordered;
    };
    // Objects of different classes differ; those of one class are compared by contents, so two
    // separate strings with equal text match. The order setting also reaches inside: dictionaries
    // whose arrays are ordered differently match when order does not count.
    const Case cases[] = {
        {"equal strings", obj(hello), obj(hello2), 0, 0},
        {"different strings", obj(hello), obj(other), 1, 1},
        {"string and dictionary", obj(hello), obj(d1), 1, 1},
        {"null and string", obj(nullptr), obj(hello), 1, 1},
        {"arrays in other order", obj(a1), obj(a2), 1, 0},
        {"dictionaries with arrays in other order", obj(d1), obj(d2), 1, 0},
        {"the same object", obj(d1), obj(d1), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dictionary_atoms_compare_objatom(&c.a, &c.b, 0), c.ordered) << c.name;
        EXPECT_EQ(dictionary_atoms_compare_objatom(&c.a, &c.b, 1), c.unordered) << c.name;
    }
    // An object atom against a non-object: equal only when it holds no object.
    const atom one = lng(1), none = obj(nullptr), some = obj(hello);
    // An atom without an object matches the integer 1 here, so a result of 0 does not prove that
    // both atoms have the same type.
    EXPECT_EQ(dictionary_atoms_compare_objatom(&none, &one, 0), 0);
    EXPECT_EQ(dictionary_atoms_compare_objatom(&some, &one, 0), 1);
    // The atoms in the table only point to these objects, so each is freed here once, after the
    // last comparison.
    for (void* o : {static_cast<void*>(hello), static_cast<void*>(hello2), static_cast<void*>(other),
                    static_cast<void*>(d1), static_cast<void*>(d2), static_cast<void*>(a1), static_cast<void*>(a2)})
        object_free(o);
}

TEST(DictionaryCompare, KeysValuesAndOrder)
{
    t_dictionary* a = dictionary_sprintf("@x 1 @y 2.5 @s hello");
    t_dictionary* b = dictionary_sprintf("@s hello @y 2.5 @x 1");
    // The last argument is 0, so order counts, but that concerns the atoms within a value. The
    // order in which keys were inserted makes no difference.
    EXPECT_EQ(dictionary_compare(a, b, 0), 0) << "same keys inserted in another order";
    // Twenty keys in one slot and in many: their slot orders differ, their contents do not.
    t_dictionary* narrow = dictionary_new_hashsize(1);
    t_dictionary* wide = dictionary_new_hashsize(101);
    // narrow is filled from k0 up and wide from k19 down. In both, each key gets the number in its
    // name, so k7 holds 7 in either one.
    for (int i = 0; i < 20; ++i) {
        const std::string key = "k" + std::to_string(i);
        dictionary_appendlong(narrow, gensym(key.c_str()), i);
        dictionary_appendlong(wide, gensym(("k" + std::to_string(19 - i)).c_str()), 19 - i);
    }
    EXPECT_EQ(dictionary_compare(narrow, wide, 0), 0) << "same entries, other table sizes";
    object_free(narrow);
    object_free(wide);
    // x exists already, so this replaces its 1 with 2 and the number of keys stays the same. Only
    // the value can cause the difference.
    dictionary_appendlong(b, gensym("x"), 2);
    EXPECT_EQ(dictionary_compare(a, b, 0), 1) << "one value differs";
    t_dictionary* c = dictionary_sprintf("@x 1 @y 2.5");
    EXPECT_EQ(dictionary_compare(a, c, 0), 1) << "one key fewer";

    // A list holding an equal dictionary first and differing numbers after it.
    t_dictionary* n1 = dictionary_sprintf("@q 1");
    t_dictionary* n2 = dictionary_sprintf("@q 1");
    const atom l1[] = {obj(n1), lng(1)};
    const atom l2[] = {obj(n2), lng(2)};
    // The equal dictionaries in front must not end the comparison early, as 1 against 2 follows.
    // The next line compares only the first atoms and shows that they do match.
    EXPECT_EQ(dictionary_atoms_compare(2, l1, 2, l2, 0), 1);
    EXPECT_EQ(dictionary_atoms_compare(1, l1, 1, l2, 0), 0);

    // String values compare by text and become symbols.
    t_dictionary* s1 = dictionary_new();
    t_dictionary* s2 = dictionary_new();
    dictionary_appendstring(s1, gensym("t"), "some text");
    dictionary_appendstring(s2, gensym("t"), "some text");
    EXPECT_EQ(dictionary_compare(s1, s2, 0), 0);
    // The comparison is not read-only: the entry was stored as a string and no longer is one
    // afterwards.
    EXPECT_FALSE(dictionary_entryisstring(s1, gensym("t")));
    // n1 and n2 were only listed in plain arrays and never handed to a dictionary, so they have to
    // be freed here as well.
    for (t_dictionary* d : {a, b, c, n1, n2, s1, s2})
        object_free(d);
}

TEST(DictionaryReplaceArgs, ReferencesAreReplacedAndTheOldValueGiven)
{
    t_dictionary* d = dictionary_new();
    const atom value[] = {sym("#1"), lng(5), sym("#2-x")};
    dictionary_appendatoms(d, gensym("v"), 3, value);
    // Argument n is argv[n]; #0 names the patcher's own argument.
    const atom args[] = {sym("zero"), sym("first"), lng(7)};
    long oldac = -1;
    atom* oldav = reinterpret_cast<atom*>(1);
    // The result 1 says that something was replaced. The old value comes back whole, including the
    // 5 that did not change, in a block the caller has to free.
    ASSERT_EQ(dictionary_replaceargs(d, gensym("v"), 3, args, '#', 0, &oldac, &oldav), 1);
    ASSERT_EQ(oldac, 3);
    EXPECT_STREQ(atom_getsym(&oldav[0])->name, "#1");
    EXPECT_STREQ(atom_getsym(&oldav[2])->name, "#2-x");
    sysmem_freeptr(oldav);
    std::vector<atom> now = values_of(d, "v");
    ASSERT_EQ(now.size(), 3u);
    // A symbol that is only a reference gives way to the argument. In #2-x the text after the
    // digit stays, so the integer 7 is joined with it to the symbol 7-x.
    EXPECT_STREQ(atom_getsym(&now[0])->name, "first");
    EXPECT_EQ(atom_getlong(&now[1]), 5);
    EXPECT_STREQ(atom_getsym(&now[2])->name, "7-x");

    // Nothing to replace, and a missing key: 0.
    oldav = reinterpret_cast<atom*>(1);
    // The first call left first, 5 and 7-x, which hold no reference any more, so a second run
    // changes nothing. It still sets the old value to null and the count to 0.
    EXPECT_EQ(dictionary_replaceargs(d, gensym("v"), 3, args, '#', 0, &oldac, &oldav), 0);
    EXPECT_EQ(oldav, nullptr);
    EXPECT_EQ(oldac, 0);
    EXPECT_EQ(dictionary_replaceargs(d, gensym("missing"), 3, args, '#', 0, &oldac, &oldav), 0);
    object_free(d);
}

TEST(DictionaryReplaceArgs, OnlyValuesWithAReferenceChange)
{
    const atom args[] = {sym("zero"), sym("first"), lng(7)};
    // Builds a dollar atom by hand: the number of the argument is in the atom itself, with no
    // marker text to read.
    const auto dollar = [](t_atom_long n) {
        atom a{};
        a.a_type = atomtype_dollar;
        a.a_w.w_long = n;
        return a;
    };
    const struct {
        const char* name;
        std::vector<atom> value;
        // Only this character starts a reference: with $ as the marker, #1 stays as it is and $1
        // becomes first. It must be the first character of the symbol and have a digit after it,
        // so x#1 and #a are left alone.
        char marker;
        long result;
        // The value afterwards, with each atom written as text. The type is not compared, so a 7
        // may be a number or a symbol.
        std::vector<std::string> after;
    } cases[] = {
        {"numbers", {lng(1), flt(2.5)}, '#', 0, {"1", "2.5"}},
        {"marker without a digit", {sym("#"), sym("#a"), sym("x#1")}, '#', 0, {"#", "#a", "x#1"}},
        {"reference last", {lng(1), sym("a"), sym("#2")}, '#', 1, {"1", "a", "7"}},
        {"the patcher's own argument", {lng(1), sym("#0")}, '#', 1, {"1", "zero"}},
        {"reference in the middle", {sym("a"), sym("#1b"), sym("c")}, '#', 1, {"a", "firstb", "c"}},
        {"other marker", {sym("#1"), sym("$1")}, '$', 1, {"#1", "first"}},
        {"dollar marker, numbers only", {lng(3)}, '$', 0, {"3"}},
        {"dollar atom", {lng(3), dollar(1)}, '$', 1, {"3", "first"}},
    };
    for (const auto& c : cases) {
        t_dictionary* d = dictionary_new();
        dictionary_appendatoms(d, gensym("v"), static_cast<long>(c.value.size()), c.value.data());
        long oldac = -1;
        atom* oldav = reinterpret_cast<atom*>(1);
        EXPECT_EQ(dictionary_replaceargs(d, gensym("v"), 3, args, c.marker, 0, &oldac, &oldav), c.result) << c.name;
        // The old count covers the whole value, not just the replaced atoms: 1 a #2 gives 3.
        // Without a replacement it is 0 and the pointer is null.
        EXPECT_EQ(oldac, c.result ? static_cast<long>(c.value.size()) : 0) << c.name;
        EXPECT_EQ(oldav == nullptr, c.result == 0) << c.name;
        if (oldav)
            sysmem_freeptr(oldav);
        std::vector<std::string> after;
        // std::to_string writes 2.5 as 2.500000, so floats are shortened to three characters to
        // match the table.
        for (const atom& a : values_of(d, "v"))
            after.push_back(a.a_type == atomtype_symbol ? std::string(atom_getsym(&a)->name)
                            : a.a_type == atomtype_long ? std::to_string(atom_getlong(&a))
                                                        : std::to_string(atom_getfloat(&a)).substr(0, 3));
        EXPECT_EQ(after, c.after) << c.name;
        object_free(d);
    }
    // A string value with a reference changes too.
    t_dictionary* d = dictionary_new();
    // The old value of a string entry comes back as a list of one symbol atom holding its text.
    dictionary_appendstring(d, gensym("t"), "#1");
    long oldac = 0;
    atom* oldav = nullptr;
    EXPECT_EQ(dictionary_replaceargs(d, gensym("t"), 3, args, '#', 0, &oldac, &oldav), 1);
    ASSERT_EQ(oldac, 1);
    EXPECT_STREQ(atom_getsym(&oldav[0])->name, "#1");
    sysmem_freeptr(oldav);
    object_free(d);
}

TEST(StringutilsSubstitute, EveryOccurrenceWithOrWithoutCase)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        long ignorecase;
        const char* expected;
    };
    // An empty search text matches nothing, so the text comes back unchanged. Ignoring case
    // affects only the search; the replacement is put in as written.
    const Case cases[] = {
        {"a-b-c", "-", "+", 0, "a+b+c"},
        {"Abc abc", "abc", "x", 0, "Abc x"},
        {"Abc abc", "abc", "x", 1, "x x"},
        {"same", "", "x", 0, "same"},
    };
    for (const Case& c : cases) {
        // The result is a block the caller has to free, even when nothing was replaced.
        char* out = stringutils_substitute(c.text, c.find, c.replacement, c.ignorecase);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected) << c.text;
        sysmem_freeptr(out);
    }
    // Null text gives null, so there is nothing to free in that case.
    EXPECT_EQ(stringutils_substitute(nullptr, "a", "b", 0), nullptr);
}

}  // namespace
