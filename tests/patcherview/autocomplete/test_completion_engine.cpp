// Completion without a window: ranking of class names, row details and headers, the popup's
// opening size, the insertion of a chosen attribute and the release of provider records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autocomplete/completion_engine.h"
#include "kiv/core.h"
#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using namespace kiv::patcherview::autocomplete;

// Calls the completion functions directly with hand-made names and records and checks their plain
// results, with no popup on screen. Each test starts and ends the kernel core, which has to be up
// before names are turned into symbols. The ranking helper builds the optional history table and
// winner set, lets the engine reorder the names in place and returns them as strings. The table of
// winners read from disk is separate state that outlives a call, so the test that loads it resets
// it before and after.
class CompletionEngine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv_core_init(0), 0); }
    void TearDown() override { kiv_core_deinit(); }

    static std::vector<std::string> ranked(const char* word, std::vector<const char*> given,
                                           std::vector<std::pair<const char*, long>> used = {},
                                           std::vector<const char*> winnerNames = {}, bool withHistory = false)
    {
        std::vector<symbol*> names;
        for (const char* n : given)
            names.push_back(gensym(n));
        t_hashtab* history = nullptr;
        // With no used names and no explicit request the history stays null, so the engine is also
        // run without a table and not just with an empty one.
        if (withHistory || !used.empty()) {
            history = hashtab_new(0);
            for (auto& [n, v] : used)
                hashtab_storelong(history, gensym(n), v);
        }
        Winners w;
        for (const char* n : winnerNames)
            w.winners.insert(gensym(n));
        // Reorders the symbols in the array itself; the result is read from names afterwards. A
        // null last argument means ranking without winners.
        rank_names(juce::String(word), names.data(), static_cast<long>(names.size()), history,
                   winnerNames.empty() ? nullptr : &w);
        if (history)
            hashtab_chuck(history);
        std::vector<std::string> out;
        for (symbol* s : names)
            out.push_back(s->name);
        return out;
    }
};

