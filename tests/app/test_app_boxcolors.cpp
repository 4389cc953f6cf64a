// The box colours through the program: the colours file read at start-up (its messages reach
// the kiv object, which writes the file again only when a message asks to save), and the kiv
// object's "boxcolor" and "getboxcolor" messages; class defaults filed at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "app/reply_recorder.h"
#include "kiv/jclassdefaults.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// The messages of a colours file, one per ";", blanks trimmed.
std::vector<std::string> messages(const std::string& text)
{
    // Text after the last ";" is dropped, so the newline closing a file adds no message. Only
    // leading blanks go; a message of nothing but blanks stays as an empty string, because erasing
    // up to npos clears it.
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1) {
        std::string m = text.substr(at, end - at);
        m.erase(0, m.find_first_not_of(" \n\r\t"));
        out.push_back(m);
    }
    return out;
}

// Each case writes the colours file before the program starts, lets a separate run go idle, then
// reads the file back.
TEST(BoxColorsFile, StartUpAppliesItsMessagesAndRewritesItOnlyWhenOneAsksToSave)
{
    // The number after the three colour bytes asks to save when it is 1. Both messages of the
    // second case end in 1 and yet the file must stay as it was: neither index 0 nor index 16
    // leads to a save.
    const struct {
        const char* saved;
        bool rewritten;
    } cases[] = {
        {"kiv boxcolor 3 255 0 0 1;\n", true},
        {"kiv boxcolor 0 1 2 3 1;\nkiv boxcolor 16 1 2 3 1;\n", false},
        {"kiv boxcolor 5 1 2 3 0;\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // A new folder for each case keeps a file rewritten by one run out of the next.
        TempFolder folder;
        const fs::path settings = fs::path(folder.path()) / "Norwend" / "kiv" / "Settings";
        fs::create_directories(settings);
        const std::string file = (settings / "kivboxcolors.txt").string();
        // The unnamed stream closes at the end of this statement, so the whole text is on disk
        // before the program reads it.
        std::ofstream(file, std::ios::binary) << c.saved;
        const ProgramRun run = run_program(folder, "--until-idle");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        const std::vector<std::string> written = messages(read_all(file));
        if (!c.rewritten) {
            EXPECT_EQ(read_all(file), c.saved);
            continue;
        }
        // Stops the test here if messages are missing, since the fixed indices below would read
        // past the end.
        ASSERT_EQ(written.size(), 16u) << read_all(file);
        // The blank after the index matters: without it "kiv boxcolor 1" would also match the
        // message for 10.
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i].rfind("kiv boxcolor " + std::to_string(i) + " ", 0), 0u) << written[i];
        // The rewritten messages end in 0, not 1, so reading them at the next start asks for no
        // further save. Index 3 holds the colour sent; 0 and 9 show that unsent colours are
        // written too.
        EXPECT_EQ(written[0], "kiv boxcolor 0 170 170 170 0");
        EXPECT_EQ(written[3], "kiv boxcolor 3 255 0 0 0");
        EXPECT_EQ(written[9], "kiv boxcolor 9 156 179 255 0");
    }
}

// A patcher file in the older text format is messages: one to kiv asking to save a box colour
// writes the colours file.
TEST(BoxColorsFile, ALegacyPatcherMessageToKivSavesTheColours)
{
    TempFolder folder;
    // The connect line numbers boxes back from the last one made: 1 is the loadbang and 0 the
    // print box.
    const std::string text = "kiv v2;\n"
                             "kiv boxcolor 7 1 2 3 1;\n"
                             "#N vpatcher 10 10 400 400;\n"
                             "#P newex 20 20 60 196617 loadbang;\n"
                             "#P newex 20 50 60 196617 print loaded;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n";
    std::ofstream(folder.path() + "/colours.txt", std::ios::binary) << text;
    const ProgramRun run = run_program(folder, "--until-idle colours.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // The bang shows that the patcher after the kiv message still loads and runs.
    EXPECT_EQ(run.out, "loaded: bang\n");
    const std::vector<std::string> written =
        messages(read_all(folder.path() + "/Norwend/kiv/Settings/kivboxcolors.txt"));
    ASSERT_EQ(written.size(), 16u);
    EXPECT_EQ(written[7], "kiv boxcolor 7 1 2 3 0");
}

// Starts the program's layers inside the test process, so messages go straight to the kiv object
// rather than through a colours file.
class AppBoxColors : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override { kiv::app::stop_layers(); }

    static t_kiv_err send(const char* selector, std::vector<long> args, atom* rv = nullptr)
    {
        std::vector<atom> av(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            atom_setlong(&av[i], args[i]);
        // The object is found through its name at each call, so this works only between SetUp and
        // TearDown.
        auto app = static_cast<object*>(gensym("kiv")->binding);
        return object_method_typed(app, gensym(selector), static_cast<long>(av.size()), av.data(), rv);
    }
};

TEST_F(AppBoxColors, GetBoxColorRepliesTheBytesOfIndicesZeroToFifteen)
{
    // The final 0 sets the colour without asking to save.
    send("boxcolor", {4, 10, 20, 30, 0});
    // The recorder takes the name that getboxcolor is given below, and must exist before the first
    // query.
    kiv::test::ReplyRecorder ear("boxcolor_ear");
    const struct {
        long index;
        const char* reply;  // null: none
    } cases[] = {
        {4, "list 10 20 30"},
        {0, "list 170 170 170"},
        {15, "list 255 138 215"},
        {16, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        // Drops the reply to the previous index, which would otherwise count as an answer to 16 or
        // -1.
        ear.heard.clear();
        atom av[2];
        atom_setlong(av, c.index);
        atom_setsym(av + 1, gensym("boxcolor_ear"));
        object_method_typed(gensym("kiv")->binding, gensym("getboxcolor"), 2, av, nullptr);
        if (!c.reply) {
            EXPECT_TRUE(ear.heard.empty()) << c.index;
            continue;
        }
        ASSERT_EQ(ear.heard.size(), 1u) << c.index;
        EXPECT_EQ(ear.heard[0], c.reply);
    }
}

// The program's start-up files the defaults of the classes it makes, the patcher's among them.
TEST_F(AppBoxColors, StartUpFilesClassDefaults)
{
    void* defattr = defaults_class_attr_get(defaults_getinstance(), gensym("jpatcher"), gensym("locked_iocolor"));
    ASSERT_NE(defattr, nullptr);
    EXPECT_EQ(object_attr_getsym(defattr, gensym("category")), gensym("Patcher"));
    // The name "defs" must lead to the same defaults object that was queried above.
    EXPECT_EQ(gensym("defs")->binding, defaults_getinstance());
}

}  // namespace
