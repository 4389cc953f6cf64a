// Dictionary syntax to dictionaries, key paths, the atom form and template checks.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dict_test_support.h"
#include "kiv/compression.h"

namespace kiv::test {
namespace {

TEST(DictSyntax, TextGivesTheDictionary)
{
    struct Row {
        const char* text;
        const char* json;
    };
    // A word followed by a colon is a key. In "x : y : 2" the word y is therefore the next key,
    // and x, left without a value, gets "*". The same happens to p in the row with C:, where the
    // colon makes C a key. Several words make an array, the outer braces may be left out, and
    // quotes turn braces and colons into plain text. Only plain integers and decimals become
    // numbers: 1.5.2 and 1e3 stay strings. Text without a colon gives an empty dictionary.
    const Row rows[] = {
        {"name : hello", R"({"name":"hello"})"},
        {"n : 12 m : -5", R"({"n":12,"m":-5})"},
        {"v : 1.5.2 w : 1e3 f : 2.5", R"({"v":"1.5.2","w":"1e3","f":2.5})"},
        {"a : 1 b : hello world", R"({"a":1,"b":["hello","world"]})"},
        {"x : y : 2", R"({"x":"*","y":2})"},
        {"d : { e : 4 }", R"({"d":{"e":4}})"},
        {"{ a : 1 b : 2 }", R"({"a":1,"b":2})"},
        {"{ d : { e : { f : 1 } } }", R"({"d":{"e":{"f":1}}})"},
        {"d : { e : 4 } g : 5", R"({"d":{"e":4},"g":5})"},
        {"arr : 1 2.5 - 3x -7", R"({"arr":[1,2.5,"-","3x",-7]})"},
        {"k : \"{\"", R"({"k":"{"})"},
        {"k : \"a : b { c }\"", R"({"k":"a : b { c }"})"},
        {"no colon here", "{}"},
        {"", "{}"},
        // Backslashes and control characters are data, not JSON escapes.
        {"p : C:\\dir\\t q : a\tb", R"({"p":"*","C":"\\dir\\t","q":["a","b"]})"},
        {"back : \\n", R"({"back":"\\n"})"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(syntax_json(r.text), r.json) << r.text;
}

// Each level of nesting reads the rest of the text again: deep nesting fails as a whole, in
// bounded memory and time.
TEST(DictSyntax, DeepNestingFailsWithinBounds)
{
    // Syntax text with the given number of inner dictionaries: nested(1) is "a : { b : 1 }".
    const auto nested = [](size_t depth) {
        std::string text = "a : ";
        for (size_t i = 0; i < depth; ++i)
            text += "{ b : ";
        text += "1";
        for (size_t i = 0; i < depth; ++i)
            text += " }";
        return text;
    };
    // The JSON expected for depth 100, built from the inside out: 1, then {"b":1}, then
    // {"b":{"b":1}} and so on.
    std::string inner = "1";
    for (int i = 0; i < 100; ++i)
        inner = R"({"b":)" + inner + "}";
    EXPECT_EQ(syntax_json(nested(100).c_str()), R"({"a":)" + inner + "}");
    // Depth 100 has to work and 300 has to fail, so the limit may lie anywhere between them. Depth
    // 5000 shows that far deeper text fails in the same way.
    for (const size_t depth : {size_t{300}, size_t{5000}}) {
        t_dictionary* d = nullptr;
        console().take();
        EXPECT_EQ(dictobj_dictionaryfromstring(&d, nested(depth).c_str(), 0, nullptr), -1) << depth;
        // No partial dictionary is handed out, and the failure posts one message, not one for each
        // level.
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(console().take(),
                  std::vector<std::string>{"dict_dictionaryfromstring(): json parsing failed to produce dictionary \n"});
    }
}

TEST(DictSyntax, TheJsonBlockHoldsTheTextAndItsLength)
{
    long len = 0;
    char* json = nullptr;
    ASSERT_EQ(dictobj_jsonfromstring(&len, &json, "a : 1"), 0);
    ASSERT_NE(json, nullptr);
    // The text is the indented form and ends with a newline.
    EXPECT_STREQ(json, "{\n\t\"a\" : 1\n}\n");
    // The length leaves out the terminator.
    EXPECT_EQ(len, static_cast<long>(std::strlen(json)));
    // The block belongs to the caller, who frees it.
    sysmem_freeptr(json);
}

TEST(DictSyntax, ParseFailuresPostOrFillTheBuffer)
{
    console().take();
    t_dictionary* d = nullptr;
    // With 1 as the third argument the text is read as JSON, with 0 as dictionary syntax.
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{ broken", 1, nullptr), -1);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(console().take(),
              std::vector<std::string>{"dict_dictionaryfromstring(): json parsing failed to produce dictionary \n"});
    char buf[2048] = "";
    // Given a buffer, the error text goes there and the console stays empty.
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{ broken", 1, buf), -1);
    EXPECT_NE(std::string(buf), "");
    EXPECT_TRUE(console().take().empty());
    // A missing out parameter has a result of its own, -2, apart from the -1 for text that can't
    // be read.
    EXPECT_EQ(dictobj_dictionaryfromstring(nullptr, "a : 1", 0, nullptr), -2);
    // A JSON array is no dictionary.
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "[1, 2]", 1, nullptr), -1);
    // A dictionary already held is freed first.
    d = dictionary_new();
    // Since the old dictionary is freed, the pointer passed in must be either null or a dictionary
    // the caller owns. An uninitialised pointer would be freed too.
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "a : 1", 0, nullptr), 0);
    EXPECT_EQ(compact_json(d), R"({"a":1})");
    object_free(d);
}

TEST(DictSyntax, AtomsGiveDictionariesFromSyntaxJsonAndCompressedJson)
{
    struct Row {
        const char* atoms;
        t_kiv_err result;
        const char* json;
    };
    // The third row is the one to watch: a single symbol that looks like JSON but can't be read
    // returns 0 and still gives no dictionary. Callers have to check the pointer as well as the
    // result.
    const Row rows[] = {
        {"a : 1 b : two", 0, R"({"a":1,"b":"two"})"},
        {"\"{\\\"j\\\": [1, 2]}\"", 0, R"({"j":[1,2]})"},
        {"\"{ not json\"", 0, "<none>"},
        {"5", -1, "<none>"},
    };
    for (const Row& r : rows) {
        std::vector<atom> av = parse(r.atoms);
        t_dictionary* d = nullptr;
        EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, static_cast<long>(av.size()), av.data()), r.result)
            << r.atoms;
        EXPECT_EQ(compact_json(d), r.json) << r.atoms;
        if (d)
            object_free(d);
    }
    atom one;
    atom_setlong(&one, 3);
    t_dictionary* d = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, 1, &one), -1);
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, 0, nullptr), -1);
}

