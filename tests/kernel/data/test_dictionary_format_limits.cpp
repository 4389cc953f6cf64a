// Dictionary text and comparison at their limits: values longer than one attribute piece,
// nesting deeper than the stack holds, and named dictionaries looked up or registered again
// while they go.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "test_dictionary_support.h"
#include "support/deep_stacks.h"

namespace {

// A chain of dictionaries, each holding the next under "n", the last holding leaf = 1.
t_dictionary* chain(int depth)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("leaf"), 1);
    for (int i = 0; i < depth; ++i) {
        t_dictionary* outer = dictionary_new();
        dictionary_appenddictionary(outer, gensym("n"), reinterpret_cast<object*>(d));
        d = outer;
    }
    return d;
}

TEST(DictionaryFromTextPieces, AValuePastOnePieceKeepsItsKeyAndTheKeysAfterIt)
{
    std::string text = "@a";
    for (int i = 0; i < 40000; ++i)
        text += " " + std::to_string(i);
    text += " @b 5 @c 6 7";
    t_dictionary* d = dictionary_fromtext(text.c_str());
    ASSERT_NE(d, nullptr);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("a"), &ac, &av), 0);
    ASSERT_EQ(ac, 32766);  // cut at one piece
    EXPECT_EQ(atom_getlong(&av[0]), 0);
    EXPECT_EQ(atom_getlong(&av[ac - 1]), 32765);
    t_atom_long b = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("b"), &b), 0);
    EXPECT_EQ(b, 5);
    EXPECT_TRUE(dictionary_entryisatomarray(d, gensym("c")));
    EXPECT_EQ(dictionary_getentrycount(d), 3);
    object_free(d);
}

TEST(DictionaryFromTextPieces, ALoneAtSignWherePiecesMeetIsAValue)
{
    // The first piece would end just before the lone at sign: it belongs to x's value.
    std::string text = "@a 1 @x";
    for (int i = 0; i < 32764; ++i)
        text += " 1";
    text += " @ @b 2";
    t_dictionary* d = dictionary_fromtext(text.c_str());
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("x"), &ac, &av), 0);
    ASSERT_EQ(ac, 32765);
    EXPECT_EQ(atom_getsym(&av[ac - 1]), gensym("@"));
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dictionary_getlong(d, gensym("b"), &v), 0);
    EXPECT_EQ(v, 2);
    object_free(d);
}

// Nesting far past any document: each operation stops at its depth limit instead of running
// out of stack.
TEST(DictionaryDeepNesting, CompareStringifyAndDumpStopAtTheirDepthLimit)
{
    KIV_SKIP_DEEP_RECURSION();
    t_dictionary* a = chain(60000);
    t_dictionary* b = chain(60000);
    EXPECT_EQ(dictionary_compare(a, b, 0), 1);  // not known to be equal
    char* text = nullptr;
    ASSERT_EQ(dictionary_stringify(a, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strstr(text, "leaf"), nullptr);
    sysmem_freeptr(text);
    EXPECT_EQ(dictionary_dump(a, 1, 1), 0);
    object_free(a);
    object_free(b);

    // Within the limit the leaves are reached.
    t_dictionary* c = chain(1000);
    t_dictionary* e = chain(1000);
    EXPECT_EQ(dictionary_compare(c, e, 0), 0);
    dictionary_appendlong(e, gensym("more"), 2);
    EXPECT_EQ(dictionary_compare(c, e, 0), 1);
    ASSERT_EQ(dictionary_stringify(c, &text), 0);
    EXPECT_NE(std::strstr(text, "leaf: 1"), nullptr);
    sysmem_freeptr(text);
    object_free(c);
    object_free(e);
}

// One thread registers dictionaries under new names and releases them at once while another
// looks the latest name up: a lookup never hands out a dictionary whose last reference is going.
TEST(DictobjRegistry, LookupWhileTheLastReferenceGoes)
{
    std::atomic<symbol*> latest{nullptr};
    std::atomic<bool> stop{false};
    std::thread looker([&] {
        while (!stop.load()) {
            if (t_dictionary* d = dictobj_findregistered_retain(latest.load())) {
                dictionary_appendlong(d, gensym("seen"), 1);
                dictobj_release(d);
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        symbol* name = nullptr;
        t_dictionary* d = dictobj_register(dictionary_new(), &name);
        ASSERT_NE(d, nullptr);
        latest.store(name);
        dictobj_release(d);
    }
    stop = true;
    looker.join();
    EXPECT_EQ(dictobj_findregistered_retain(latest.load()), nullptr);
}

// Threads register new dictionaries under one name, use what they get and let it go, while
// another looks the name up: whoever meets the name while its dictionary's last reference goes
// gets a dictionary that stays until released, or (a lookup) nothing.
TEST(DictobjRegistry, RegisteringUnderANameWhoseDictionaryIsGoing)
{
    std::atomic<bool> stop{false};
    auto registrar = [&] {
        for (int i = 0; i < 20000; ++i) {
            symbol* name = gensym("dictobj_registry_shared");
            t_dictionary* d = dictobj_register(dictionary_new(), &name);
            ASSERT_NE(d, nullptr);
            dictionary_appendlong(d, gensym("seen"), i);
            dictobj_release(d);
        }
    };
    std::thread looker([&] {
        while (!stop.load()) {
            if (t_dictionary* d = dictobj_findregistered_retain(gensym("dictobj_registry_shared"))) {
                dictionary_appendlong(d, gensym("looked"), 1);
                dictobj_release(d);
            }
        }
    });
    std::thread first(registrar);
    std::thread second(registrar);
    first.join();
    second.join();
    stop = true;
    looker.join();
    EXPECT_EQ(dictobj_findregistered_retain(gensym("dictobj_registry_shared")), nullptr);
}

}  // namespace
