// The font panel in the program: its recent and favourite fonts persist in the settings folder
// across runs, and choices written into the kiv object reach the targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jfontpanel.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// The names of a font list file in their order (keys of one JSON object).
std::vector<std::string> names_in(const std::string& text)
{
    // Collects text between quotes instead of parsing JSON, so text with no quotes at all gives an
    // empty list. It relies on each key being followed by one quoted value and on no escaped
    // quotes.
    std::vector<std::string> out;
    // Each pass starts at a key's opening quote and ends just past its value's closing quote. For
    // {"A": ""} the key opens at 1 and closes at 3, the value's quotes are at 6 and 7, and the
    // next search starts at 8, finds no quote and ends the loop.
    for (size_t at = 0; (at = text.find('"', at)) != std::string::npos;) {
        const size_t end = text.find('"', at + 1);
        const std::string key = text.substr(at + 1, end - at - 1);
        at = text.find('"', end + 1);  // the value, an empty string
        at = text.find('"', at + 1) + 1;
        out.push_back(key);
    }
    return out;
}

TEST(FontListFiles, AreReadAtStartAndWrittenWhenTheProgramQuits)
{
    const struct {
        const char* what;
        const char* saved;  // null: no file
        std::vector<std::string> written;
    } cases[] = {
        {"kept in order", "{\"DejaVu Serif\": \"\", \"DejaVu Sans Mono\": \"\"}", {"DejaVu Serif", "DejaVu Sans Mono"}},
        {"deleted between runs", nullptr, {}},
        {"no JSON", "not a list", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a list written by one run cannot be read by the next.
        TempFolder folder;
        const fs::path settings = fs::path(folder.path()) / "Norwend" / "kiv" / "Settings";
        fs::create_directories(settings);
        const fs::path recent = settings / "recentfonts.kivfonts";
        // With null the file stays absent, so the check for it after the run passes only if the
        // program created it.
        if (c.saved)
            std::ofstream(recent, std::ios::binary) << c.saved;
        const ProgramRun run = run_program(folder, "--until-idle");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        ASSERT_TRUE(fs::exists(recent));
        // Compares the order too: "DejaVu Serif" stands before "DejaVu Sans Mono" in the first
        // case, so a list written back in alphabetical order would fail.
        EXPECT_EQ(names_in(read_all(recent.string())), c.written) << read_all(recent.string());
        // No case puts this file there beforehand; it has to come from the run itself.
        EXPECT_TRUE(fs::exists(settings / "favoritefonts.kivfonts"));
    }
}

class AppFontPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        short folder = 0;
        char name[4096] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
        ASSERT_EQ(path_toabsolutesystempath(folder, "", name), 0);
        settings = name;
        // Has to be on disk before the layers start, because the lists are read at start. The
        // temporary stream closes at the end of this statement, which flushes the text.
        std::ofstream(settings / "recentfonts.kivfonts", std::ios::binary)
            << "{\"DejaVu Sans\": \"\", \"DejaVu Sans Mono\": \"\", \"DejaVu Serif\": \"\"}";
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    }
    void TearDown() override
    {
        // Stopping comes before the removal, so a list saved during the stop is deleted as well
        // and does not reach the next test.
        kiv::app::stop_layers();
        fs::remove(settings / "recentfonts.kivfonts");
        fs::remove(settings / "favoritefonts.kivfonts");
    }

    // Copies the names into strings before the key array is freed, so the result does not depend
    // on the dictionary. A null dictionary or a failed lookup gives an empty list.
    static std::vector<std::string> keys(t_dictionary* d)
    {
        long n = 0;
        symbol** k = nullptr;
        std::vector<std::string> out;
        if (d && dictionary_getkeys_ordered(d, &n, &k) == 0) {
            for (long i = 0; i < n; ++i)
                out.push_back(k[i]->name);
            dictionary_freekeys(d, n, k);
        }
        return out;
    }

    fs::path settings;
};