TEST(DictSyntax, CompressedJsonRoundTrips)
{
    const char* json = R"({"a":[1,2,3],"b":{"c":"text"}})";
    t_handle h = sysmem_newhandle(0);
    // The length is passed without the terminator, and the compressed text is written into the
    // empty handle.
    ASSERT_EQ(compression_compressjson_headless(json, static_cast<t_atom_long>(std::strlen(json)), h), 0);
    atom text;
    atom_setsym(&text, gensym(*h));
    // The handle goes before the text is read back, so the symbol has to hold its own copy.
    sysmem_freehandle(h);
    t_dictionary* d = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, nullptr, 1, &text), 0);
    EXPECT_EQ(compact_json(d), json);
    if (d)
        object_free(d);
}

// Gives each test a new tree with a nested dictionary, an array that holds a dictionary, and a
// plain array. The path rows build on each other within a test but never across tests.
struct KeyPathCase : ::testing::Test {
    void SetUp() override
    {
        root = dictionary_fromjson(R"({"x": {"y": 1}, "list": [{"in": 2}, 5], "k": [1, 2, 3]})");
        ASSERT_NE(root, nullptr);
        console().take();
    }
    void TearDown() override { object_free(root); }
    t_dictionary* root = nullptr;
};

TEST_F(KeyPathCase, LevelsResolveToTheDictionaryOfTheFinalKey)
{
    struct Row {
        const char* key;
        // 1 makes missing levels on the way to the final key, 0 treats them as an error.
        long create;
        t_kiv_err result;
        // The last part of the path with its index removed; the index comes back separately.
        const char* final_key;
        const char* holder;  // the dictionary holding the final key
        t_atom_long index;
        const char* error;
    };
    // A null holder stands for the root itself. "k[2]" splits into the key k and the index 2, and
    // "list[0]::in" steps through an array element into the dictionary there. The last row makes
    // "made" and "deeper" but not z, so the dictionary it returns is empty.
    const Row rows[] = {
        {"x::y", 0, 0, "y", R"({"y":1})", -1, ""},
        {"k[2]", 0, 0, "k", nullptr, 2, ""},
        {"list[0]::in", 0, 0, "in", R"({"in":2})", -1, ""},
        {"nope::y", 0, -1, "", nullptr, -1, "no dictionary named nope, cannot access values"},
        {"made::deeper::z", 1, 0, "z", "{}", -1, ""},
    };
    for (const Row& r : rows) {
        atom key;
        atom_setsym(&key, gensym(r.key));
        t_dictionary* d = nullptr;
        symbol* k = nullptr;
        // Set to -1 for each row, which is also the value expected when the path has no index.
        t_atom_long index = -1;
        EXPECT_EQ(dictobj_key_parse(nullptr, root, &key, r.create, &d, &k, &index), r.result) << r.key;
        EXPECT_EQ(console().first_error(), r.error) << r.key;
        // After a failure the out parameters are not looked at; k could still be null.
        if (r.result != 0)
            continue;
        EXPECT_STREQ(k->name, r.final_key) << r.key;
        EXPECT_EQ(index, r.index) << r.key;
        EXPECT_EQ(compact_json(d), r.holder ? r.holder : compact_json(root)) << r.key;
    }
    // The tree at the end shows both sides of create: the levels of "made" are there, and the
    // failed "nope::y" left nothing behind.
    EXPECT_EQ(compact_json(root),
              R"({"x":{"y":1},"list":[{"in":2},5],"k":[1,2,3],"made":{"deeper":{}}})");
}

