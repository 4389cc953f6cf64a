// The object box as completion provider of its own text: token modes, candidate names and the
// name put in place of the first word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jautocomplete.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "editor_layers.h"

namespace {

// Loads a patcher holding one "+ 5" object box and keeps that box as the object the tests send
// messages to. The tests reach the box by message name through object_method, and pass it the text
// and caret, so the box's own "+ 5" plays no part in the expected results.
class ObjectBoxCompletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is one raw JSON literal; the id "obj-1" in it must match the id looked up
        // below.
        p = kiv::test::load_patch(
            R"({"patcher": {"fileversion": 1, "boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "+ 5", "patching_rect": [10, 20, 60, 22]}}], "lines": []}})");
        ASSERT_NE(p, nullptr);
        b = reinterpret_cast<object*>(kiv::test::box_with_id(p, "obj-1"));
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        // A fatal assertion in SetUp skips the test body but not TearDown, so p can still be null
        // here.
        if (p)
            object_free(p);
    }

    t_jpatcher* p = nullptr;
    // Belongs to the patcher: only p is freed, and b must not be used after that.
    object* b = nullptr;
};

TEST_F(ObjectBoxCompletion, AnswersTokenModesFromTheCaretAndTheWords)
{
    // The box answers with itself, which is why the later messages go straight to b.
    EXPECT_EQ(object_method(b, gensym("autocompletion")), b);
    struct Case {
        const char* text;
        long caret;
        long mode;
        // Offset in text of the first word, past leading blanks. It stays at the name even when
        // the caret is in an argument: "metro 100" with caret 9 expects 0, not 6.
        long start;
    };
    const std::vector<Case> cases = {
        {"metro", 3, AUTOCOMPLETE_TOKEN_NAME, 0},
        {"  metro 100", 4, AUTOCOMPLETE_TOKEN_NAME, 2},       // caret before the first blank
        {"metro 100", 9, AUTOCOMPLETE_TOKEN_ARGUMENTS, 0},
        {"metro 100 @active 1", 19, AUTOCOMPLETE_TOKEN_ATTRIBUTES, 0},
        {"metro a@b", 9, AUTOCOMPLETE_TOKEN_ARGUMENTS, 0},    // "@" only starts an attribute word
    };
    for (const auto& c : cases) {
        const char* start = nullptr;
        // object_method passes and returns pointer-sized values, so the caret goes in and the mode
        // comes out as integers cast to and from pointers.
        const auto mode = reinterpret_cast<t_ptr_int>(
            object_method(b, gensym("tokenmode"), c.text, reinterpret_cast<void*>(c.caret), &start));
        EXPECT_EQ(mode, c.mode) << c.text;
        // start points into the very text that was passed in, so the subtraction gives an offset.
        EXPECT_EQ(start - c.text, c.start) << c.text;
    }
}

TEST_F(ObjectBoxCompletion, OffersLoadedClassNamesAndPutsTheChosenNameInPlace)
{
    t_atom_long count = 0, sort = 0;
    symbol** names = nullptr;
    symbol** kinds = nullptr;
    // Starts as a non-null marker, so the null expected below proves that the query wrote this
    // output.
    void* history = reinterpret_cast<void*>(1);
    // The upper-case text has to find "trigger", so matching ignores case. The 0 asks for the
    // first pass.
    object_method(b, gensym("autocompletion_query"), "TRIG", reinterpret_cast<void*>(0), &count, &names, &kinds,
                  &history, &sort);
    EXPECT_EQ(sort, 1);
    EXPECT_EQ(history, nullptr);
    std::vector<std::string> found;
    for (t_atom_long i = 0; i < count; ++i) {
        found.push_back(names[i]->name);
        EXPECT_EQ(kinds[i], gensym("object"));
    }
    // The two arrays belong to the caller; the symbols in them are shared and are not freed.
    sysmem_freeptr(names);
    sysmem_freeptr(kinds);
    EXPECT_NE(std::find(found.begin(), found.end(), "trigger"), found.end());

    char* text = nullptr;
    t_atom_long from = -1, to = -1;
    // Caret 6 is the end of "trig" (two blanks plus four letters). The new text drops the leading
    // blanks and keeps " b i"; from and to are both 7, the length of "trigger", which is a caret
    // with nothing selected.
    object_method(b, gensym("replacenametext"), "trigger", "  trig b i", reinterpret_cast<void*>(6), &text, &from,
                  &to);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "trigger b i");
    EXPECT_EQ(from, 7);
    EXPECT_EQ(to, 7);
    sysmem_freeptr(text);
    // The selection is in characters, as the caret is: "é" and "ü" are two bytes each.
    object_method(b, gensym("replacenametext"), "h\u00e9\u00fcx", "h\u00e9 1", reinterpret_cast<void*>(2), &text, &from,
                  &to);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "h\u00e9\u00fcx 1");
    // The new name is four characters but six bytes, so a result counted in bytes would be 6.
    EXPECT_EQ(from, 4);
    EXPECT_EQ(to, 4);
    sysmem_freeptr(text);

    // Without reference information a class has no argument or attribute records.
    t_atom_long n = -1;
    t_autocomplete_argument* args = nullptr;
    object_method(b, gensym("getargumentinfo"), gensym("trigger"), &n, &args);
    // n started at -1, so 0 shows that the count was written.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(args, nullptr);
}

}  // namespace

