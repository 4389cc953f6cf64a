// Attribute arguments of box texts and box dictionaries applied to an object.
#include <gtest/gtest.h>

#include "support/atoms.h"
#include "support/log_capture.h"

#include <string>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/kernel.h"
#include "kiv/string.h"
#include "kernel/objects/object_test_support.h"
#include "classes/method_call.h"

using kiv::objects::as_method;
using kiv::test::L;
using kiv::test::LogCapture;
using kiv::test::O;
using kiv::test::S;
using kiv::test::sym;
using kiv::test::unique_name;

namespace {

using probe = kiv::test::obex_probe;

// Checks which setter calls result when attribute arguments or a box dictionary are applied to an
// object. The fixture builds a class whose attributes share one setter, record_set, which stores
// nothing in the object but adds a line to g_sets, with the values written out by text_of. Tests
// then compare those lines, and their order, with what they expect. The list is global, so SetUp
// empties it, and a test that applies arguments again after lines were recorded empties it in
// between.
std::string text_of(const atom& a)
{
    switch (a.a_type) {
    case atomtype_long: return std::to_string(a.a_w.w_long);
    case atomtype_symbol: return a.a_w.w_sym->name;
    case atomtype_object: return "<obj>";
    default: return "?";
    }
}

// Every setter call, in order, as "name: v1 v2".
std::vector<std::string> g_sets;

t_kiv_err record_set(void*, t_attr* attr, t_atom_long ac, atom* av)
{
    // Each value brings its own leading blank, so a set without values is recorded as "a:" with
    // nothing after the colon.
    std::string line = std::string(attr->name->name) + ":";
    for (t_atom_long i = 0; i < ac; ++i)
        line += " " + text_of(av[i]);
    g_sets.push_back(line);
    return 0;
}

// A class whose attributes record every set.
class AttrArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        attr_init();
        c = class_new(unique_name("attrargs").c_str(), nullptr, nullptr, sizeof(probe), nullptr, 0);
        // Tells the class where in the probe its obex field lies. The class has to be complete,
        // attributes included, before it is registered and an object is made from it.
        class_obexoffset_set(c, offsetof(probe, obex));
        for (const char* n : {"size", "name", "a", "b", "parameter_enable", "style", "arr"})
            add(n, 0);
        add("locked", attrflag_nouserset);
        add("nodict", attrflag_nodictionary);
        // Must follow the loop above, because it marks the existing attribute "arr". The mark
        // makes a dictionary list arrive as one object and not as separate atoms.
        class_attr_addattr_parse(c, "arr", "atomarray", sym("long"), 0, "1");
        class_register(sym("nobox"), c);
        x = static_cast<probe*>(object_alloc(c));
        // Comes last, so that a set made while the object was being created can't appear in a
        // test's result.
        g_sets.clear();
    }
    void TearDown() override { freeobject(x); }

    void add(const char* n, long flags)
    {
        ASSERT_EQ(class_addattr(c, attribute_new(n, sym("atom"), flags, nullptr, as_method(&record_set))), 0);
    }

    kivclass* c = nullptr;
    probe* x = nullptr;
};

using Lines = std::vector<std::string>;

struct ArgsCase {
    const char* text;
    // Index of the first atom that names an attribute, or the atom count if there is none: 2 for
    // "1 2 @size 3 4 @name x" and 3 for "1 2 3".
    long offset;
    long flags;
    Lines sets;
    const char* error;  // a name reported as not valid, or null
};

TEST_F(AttrArgs, GroupsAreSentAsTheAttributesMessages)
{
    // A name without values is sent as an empty set when another group follows. At the end of the
    // list it is dropped with flags 0 and sent with flags 1. A lone "@" is an ordinary value. A
    // refused name is reported and its values are skipped, but the groups after it are still
    // applied.
    const ArgsCase cases[] = {
        {"1 2 @size 3 4 @name x", 2, 0, {"size: 3 4", "name: x"}, nullptr},
        {"@a @b 5", 0, 0, {"a:", "b: 5"}, nullptr},
        {"5 @a", 1, 0, {}, nullptr},
        {"5 @a", 1, 1, {"a:"}, nullptr},
        {"@size 3 @ 4", 0, 0, {"size: 3 @ 4"}, nullptr},
        {"@locked 1 @size 2", 0, 0, {"size: 2"}, "locked"},
        {"@nothing 1 @a", 0, 1, {"a:"}, "nothing"},
        {"1 2 3", 3, 0, {}, nullptr},
    };
    for (const ArgsCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.text << " flags " << k.flags);
        long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, k.text);
        EXPECT_EQ(attr_args_offset(static_cast<short>(ac), av), k.offset);
        g_sets.clear();
        // Made anew for each row, so a message from one row can't satisfy or spoil the check of
        // another.
        LogCapture log;
        attr_args_process_flags(x, static_cast<short>(ac), av, k.flags);
        EXPECT_EQ(g_sets, k.sets);
        if (k.error)
            EXPECT_TRUE(log.contains(std::string("\"") + k.error + "\" is not a valid attribute argument"));
        else
            EXPECT_FALSE(log.contains("is not a valid attribute argument"));
        sysmem_freeptr(av);
    }
}

TEST_F(AttrArgs, FormWithoutFlagsDropsATrailingEmptyGroup)
{
    atom av[3] = {S("@a"), S("@b"), L(5)};
    attr_args_process(x, 3, av);
    EXPECT_EQ(g_sets, (Lines{"a:", "b: 5"}));
    g_sets.clear();
    atom tail[2] = {L(5), S("@a")};
    attr_args_process(x, 2, tail);
    EXPECT_TRUE(g_sets.empty());
    // A null array or a negative count is ignored, with no setter call.
    attr_args_process(x, 2, nullptr);
    attr_args_process(x, -1, tail);
    EXPECT_TRUE(g_sets.empty());
    // With no atoms to look at, the answer is the given count, the same as for a list without
    // names.
    EXPECT_EQ(attr_args_offset(2, nullptr), 2);
}

