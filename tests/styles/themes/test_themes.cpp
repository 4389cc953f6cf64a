// Theme files: loading (and what the result says), the themes listed from a "themes" folder,
// saving, and the host-theme setting.
#include <gtest/gtest.h>

#include <set>

#include "styles/themes/themes_fixture.h"
#include "kiv/stdfolders.h"

namespace kiv::test {
namespace {

const char* const kInterface = R"({"colors": [
  {"id": "panel_bg", "oncolor": [255, 0, 0], "offcolor": [0, 0, 255], "label": "Panel", "category": "Patching",
   "flags": 6, "visibility": "essential"},
  {"id": "toolbar_background_active", "oncolor": [0.1, 0.1, 0.1, 1.0], "category": "Toolbar"},
  {"id": "theme_bgcolor", "oncolor": [0.5, 0.5, 0.5, 1.0], "category": "Kiv Theme Colors"}],
  "styledefaults": {}})";

// Pins down the return value of jcolor_loadtheme. With flags 2, a file that has colours but no
// "styledefaults" gives an error. With flags 0 the same file succeeds, and a file without "colors"
// fails.
TEST_F(Themes, LoadResultFollowsStyleDefaultsWithTheFlag)
{
    struct Case {
        const char* text;
        t_atom_long flags;
        bool ok;
    };
    const Case cases[] = {
        {R"({"colors": [{"id": "panel_bg", "oncolor": [0.0, 1.0, 0.0, 1.0]}]})", 2, false},
        {R"({"colors": [{"id": "panel_bg", "oncolor": [0.0, 1.0, 0.0, 1.0]}]})", 0, true},
        {R"({"colors": [{"id": "panel_bg", "oncolor": [0.0, 1.0, 0.0, 1.0]}], "styledefaults": {}})", 2, true},
        {R"({"styledefaults": {}})", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each pass loads the interface file again, which puts panel_bg back to red with green 0.
        // Otherwise the green 1 left by the first three cases would still be there in the last
        // one, which has no colours and expects green 0.
        const short f = write("interfaces/kivcolors.json", kInterface);
        ASSERT_EQ(jcolor_interface_fromfile("kivcolors.json", f), 0);
        write("themes/t.kivtheme", c.text);
        const t_kiv_err err = jcolor_loadtheme("t.kivtheme", folder(home + "/themes"), c.flags);
        EXPECT_EQ(err == 0, c.ok) << err;
        // The colours apply whatever the result says.
        const bool has_colors = std::string(c.text).find("colors") != std::string::npos;
        EXPECT_EQ(on("panel_bg").green, has_colors ? 1.0 : 0.0);
    }
    EXPECT_NE(jcolor_loadtheme("missing.kivtheme", folder(home + "/themes"), 2), 0);
}

TEST_F(Themes, ThemesFolderListsFilesNamedLikeThemes)
{
    const short interfaces = write("interfaces/kivcolors.json", kInterface);
    // The second name ends in .txt but still counts as a theme, because ".kivtheme" occurs in it.
    // Its listed name loses just the last extension, giving "notes.kivtheme".
    for (const char* name : {"dark.kivtheme", "notes.kivtheme.txt", "readme.txt"})
        write(std::string("interfaces/themes/") + name, R"({"colors": []})");
    jcolor_initthemes(interfaces, "");
    ASSERT_EQ(jcolor_theme_count(), 2);
    // The names go into a set because the order in which the folder is listed is not part of the
    // check.
    std::set<std::string> names;
    for (t_atom_long i = 0; i < 2; ++i)
        names.insert(jcolor_theme_name(i, nullptr)->name);
    EXPECT_EQ(names, (std::set<std::string>{"dark", "notes.kivtheme"}));
    char* text = nullptr;
    jcolor_theme_getenumstring(&text);
    ASSERT_NE(text, nullptr);
    // Comparing lengths leaves the order open too: either order of the two names, with one
    // separator, makes 4 + 1 + 14 = 19 characters.
    EXPECT_EQ(std::string(text).size(), std::string("dark notes.kivtheme").size());
    // The enum string is handed over to the caller, who frees it.
    sysmem_freeptr(text);
    // The box class is there once themes are set up.
    EXPECT_NE(class_findbyname(gensym("box"), gensym("themecolor")), nullptr);
}

TEST_F(Themes, SavedThemeLeavesOutStyleColoursAndComesBackWhole)
{
    const short f = write("interfaces/kivcolors.json", kInterface);
    ASSERT_EQ(jcolor_interface_fromfile("kivcolors.json", f), 0);
    ASSERT_EQ(jcolor_savetheme("saved.kivtheme", f, 6), 0);
    std::ifstream in(home + "/interfaces/saved.kivtheme");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("Kiv Theme Colors"), std::string::npos) << text;
    EXPECT_EQ(text.find("theme_bgcolor"), std::string::npos);
    // The interface gives panel_bg both flags and a visibility, so their absence here shows that
    // saving drops them, not that there was nothing to write.
    EXPECT_EQ(text.find("\"flags\""), std::string::npos);
    EXPECT_EQ(text.find("\"visibility\""), std::string::npos);
    // This key has to be written, as the load below passes flags 2 and would otherwise report an
    // error.
    EXPECT_NE(text.find("styledefaults"), std::string::npos);

    // Changed colours come back from the saved theme, off colour included.
    const t_jrgba grey{0.5, 0.5, 0.5, 1};
    // Both colours are overwritten first, so the red and blue read back further down can come from
    // nowhere but the saved file.
    jcolor_setcolor(gensym("panel_bg"), &grey, &grey);
    EXPECT_EQ(jcolor_loadtheme("saved.kivtheme", f, 2), 0);
    t_jrgba off{};
    jcolor_getcolor(gensym("panel_bg"), nullptr, &off);
    EXPECT_EQ(on("panel_bg").red, 1.0);
    EXPECT_EQ(off.blue, 1.0);
    EXPECT_EQ(std::string(jcolor_lookup(gensym("panel_bg"))->label), "Panel");

    // A file that cannot be written is reported.
    std::filesystem::create_directories(home + "/interfaces/blocked.kivtheme");
    // A folder already has the target's name, so opening it as a file for writing fails.
    EXPECT_NE(jcolor_savetheme("blocked.kivtheme", f, 6), 0);
}