TEST_F(CompletionEngine, RanksExactMatchHistoryWinnersAndPrefixes)
{
    struct Case {
        const char* what;
        const char* word;
        std::vector<const char*> given;
        std::vector<std::pair<const char*, long>> used;
        std::vector<const char*> winners;
        std::vector<std::string> expected;
    };
    // History values are larger for more recent use, so Panel with 5 comes before pak with 2.
    // Names of equal rank keep the order given: for "line", the exact name leads, then "line~" and
    // "linedrive", then "Line~" and "LINE", which match only without regard to case, and "xline"
    // last. A used name rises above the caseless prefixes, but "xmetro" still stays behind the
    // true prefix "metro".
    const std::vector<Case> cases = {
        {"history lifts a name of the rest over case-insensitive prefixes", "metr",
         {"metro", "Metronome", "xmetro"}, {{"xmetro", 1}}, {}, {"metro", "xmetro", "Metronome"}},
        {"no history, no winners: exact, prefixes, caseless prefixes, the rest", "line",
         {"xline", "Line~", "line~", "linedrive", "line", "LINE"}, {}, {},
         {"line", "line~", "linedrive", "Line~", "LINE", "xline"}},
        {"an exact match beats the most recent name", "trig", {"trigger", "trig"}, {{"trigger", 9}}, {},
         {"trig", "trigger"}},
        {"recent prefix matches come first, most recent first", "pa",
         {"pack", "pak", "pattr", "Panel"}, {{"pak", 2}, {"Panel", 5}}, {}, {"Panel", "pak", "pack", "pattr"}},
        {"a winner leads the prefix matches", "coll", {"collect", "coll.x", "collapse"}, {}, {"coll.x"},
         {"coll.x", "collect", "collapse"}},
        {"a winner of the rest leads only when nothing matches by prefix", "zz", {"azz", "bzz"}, {}, {"bzz"},
         {"bzz", "azz"}},
        {"a zero history value is not a use", "metr", {"metro", "xmetro"}, {{"xmetro", 0}}, {},
         {"metro", "xmetro"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ranked(c.word, c.given, c.used, c.winners), c.expected) << c.what;
}

TEST_F(CompletionEngine, RowDetailsAndHeaders)
{
    // The records below only point at these local arrays, so they must not be passed to the
    // functions that free provider records.
    char f[] = "float", i[] = "int", def[] = "0. 0.", off[] = "Offset", here[] = "TEXT_HERE", sym[] = "symbol";
    struct Case {
        t_autocomplete_attribute a;
        const char* expected;
    };
    // A count of 2 gives the plural and the number, followed by the default; a single value
    // without a default shows the bare type. The label "TEXT_HERE" is dropped as if none were set.
    // Without a type the detail is empty, even though a label and a default exist.
    const std::vector<Case> attributes = {
        {{gensym("offset"), f, nullptr, off, 0, 2, def}, "(2 floats: 0. 0.) - Offset"},
        {{gensym("size"), i, nullptr, nullptr, 0, 1, nullptr}, "(int)"},
        {{gensym("name"), sym, nullptr, here, 0, 1, nullptr}, "(symbol)"},
        {{gensym("none"), nullptr, nullptr, off, 0, 1, def}, ""},
    };
    for (const auto& c : attributes)
        EXPECT_EQ(attribute_detail(c.a), c.expected) << c.a.name->name;

    // The last field marks an argument as optional. Only a required one is labelled, and an
    // argument without a type gets no detail at all, not even "required".
    t_autocomplete_argument optional{gensym("interval"), nullptr, f, nullptr, nullptr, 1};
    t_autocomplete_argument required{gensym("count"), nullptr, i, nullptr, nullptr, 0};
    t_autocomplete_argument untyped{gensym("x"), nullptr, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(argument_detail(optional), "(float)");
    EXPECT_EQ(argument_detail(required), "(int, required)");
    EXPECT_EQ(argument_detail(untyped), "");

    EXPECT_EQ(section_header_name("metro", true, "Arguments", 2), "metro Arguments (2)");
    EXPECT_EQ(section_header_name("metro", false, "Attributes", 0), "Attributes");
}

// Each row takes 20 in height, kept between 140 and 200: 8 rows give 160, while 3 rows give 140
// and 25 rows stop at 200. A remembered size is used as it is, so 260 may exceed that upper limit.
TEST_F(CompletionEngine, PopupSizeFollowsRowsUntilASizeIsRemembered)
{
    for (auto [rows, height] : std::vector<std::pair<int, int>>{{0, 140}, {3, 140}, {7, 140}, {8, 160}, {9, 180},
                                                               {10, 200}, {25, 200}})
        EXPECT_EQ(popup_size(rows, 0, 0), juce::Point<int>(350, height)) << rows << " rows";
    EXPECT_EQ(popup_size(3, 410, 260), juce::Point<int>(410, 260));
}

TEST_F(CompletionEngine, ChosenAttributeReplacesTheLastAtTokenAndKeepsItsValue)
{
    struct Case {
        const char* text;
        const char* expected;
        int caret;
    };
    // The caret lands right after the inserted name, not at the end of the text: "metro 100
    // @active" is 17 characters long, and 17 also holds when " 1" follows. In the third case the
    // earlier @interval stays and only the last token is replaced. With no token to replace, the
    // name is appended.
    const std::vector<Case> cases = {
        {"metro 100 @act", "metro 100 @active", 17},
        {"metro 100 @act 1", "metro 100 @active 1", 17},
        {"metro @interval 5 @ac", "metro @interval 5 @active", 25},
        {"metro 100 ", "metro 100 @active", 17},
    };
    for (const auto& c : cases) {
        const Insertion r = insert_attribute(c.text, "@active");
        EXPECT_EQ(r.text, c.expected) << c.text;
        EXPECT_EQ(r.caret, c.caret) << c.text;
    }
    // The prefix comes without its "@" and without the value after it, and keeps the case as
    // typed.
    EXPECT_EQ(attribute_prefix("metro 100 @AC 1"), "AC");
    EXPECT_EQ(attribute_prefix("metro 100"), "");
}

TEST_F(CompletionEngine, MarkingCountsAttributesByPrefixIgnoringCase)
{
    t_autocomplete_attribute records[3] = {{gensym("active"), nullptr, nullptr, nullptr, 0, 1, nullptr},
                                           {gensym("interval"), nullptr, nullptr, nullptr, 0, 1, nullptr},
                                           {gensym("Autostart"), nullptr, nullptr, nullptr, 0, 1, nullptr}};
    // The marks are kept in the records, so this call has to come before the lookups that follow.
    EXPECT_EQ(mark_attributes(records, 3, "a"), 2);
    ASSERT_NE(marked_attribute(records, 3, 1), nullptr);
    // The index counts marked records only: "interval" is passed over, so index 1 is the third
    // record. An index past the last marked one gives null.
    EXPECT_EQ(marked_attribute(records, 3, 1)->name, gensym("Autostart"));
    EXPECT_EQ(marked_attribute(records, 3, 2), nullptr);
    EXPECT_EQ(mark_attributes(records, 3, ""), 3);
}

TEST_F(CompletionEngine, ProviderRecordsAreFreedWithTheirStrings)
{
    // Kernel-allocated records as a provider hands them over; the sanitizer build reports a
    // string left behind or freed the wrong way.
    auto* args = reinterpret_cast<t_autocomplete_argument*>(sysmem_newptrclear(2 * sizeof(t_autocomplete_argument)));
    args[0].type = autocomplete_strdup("int");
    args[1].description = autocomplete_strdup("how often");
    autocomplete_free_arguments(args, 2);
    auto* attrs = reinterpret_cast<t_autocomplete_attribute*>(sysmem_newptrclear(sizeof(t_autocomplete_attribute)));
    attrs[0].defaultValue = autocomplete_strdup("0");
    autocomplete_free_attributes(attrs, 1);
    // Null records are accepted even with a count of 3, so the count must not be used before the
    // pointer is checked.
    autocomplete_free_arguments(nullptr, 3);
    EXPECT_EQ(autocomplete_strdup(nullptr), nullptr);
}

}  // namespace

namespace {

TEST_F(CompletionEngine, WinnersAreReadFromTheInterfacesFolderOnceItIsThere)
{
    // The program's own folder, as the kernel finds it (the toolkit's answer is the library that
    // holds the toolkit when that is a shared one).
    const juce::File folder = juce::File("/proc/self/exe").getLinkedTarget().getSiblingFile("interfaces");
    // A folder left by an earlier run would make the first load succeed, and a table already in
    // memory would hide the result, so both are removed first.
    folder.deleteRecursively();
    winners_reset();
    winners_initialize();
    EXPECT_EQ(winners_table(), nullptr);  // no folder: tried again later

    ASSERT_TRUE(folder.createDirectory());
    // The two raw strings join into one JSON object with the entries "a" and "b". Their winners
    // are merged into one set, metro and pack, and their losers into another.
    ASSERT_TRUE(folder.getChildFile("winners.json")
                    .replaceWithText(R"({"a": {"winners": ["metro"], "losers": ["metronome"]},)"
                                     R"( "b": {"winners": ["pack"], "losers": []}})"));
    // The earlier attempt without a folder must not count as done, or this call would leave the
    // table null.
    winners_initialize();
    ASSERT_NE(winners_table(), nullptr);
    EXPECT_EQ(winners_table()->winners, (std::unordered_set<symbol*>{gensym("metro"), gensym("pack")}));
    EXPECT_EQ(winners_table()->losers, (std::unordered_set<symbol*>{gensym("metronome")}));
    folder.deleteRecursively();
    // The table holds symbol pointers, so it is dropped before TearDown() ends the core they
    // belong to.
    winners_reset();
}

}  // namespace