TEST_F(AttrArgs, StringObjectsNameAttributesToo)
{
    t_string* name = string_new("@size");
    // The string object takes the place of the symbol "@size". It still belongs to the test, which
    // frees it after use.
    atom av[3] = {L(1), O(name), L(9)};
    EXPECT_EQ(attr_args_offset(3, av), 1);
    attr_args_process(x, 3, av);
    EXPECT_EQ(g_sets, Lines{"size: 9"});
    freeobject(name);
}

TEST_F(AttrArgs, DictionaryGetsOneAtomOrAListPerGroup)
{
    t_dictionary* d = dictionary_new();
    long ac = 0;
    atom* av = nullptr;
    // The leading 0 belongs to no group and is left out. Two values become a list, one becomes a
    // single atom, and "@empty" has none and makes no entry, so two entries remain.
    atom_setparse(&ac, &av, "0 @size 3 4 @name x @empty");
    attr_args_dictionary(d, static_cast<short>(ac), av);
    sysmem_freeptr(av);

    EXPECT_EQ(dictionary_getentrycount(d), 2);
    EXPECT_TRUE(dictionary_entryisatomarray(d, sym("size")));
    long n = 0;
    atom* got = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("size"), &n, &got), 0);
    EXPECT_EQ(n, 2);
    atom one;
    ASSERT_EQ(dictionary_getatom(d, sym("name"), &one), 0);
    EXPECT_EQ(one.a_type, atomtype_symbol);
    EXPECT_EQ(one.a_w.w_sym, sym("x"));
    EXPECT_FALSE(dictionary_hasentry(d, sym("empty")));
    freeobject(d);
}

TEST_F(AttrArgs, BoxDictionaryIsAppliedInOrderWithParameterEnableLast)
{
    t_dictionary* d = dictionary_new();
    // Added first but expected last, so the order of the entries alone does not decide. Of the
    // seven keys, "style", "nodict" and "unknown" lead to no recorded set, which leaves four.
    dictionary_appendlong(d, sym("parameter_enable"), 1);
    dictionary_appendsym(d, sym("style"), sym("fancy"));
    atom size[2] = {L(3), L(4)};
    dictionary_appendatoms(d, sym("size"), 2, size);
    dictionary_appendsym(d, sym("nodict"), sym("no"));
    dictionary_appendsym(d, sym("unknown"), sym("no"));
    atom text = O(string_new("hello"));
    dictionary_appendatom(d, sym("name"), &text);
    atom arr[2] = {L(1), L(2)};
    dictionary_appendatoms(d, sym("arr"), 2, arr);

    EXPECT_EQ(attr_dictionary_process(x, d), 0);
    ASSERT_EQ(g_sets.size(), 4u) << testing::PrintToString(g_sets);
    EXPECT_EQ(g_sets[0], "size: 3 4");
    EXPECT_EQ(g_sets[1], "name: hello");  // a string object is set as its text
    EXPECT_EQ(g_sets[2], "arr: <obj>");   // "atomarray" attributes get the array itself
    EXPECT_EQ(g_sets[3], "parameter_enable: 1");

    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i) {
        // Applying a saved dictionary must not leave the attributes marked as changed. The array
        // of names was allocated for the caller and is freed after the loop.
        auto* attr = static_cast<t_attr*>(object_attr_get(x, names[i]));
        EXPECT_FALSE(attr->flags & attrflag_dirty) << names[i]->name;
    }
    sysmem_freeptr(names);
    EXPECT_EQ(attr_dictionary_process(nullptr, d), -2);
    freeobject(d);
}

TEST_F(AttrArgs, StringObjectsInsideListsBecomeSymbols)
{
    t_dictionary* d = dictionary_new();
    // Inside a list the string object becomes a symbol of the same text, while the number beside
    // it stays as it is.
    atom list[2] = {O(string_new("word")), L(4)};
    dictionary_appendatoms(d, sym("size"), 2, list);
    attr_dictionary_process(x, d);
    EXPECT_EQ(g_sets, Lines{"size: word 4"});
    freeobject(d);
}

TEST_F(AttrArgs, CheckReportsKeysThatNameNoUsableAttribute)
{
    t_dictionary* d = dictionary_new();
    // "unknown" names no attribute and "nodict" is barred from dictionaries, so both are reported.
    // The two keys that contain "#" name no attribute either but are passed over in silence.
    for (const char* key : {"size", "unknown", "nodict", "#P", "##parameter_prototype##"})
        dictionary_appendlong(d, sym(key), 1);
    LogCapture log;
    // Answers 0 even though it reports bad keys, so the result can't be used to tell whether the
    // dictionary was in order.
    EXPECT_EQ(attr_dictionary_check(x, d), 0);
    EXPECT_TRUE(log.contains("invalid attribute unknown"));
    EXPECT_TRUE(log.contains("invalid attribute nodict"));
    EXPECT_FALSE(log.contains("invalid attribute size"));
    EXPECT_FALSE(log.contains("invalid attribute #P"));
    EXPECT_FALSE(log.contains("invalid attribute ##parameter_prototype##"));
    // Checking only reports: even the valid key "size" is not applied.
    EXPECT_TRUE(g_sets.empty());
    freeobject(d);
}

}  // namespace