TEST_F(AppFontPanel, FixedWidthRecentFontsHoldNoProportionalFont)
{
    EXPECT_EQ(keys(fontpanel_getrecent(0)), (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    // The argument 1 keeps only fixed-width fonts: of the three names written in SetUp, one
    // remains.
    EXPECT_EQ(keys(fontpanel_getrecent(1)), (std::vector<std::string>{"DejaVu Sans Mono"}));
}

TEST_F(AppFontPanel, AChoiceWrittenIntoTheKivObjectReachesAClientWindow)
{
    // Registered classes outlive a single test, so a repeated run in the same process finds the
    // class here instead of registering it twice.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("tfontclient"));
    if (!c) {
        c = class_new("tfontclient", nullptr, nullptr, sizeof(object), nullptr, 0);
        fontpanel_clientwindow_initclass(c);
        class_register(gensym("nobox"), c);
    }
    auto* window = static_cast<object*>(object_alloc(c));
    fontpanel_clientwindow_setfontinfo(window, gensym("DejaVu Sans"), 0, 12);
    // As the window's "showfontpanel" does, without showing the panel.
    atom target;
    atom_setobj(&target, window);
    // The count travels as a pointer-sized argument, followed by the address of the first target
    // atom and the client window.
    object_method(fontpanel_getinstance(), gensym("set"), reinterpret_cast<void*>(1), &target, window);
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    // Size and name are written separately and read back together, so the second write must not
    // undo the first.
    object_attr_setfloat(app, gensym("fontpanelfontsize"), 18);
    object_attr_setsym(app, gensym("fontpanelfontname"), gensym("DejaVu Serif"));
    symbol* name = nullptr;
    double size = 0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(window, &name, &size, &face);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(name, gensym("DejaVu Serif"));
    object_free(window);
}

// Boxes of a patcher change through its controller: one step that one undo takes back.
TEST_F(AppFontPanel, AChoiceForBoxesIsOneUndoableStepOfTheirPatcher)
{
    const std::string json =
        R"({"patcher": {"fileversion": 1, "rect": [0, 0, 640, 480], "boxes": [)"
        R"({"box": {"id": "obj-1", "kivclass": "newobj", "text": "+ 1", "patching_rect": [20, 20, 60, 22]}},)"
        R"({"box": {"id": "obj-2", "kivclass": "newobj", "text": "+ 2", "patching_rect": [20, 60, 60, 22]}}],)"
        R"( "lines": []}})";
    t_dictionary* d = dictionary_fromjson(json.c_str());
    ASSERT_NE(d, nullptr);
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("fonts.kivpat", 0, d, 0, nullptr));
    // Freed before the check on the patcher, so a failed load does not leak the dictionary.
    object_free(d);
    ASSERT_NE(p, nullptr);
    auto* ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
    ASSERT_NE(ctl, nullptr);
    atom targets[2];
    for (int i = 0; i < 2; ++i)
        atom_setobj(targets + i, linklist_getindex(p->boxes, i));
    // Read from the first box only but compared with both after the undo; this works because
    // neither box sets a font size in the JSON.
    const double before = object_attr_getfloat(atom_getobj(targets), gensym("fontsize"));
    // If the size were already 18, the checks after the choice would pass without any change
    // having been made.
    ASSERT_NE(before, 18);
    object_method(fontpanel_getinstance(), gensym("set"), reinterpret_cast<void*>(2), targets, nullptr);
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    object_attr_setfloat(app, gensym("fontpanelfontsize"), 18);
    for (const atom& a : targets)
        EXPECT_EQ(object_attr_getfloat(atom_getobj(&a), gensym("fontsize")), 18);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), str_tr("changefont"));
    jpatchercontroller_undo_or_redo(ctl, 1);
    for (const atom& a : targets)
        EXPECT_EQ(object_attr_getfloat(atom_getobj(&a), gensym("fontsize")), before);
    // Shows that both boxes shared one step: with a step for each box, one would still be left to
    // undo here.
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    // Empties the panel's targets while the boxes still exist, since freeing the patcher next
    // takes them away.
    object_method(fontpanel_getinstance(), gensym("set"), reinterpret_cast<void*>(0), nullptr, nullptr);
    object_free(p);
}

}  // namespace