// Candidate queries: registered classes of a namespace, and the database, name table and history
// of "box" patchers.
#include <algorithm>
#include <strings.h>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jnewobj_completion.h"
#include "kiv/nametab.h"
#include "objectbox/completion_internal.h"

namespace {

// Constructor for classes that are registered only to be found by name; the queries need the class
// entry, not an instance.
void* make_nothing(symbol*, long, atom*)
{
    return nullptr;
}

// Names already registered are skipped, so running a test again in the same process does not
// register its classes twice.
void register_in(const char* ns, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (!class_findbyname(gensym(ns), gensym(n.c_str())))
            if (kivclass* c = class_new(n.c_str(), reinterpret_cast<method>(&make_nothing), nullptr, sizeof(object),
                                        nullptr, atomtype_gimme, 0))
                class_register(gensym(ns), c);
}

struct Answer {
    std::vector<std::string> names;
    std::vector<std::string> kinds;
    bool touched = true;
};

// Runs one query with fresh outputs, copies the names and kinds into strings, then releases what
// the query handed out. A query callable that wants to keep the history table must set its pointer
// to null before returning.
template <typename Query>
Answer ask(Query query)
{
    // A count no query would give: if it is still -7 afterwards, the query left its outputs alone.
    t_atom_long count = -7;
    symbol** names = nullptr;
    symbol** kinds = nullptr;
    t_hashtab* history = nullptr;
    query(&count, &names, &kinds, &history);
    Answer a;
    a.touched = count != -7;
    // With no match names stays null, and the loop is skipped.
    for (t_atom_long i = 0; names && i < count; ++i) {
        a.names.push_back(names[i]->name);
        a.kinds.push_back(kinds[i]->name);
    }
    sysmem_freeptr(names);
    sysmem_freeptr(kinds);
    if (history)
        object_free(history);
    return a;
}

Answer in_namespace(const char* ns, const char* text, t_atom_long mode)
{
    return ask([&](t_atom_long* c, symbol*** n, symbol*** k, t_hashtab** h) {
        kiv::editor::namespace_query(gensym(ns), text, mode, c, n, k, h);
    });
}

// Mode 0 is the first pass, with names that begin with the text; mode 1 is the second, with names
// that hold it later on, such as "beta.alpha". The lists are compared in order, so the ranking is
// checked too.
TEST(CompletionQueries, NamespaceListsSameCaseMatchesFirstAndPrefixesOnlyForOneCharacter)
{
    register_in("cq.ns", {"Alpha", "alpha2", "alphabet", "beta.alpha", "gamma"});
    struct Case {
        const char* text;
        t_atom_long mode;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"alpha", 0, {"alpha2", "alphabet", "Alpha"}},  // same case first, then ignoring case
        {"Alpha", 0, {"Alpha", "alpha2", "alphabet"}},
        {"alpha", 1, {"beta.alpha"}},                   // the second pass leaves out the prefixes
        {"a", 0, {"alpha2", "alphabet", "Alpha"}},
        {"a", 1, {}},                                    // one character: prefixes only
    };
    for (const Case& c : cases) {
        const Answer a = in_namespace("cq.ns", c.text, c.mode);
        EXPECT_EQ(a.names, c.names) << c.text << " mode " << c.mode;
        EXPECT_TRUE(std::all_of(a.kinds.begin(), a.kinds.end(), [](const std::string& k) { return k == "object"; }));
    }
    EXPECT_FALSE(in_namespace("cq.ns", "zzz", 0).touched) << "no match leaves the outputs alone";
}

