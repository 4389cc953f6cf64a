// The user history: entries added and moved to the front, searched by contained text, written to
// the Settings folder at the end of a run and read back by the next with fresh dates; class
// names typed into object boxes reach it, and the kiv program rewrites the file it read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appobject/userhistory.h"
#include "kiv/jnewobj_completion.h"
#include "objectbox/completion_internal.h"
#include "kiv/path.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::app::t_historyentry;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

using Found = std::vector<std::pair<std::string, t_atom_long>>;

Found search(const char* key, const char* text)
{
    t_atom_long count = 0;
    t_historyentry* entries = nullptr;
    kiv::app::userhistory_search(gensym(key), text, &count, &entries);
    Found out;
    for (t_atom_long i = 0; i < count; ++i)
        out.emplace_back(entries[i].text->name, entries[i].date);
    if (entries)
        sysmem_freeptr(entries);
    return out;
}

void add(const char* text, const char* other = nullptr)
{
    kiv::app::userhistory_add(gensym("newobj"), gensym(text), gensym("object"), other ? gensym(other) : nullptr);
}

// The program started in a data folder of the test's own, and started again.
class UserHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_home.emplace("XDG_DATA_HOME", folder.path());
        start();
    }
    void TearDown() override
    {
        kiv::app::stop_layers();
        data_home.reset();
    }
    static void start() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void restart()
    {
        kiv::app::stop_layers();
        start();
    }
    fs::path file() const
    {
        for (const auto& e : fs::recursive_directory_iterator(folder.path()))
            if (e.path().filename() == "userhistory.kivpref")
                return e.path();
        return {};
    }

    TempFolder folder;
    std::optional<kiv::test::ScopedEnv> data_home;
};

TEST_F(UserHistory, EnteringAgainMovesToTheFrontAndARestartRenumbers)
{
    for (const char* text : {"pack", "unpack", "metro", "pack"})
        add(text);
    EXPECT_EQ(search("newobj", ""), (Found{{"pack", 4}, {"metro", 3}, {"unpack", 2}}));
    restart();
    EXPECT_EQ(search("newobj", ""), (Found{{"pack", 3}, {"metro", 2}, {"unpack", 1}}));
    // Dates go on from the restored count.
    add("unpack");
    EXPECT_EQ(search("newobj", "pack"), (Found{{"unpack", 4}, {"pack", 3}}));
}

TEST_F(UserHistory, SearchMatchesContainedTextWithCaseAndLeavesUnusedKeysAlone)
{
    for (const char* text : {"unpack", "metro", "pack"})
        add(text);
    struct Case {
        const char* key;
        const char* text;
        Found found;
    };
    for (const Case& c : {Case{"newobj", "pack", {{"pack", 3}, {"unpack", 1}}}, Case{"newobj", "Pack", {}},
                          Case{"newobj", "tro", {{"metro", 2}}}}) {
        EXPECT_EQ(search(c.key, c.text), c.found) << c.text;
    }
    t_atom_long count = 99;
    auto* untouched = reinterpret_cast<t_historyentry*>(0x10);
    kiv::app::userhistory_search(gensym("nevereused"), "", &count, &untouched);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(untouched, reinterpret_cast<t_historyentry*>(0x10));
    kiv::app::userhistory_search(gensym("newobj"), "zzz", &count, &untouched);
    EXPECT_EQ(count, 0);
}

TEST_F(UserHistory, TheFileKeepsListOrderAndWritesOtherTextOnlyWhenGiven)
{
    add("metro");
    add("pack", "with more");
    restart();
    const fs::path written = file();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.parent_path().filename(), "Settings");
    const std::string text = read_all(written.string());
    const auto pack = text.find("\"pack\"");
    const auto metro = text.find("\"metro\"");
    ASSERT_NE(pack, std::string::npos) << text;
    ASSERT_NE(metro, std::string::npos) << text;
    EXPECT_LT(pack, metro) << text;
    // One "othertext", the pack entry's, which comes before its "text".
    const auto other = text.find("\"othertext\"");
    ASSERT_NE(other, std::string::npos) << text;
    EXPECT_EQ(text.find("\"othertext\"", other + 1), std::string::npos) << text;
    EXPECT_LT(other, pack) << text;
    EXPECT_LT(text.find("\"kind\""), text.find("\"date\"")) << text;
}

// The program installs the history as the object box's recorder of typed class names.
TEST_F(UserHistory, AClassNameTypedIntoAnObjectBoxIsRecorded)
{
    add("pack");
    kiv::editor::record_typed_class(gensym("unpack"));
    EXPECT_EQ(search("newobj", "pack"), (Found{{"unpack", 2}, {"pack", 1}}));
}

// The program reads the history at start-up and writes it at quit: the dates of the file become
// n ... 1 and entries without other text have no "othertext".
TEST(UserHistoryProgram, AQuittingProgramRewritesTheFileItRead)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/plain.txt", std::ios::binary) << "kiv v2;\n#N vpatcher 10 10 400 400;\n"
                                                                       "#P newex 20 20 60 196617 print ran;\n"
                                                                       "#P pop;\n";
    const ProgramRun first = run_program(folder, "--until-idle plain.txt");
    ASSERT_EQ(first.exit_code(), 0) << first.err;
    fs::path settings;
    for (const auto& e : fs::recursive_directory_iterator(folder.path()))
        if (e.path().filename() == "kivpreferences.kivpref")
            settings = e.path().parent_path();
    ASSERT_FALSE(settings.empty()) << first.err;
    const fs::path history = settings / "userhistory.kivpref";
    std::ofstream(history, std::ios::binary)
        << R"({"newobj": [{"kind": "object", "othertext": "", "date": 40, "text": "pack"},)"
           R"({"kind": "object", "date": 12, "text": "metro"}], "empty": []})";

    const ProgramRun second = run_program(folder, "--until-idle plain.txt");
    ASSERT_EQ(second.exit_code(), 0) << second.err;
    const std::string text = read_all(history.string());
    auto compact = text;
    std::erase_if(compact, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
    EXPECT_NE(compact.find(R"({"kind":"object","date":2,"text":"pack"})"), std::string::npos) << text;
    EXPECT_NE(compact.find(R"({"kind":"object","date":1,"text":"metro"})"), std::string::npos) << text;
    EXPECT_LT(compact.find("pack"), compact.find("metro")) << text;
    EXPECT_EQ(compact.find("othertext"), std::string::npos) << text;
    EXPECT_EQ(compact.find("empty"), std::string::npos) << text;
}

}  // namespace