TEST_F(KeyPathCase, SilenceIsPerThreadAndTheIndexStaysWithoutItsOutParameter)
{
    atom key;
    atom_setsym(&key, gensym("nope::y"));
    t_dictionary* d = nullptr;
    symbol* k = nullptr;
    {
        // Silences the resolver for this thread until the block ends.
        objects::DictSilence quiet(true);
        EXPECT_EQ(dictobj_key_parse(nullptr, root, &key, 0, &d, &k, nullptr), -1);
        EXPECT_TRUE(console().take().empty());
        // Another thread's resolver still posts.
        std::thread other([&] {
            t_dictionary* od = nullptr;
            symbol* ok = nullptr;
            dictobj_key_parse(nullptr, root, &key, 0, &od, &ok, nullptr);
        });
        other.join();
        EXPECT_EQ(console().first_error(), "no dictionary named nope, cannot access values");
    }
    atom_setsym(&key, gensym("k[2]"));
    EXPECT_EQ(dictobj_key_parse(nullptr, root, &key, 0, &d, &k, nullptr), 0);
    // Without a place to put the index, the brackets are not split off, and the whole text is the
    // key.
    EXPECT_STREQ(k->name, "k[2]");
    atom_setlong(&key, 42);
    // An integer atom is accepted and becomes the key "42"; the float below is refused.
    EXPECT_EQ(dictobj_key_parse(nullptr, root, &key, 0, &d, &k, nullptr), 0);
    EXPECT_STREQ(k->name, "42");
    atom_setfloat(&key, 1.5);
    EXPECT_EQ(dictobj_key_parse(nullptr, root, &key, 0, &d, &k, nullptr), -1);
}

TEST(DictSyntax, DictionariesWriteBackAsSyntaxAtoms)
{
    // "{" and ":" are values here that would read as syntax if they were written without quotes.
    t_dictionary* d = dictionary_fromjson(R"({"a": 1, "sep": "{", "arr": [1, ":"], "n": {"m": "x"}})");
    ASSERT_NE(d, nullptr);
    long ac = 0;
    // A count of 0 and a null pointer ask for a new block, which the caller frees.
    atom* av = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &ac, &av), 0);
    std::string text;
    for (long i = 0; i < ac; ++i)
        text += (i ? " " : "") + atom_text(av[i]);
    EXPECT_EQ(text, "a : 1 sep : \"{\" arr : 1 \":\" n : { m : x }");
    // And read back, the same dictionary.
    t_dictionary* back = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromatoms(&back, ac, av), 0);
    EXPECT_EQ(compact_json(back), compact_json(d));
    // A caller's block too small for the atoms is left to the caller; a new one comes back.
    atom small[2];
    // The count going in is the room in the block. The text above is 17 atoms long, so two can't
    // hold it, and the count coming out is the full 17.
    long sc = 2;
    atom* sv = small;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &sc, &sv), 0);
    EXPECT_NE(sv, small);
    EXPECT_EQ(sc, ac);
    sysmem_freeptr(sv);
    sysmem_freeptr(av);
    object_free(back);
    object_free(d);
    t_dictionary* empty = dictionary_new();
    ac = 0;
    av = nullptr;
    // An empty dictionary is reported as a failure and not as a success with zero atoms.
    EXPECT_EQ(dictobj_dictionarytoatoms(empty, &ac, &av), -1);
    object_free(empty);
}

TEST(DictSyntax, TemplatesMatchByKeyValueAndWildcard)
{
    struct Row {
        const char* schema;
        const char* candidate;
        long matches;
    };
    // The first dictionary is the template. Each of its keys must be in the candidate, extra
    // candidate keys are ignored, and "*" accepts any value. Arrays are compared over the
    // template's length, so [1,"x"] matches [1,"x",9]. Nested dictionaries follow the same rules.
    const Row rows[] = {
        {R"({"id": "*"})", R"({"id": 3, "other": 1})", 1},
        {R"({"id": "*"})", R"({"other": 1})", 0},
        {R"({"a": [1, "x"]})", R"({"a": [1, "x", 9]})", 1},
        {R"({"a": [1, "x"]})", R"({"a": [1, "y"]})", 0},
        // A shorter tested value is a mismatch, read within its own atoms.
        {R"({"a": [1, 2, 3]})", R"({"a": 1})", 0},
        {R"({"n": {"m": "*"}})", R"({"n": {"m": 5}})", 1},
        {R"({"n": {"m": 1}})", R"({"n": {"m": 2}})", 0},
    };
    for (const Row& r : rows) {
        t_dictionary* s = dictionary_fromjson(r.schema);
        t_dictionary* c = dictionary_fromjson(r.candidate);
        EXPECT_EQ(dictobj_validate(s, c), r.matches) << r.schema << " " << r.candidate;
        object_free(s);
        object_free(c);
    }
    // Two missing dictionaries do not count as a match.
    EXPECT_EQ(dictobj_validate(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace kiv::test