TEST(CompletionQueries, NamespaceResultsStopAt1024)
{
    std::vector<std::string> many;
    // Adding to 10000 keeps each number five digits wide, so alphabetical and numeric order agree.
    // The 1024th name has index 1023, hence "many11023" as the last one.
    for (int i = 0; i < 1100; ++i)
        many.push_back("many" + std::to_string(10000 + i));
    register_in("cq.many", many);
    const Answer a = in_namespace("cq.many", "many", 0);
    ASSERT_EQ(a.names.size(), 1024u);
    EXPECT_EQ(a.names.front(), "many10000");
    EXPECT_EQ(a.names.back(), "many11023");
}

// A database of fixed records, keeping the queries it was asked.
std::vector<std::pair<std::string, std::string>> g_records;
// Global because the search callback is a plain function with no context argument; the fixture
// clears both lists before each test.
std::vector<std::string> g_asked;

// Answers every call with all of g_records, whatever the pattern. Dropping repeats and names that
// do not fit is therefore left to the query under test.
t_kiv_err fake_search(t_dictionary** queries, long count, t_dictionary* result)
{
    for (long i = 0; i < count; ++i) {
        const char* name = nullptr;
        dictionary_getstring(queries[i], gensym("_name"), &name);
        g_asked.push_back(name ? name : "");
    }
    std::vector<atom> found;
    for (const auto& [name, kind] : g_records) {
        t_dictionary* r = dictionary_new();
        dictionary_appendstring(r, gensym("_name"), name.c_str());
        dictionary_appendstring(r, gensym("_kind"), kind.c_str());
        atom a;
        atom_setobj(&a, r);
        found.push_back(a);
    }
    dictionary_appendatoms(result, gensym("results"), static_cast<long>(found.size()), found.data());
    return 0;
}

// Offers one entry that holds "cqfo" and one that does not, so a test can tell whether the history
// is filtered by the text.
void fake_history(symbol* kind, jnewobj_history_visit_fn visit, void* context)
{
    if (kind == gensym("newobj")) {
        visit("cqfoo 1", 3, context);
        visit("other", 5, context);
    }
}

// Installs the fake search and history, and adds two names to the name table: "cqfoo", which
// begins with the text "cqfo", and "xx.cqfo", which has it only after a dot and so belongs to the
// second pass.
class BoxClassQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_records.clear();
        g_asked.clear();
        jnewobj_set_completion_sources(&fake_search, &fake_history);
        nametab_add(gensym("cqfoo"), gensym("cqfoo.kivpat"), nullptr, nullptr);
        nametab_add(gensym("xx.cqfo"), gensym("xx.cqfo.kivpat"), nullptr, nullptr);
    }
    // The sources are global to the process; resetting them lets tests outside this fixture run
    // without a database.
    void TearDown() override { jnewobj_set_completion_sources(nullptr, nullptr); }

    static Answer query(const char* text, t_atom_long mode, t_hashtab** keep = nullptr)
    {
        return ask([&](t_atom_long* c, symbol*** n, symbol*** k, t_hashtab** h) {
            kiv::editor::box_class_query(text, mode, c, n, k, h);
            // Takes the table away from ask, which would otherwise free it; the caller of query
            // then has to free it.
            if (keep) {
                *keep = *h;
                *h = nullptr;
            }
        });
    }
};