TEST_F(Themes, EmptyTableSavesNothing)
{
    t_atom_long count = 0;
    symbol** ids = nullptr;
    jcolor_getnames(&count, &ids);
    sysmem_freeptr(ids);
    // The case depends on running before any other in the process has added a colour, so it skips
    // itself instead of failing when the table is already filled.
    if (count > 0)
        GTEST_SKIP() << "the colour table lasts as long as the process; this case needs a new one";
    const short f = write("interfaces/readme.txt", "");
    EXPECT_EQ(jcolor_create_current_theme_dictionary(6), nullptr);
    // With no dictionary to write, saving returns -1 and must not leave an empty file behind.
    EXPECT_EQ(jcolor_savetheme("none.kivtheme", f, 6), -1);
    EXPECT_FALSE(std::filesystem::exists(home + "/interfaces/none.kivtheme"));
}

// Persist loads the host's theme on every start; On only when the host started the program.
TEST_F(Themes, HostThemeLoadsByTheSettingAndTheCommandLine)
{
    // Setting 2 loads in the setter and again at start, which makes 2. Setting 1 loads at start
    // alone, and then just when "/sms" is followed by a number. Setting 0 loads in neither place.
    struct Case {
        t_atom_long setting;
        const char* commandline;
        int loads;  // through the setter, then at start
    };
    const Case cases[] = {
        {2, "", 2},
        {1, "kiv /sms 4242", 1},
        {1, "kiv /sms", 0},
        {0, "kiv /sms 4242", 0},
    };
    // The host's theme is looked for in the preferences folder, so the test writes its file there
    // and not beside the interface file.
    short settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    const short f = write("interfaces/kivcolors.json", kInterface);
    trecorder* app = recorder("kiv");
    // Binding the recorder to this symbol makes it stand in for the application object. One
    // message arrives per theme load, so the number of received lines is the number of loads.
    gensym("kiv")->binding = &app->ob;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " '" + c.commandline + "'");
        // Puts red back to 1, so that a black panel_bg at the end of the pass proves a load in
        // this pass.
        ASSERT_EQ(jcolor_interface_fromfile("kivcolors.json", f), 0);
        t_dictionary* host = dictionary_fromjson(
            R"({"colors": [{"id": "panel_bg", "oncolor": [0.0, 0.0, 0.0, 1.0]}], "styledefaults": {}})");
        ASSERT_EQ(dictionary_write(host, "followarvotheme.kivtheme", settings), 0);
        object_free(host);
        // Drops whatever the interface load above sent, so the count covers the two calls below.
        received().clear();
        atom a;
        atom_setlong(&a, c.setting);
        jcolor_attr_setfollowarvotheme(nullptr, nullptr, 1, &a);
        jcolor_theme_initpreferences(c.commandline);
        EXPECT_EQ(received().size(), static_cast<size_t>(c.loads));
        EXPECT_EQ(on("panel_bg").red, c.loads ? 0.0 : 1.0);
    }
    // The recorder is freed in TearDown while the symbol lives on, so the binding must go first or
    // it would point at freed memory.
    gensym("kiv")->binding = nullptr;
}

}  // namespace
}  // namespace kiv::test