TEST_F(BoxClassQuery, NameFromDatabaseAndNameTableAppearsOnceWithTheDatabaseKind)
{
    // "CQFoo" differs only in case from the name table's "cqfoo", and "cqfoobar" is repeated. One
    // entry of each must remain, with the database's spelling and kind.
    g_records = {{"CQFoo", "patcher"}, {"cqfoobar", "object"}, {"cqfoobar", "object"}};
    t_hashtab* history = nullptr;
    const Answer a = query("cqfo", 0, &history);
    EXPECT_EQ(a.names, (std::vector<std::string>{"CQFoo", "cqfoobar"}));
    EXPECT_EQ(a.kinds, (std::vector<std::string>{"patcher", "object"}));
    // Mode 0 asks the prefix queries of objects and abstractions, with LIKE wildcards escaped.
    EXPECT_EQ(g_asked, (std::vector<std::string>{"cqfo%", "cqfo%"}));
    ASSERT_NE(history, nullptr) << "history entries holding the text map to their recency";
    t_atom_long recency = 0;
    // The lookup returns 0 when the key is there; "other" does not hold "cqfo" and must be
    // missing.
    EXPECT_EQ(hashtab_lookuplong(history, gensym("cqfoo 1"), &recency), 0);
    EXPECT_EQ(recency, 3);
    EXPECT_NE(hashtab_lookuplong(history, gensym("other"), &recency), 0);
    object_free(history);
}

TEST_F(BoxClassQuery, SecondPassDoesNotRepeatPrefixMatches)
{
    // "cqfoz" begins with the text, so the second pass leaves it out even though the search
    // returned it. "yy.cqfo" from the database comes ahead of "xx.cqfo" from the name table.
    g_records = {{"cqfoz", "object"}, {"yy.cqfo", "object"}};
    const Answer a = query("cqfo", 1);
    EXPECT_EQ(a.names, (std::vector<std::string>{"yy.cqfo", "xx.cqfo"}));
    EXPECT_EQ(g_asked, (std::vector<std::string>{"%.cqfo%"}));
    // Cleared so that front() below is the first pattern of the next query.
    g_asked.clear();
    query("a%_", 0);
    EXPECT_EQ(g_asked.front(), "a[%][_]%") << "typed wildcards match only themselves";
}

// Uses no fixture, so no search source is installed and "trigger" has to come from the registered
// classes.
TEST(CompletionQueriesWithoutDatabase, RegisteredBoxClassesStandInForObjectRecords)
{
    const Answer a = ask([&](t_atom_long* c, symbol*** n, symbol*** k, t_hashtab** h) {
        kiv::editor::box_class_query("TRIG", 0, c, n, k, h);
    });
    EXPECT_NE(std::find(a.names.begin(), a.names.end(), "trigger"), a.names.end());
}

// Caret 7 lies inside "100", before the "@" word, and still gives attributes; caret 3 is in the
// name, which wins over the later "@". Caret 5 at the very end of "metro" still counts as the
// name.
TEST_F(ObjectBoxCompletion, TokenModeIsAttributesOnceAnyLaterWordStartsWithAt)
{
    struct Case {
        const char* text;
        long caret;
        long mode;
    };
    const std::vector<Case> cases = {
        {"metro 100 @active 1", 7, AUTOCOMPLETE_TOKEN_ATTRIBUTES},  // caret in an argument
        {"metro 100 @active 1", 3, AUTOCOMPLETE_TOKEN_NAME},
        {"metro", 5, AUTOCOMPLETE_TOKEN_NAME},
    };
    for (const auto& c : cases) {
        const char* start = nullptr;
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                      object_method(b, gensym("tokenmode"), c.text, reinterpret_cast<void*>(c.caret), &start)),
                  c.mode)
            << c.text << " at " << c.caret;
    }
    char* text = nullptr;
    t_atom_long from = -1, to = -1;
    // The null pointer is caret 0. The resulting caret is still 5, after the whole inserted name,
    // wherever it stood before.
    object_method(b, gensym("replacenametext"), "metro", "met", nullptr, &text, &from, &to);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "metro");
    EXPECT_EQ(from, 5);
    sysmem_freeptr(text);
}

}  // namespace
