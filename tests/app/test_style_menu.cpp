// The style menu of the program's patcher view layer: its rows and ticked row, the answers of
// its items, picking a library style into a patcher, and the style folders read at start-up.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jpatcher.h"
#include "kiv/jpopupmenu.h"
#include "kiv/json.h"
#include "kiv/jstyle.h"
#include "kiv/jstyle_menu.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

std::string style_text(const std::string& name, const char* colour, const char* parent = "")
{
    return R"({"default": {"bgcolor": [)" + std::string(colour) + R"(]}, "name": ")" + name +
           R"(", "parentstyle": ")" + parent + R"(", "multi": 0})";
}

t_style* style_from(const std::string& text)
{
    t_dictionary* d = dictionary_fromjson(text.c_str());
    if (!d)
        return nullptr;
    t_style* s = style_fromdictionary(d);
    object_free(d);
    return s;
}

short path_of(const fs::path& folder)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    return path_frompathname(folder.c_str(), &path, name) == 0 ? path : 0;
}

// Each row of the menu: its text, "-" for a separator, "#text" for a header, "*text" ticked.
std::vector<std::string> rows(t_jpopupmenu* menu)
{
    std::vector<std::string> out;
    for (juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(menu)); it.next();) {
        const auto& item = it.getItem();
        if (item.isSeparator)
            out.push_back("-");
        else if (item.isSectionHeader)
            out.push_back("#" + item.text.toStdString());
        else
            out.push_back((item.isTicked ? "*" : "") + item.text.toStdString());
    }
    return out;
}

class StyleMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        patcher = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override
    {
        object_free(patcher);
        kiv::app::stop_layers();
    }
    void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
};

// Factory styles from a folder: the greenroom subfolder fills the greenroom table, a folder inside
// it does not, a linked folder is not followed; with only factory styles the menu is "No Style",
// a separator, the header and the styles, the current one at row 3.
TEST_F(StyleMenu, FactoryFolderAndAMenuOfFactoryStylesOnly)
{
    const fs::path root = fs::path(folder.path()) / "styles";
    write(root / "alpha.kivstyle", style_text("fa_alpha", "1, 0, 0, 1"));
    write(root / "beta.kivstyle", style_text("fa_beta", "0, 1, 0, 1"));
    write(root / "notes.txt", style_text("fa_text", "0, 0, 1, 1"));
    write(root / "broken.kivstyle", "{ not a dictionary");
    write(root / "greenroom" / "green.kivstyle", style_text("fa_green", "0, 1, 1, 1"));
    write(root / "greenroom" / "inner" / "deep.kivstyle", style_text("fa_deep", "1, 1, 0, 1"));
    fs::create_directory_symlink(root, root / "loop");
    style_loadstylesfromfolder(path_of(root), 1, 0);

    t_atom_long count = 0;
    symbol** names = nullptr;
    ASSERT_EQ(style_getfactorynames(&count, &names), 0);
    std::vector<std::string> factory;
    for (t_atom_long i = 0; i < count; ++i)
        factory.emplace_back(names[i]->name);
    sysmem_freeptr(names);
    EXPECT_EQ(factory, (std::vector<std::string>{"fa_alpha", "fa_beta", "fa_deep"}));
    EXPECT_NE(style_lookup(nullptr, gensym("fa_green")), nullptr);

    long position = 99, section = 99;
    t_jpopupmenu* menu = style_getmenu(patcher, gensym("fa_alpha"), 0, &position, &section);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rows(menu),
              (std::vector<std::string>{"No Style", "-", "#Factory Styles:", "*fa_alpha", "fa_beta", "fa_deep"}));
    EXPECT_EQ(position, 3);
    EXPECT_EQ(section, 1);
    jpopupmenu_destroy(menu);

    // No current style ticks "No Style".
    menu = style_getmenu(patcher, gensym(""), 0, &position, &section);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(section, 0);
    jpopupmenu_destroy(menu);
    EXPECT_EQ(style_getmenu(nullptr, gensym(""), 0, &position, &section), nullptr);

    // The items answer: cancelled gives nothing, "No Style" the empty symbol, a factory row its name.
    symbol* picked = gensym("x");
    style_handlemenu(patcher, -1, &picked);
    EXPECT_EQ(picked, nullptr);
    style_handlemenu(patcher, 0, &picked);
    EXPECT_EQ(picked, gensym(""));
    style_handlemenu(patcher, STYLEMENU_NONE, &picked);
    EXPECT_EQ(picked, gensym(""));
    style_handlemenu(patcher, STYLEMENU_FACTORY + 1, &picked);
    EXPECT_EQ(picked, gensym("fa_beta"));
}

// Picking a library style copies it into the patcher: under its own name, the name itself when
// the local style is the same, else the first free "name-N", also for a name too long for any
// fixed buffer.
TEST_F(StyleMenu, PickingALibraryStyleMergesItIntoThePatcher)
{
    const std::string longName = "lib_" + std::string(600, 'x');
    struct Case {
        std::string name;
        const char* localColour;  // none: no local style of that name
        std::string answer;
    };
    const Case cases[] = {
        {"lib_plain", nullptr, "lib_plain"},
        {"lib_same", "1, 0, 0, 1", "lib_same"},
        {"lib_other", "0, 0, 1, 1", "lib_other-1"},
        {longName, "0, 0, 1, 1", longName + "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 20));
        style_store(nullptr, style_hash(nullptr, gensym(c.name.c_str())), style_from(style_text(c.name, "1, 0, 0, 1")));
        if (c.localColour)
            style_store(patcher, gensym(c.name.c_str()), style_from(style_text(c.name, c.localColour)));
        t_atom_long count = 0;
        symbol** names = nullptr;
        style_getnames(nullptr, &count, &names);
        long id = -1;
        for (t_atom_long i = 0; i < count; ++i)
            if (names[i] == gensym(c.name.c_str()))
                id = STYLEMENU_LIBRARY + static_cast<long>(i);
        sysmem_freeptr(names);
        ASSERT_GE(id, 0);
        symbol* picked = nullptr;
        style_handlemenu(patcher, id, &picked);
        ASSERT_NE(picked, nullptr);
        EXPECT_EQ(std::string(picked->name), c.answer);
        t_style* local = style_lookup(patcher, picked);
        ASSERT_NE(local, nullptr);
        EXPECT_TRUE(style_equal(local, style_lookup(nullptr, gensym(c.name.c_str()))));
    }
    // A second different pick of a taken name moves on to the next number. (Tables do not own
    // their styles: the one replaced is freed here.)
    symbol* again = gensym("lib_other");
    t_style* replaced = style_lookup(patcher, gensym("lib_other-1"));
    style_remove(patcher, gensym("lib_other-1"), 0);
    style_free(replaced);
    style_store(patcher, gensym("lib_other-1"), style_from(style_text("lib_other-1", "0, 1, 0, 1")));
    style_merge(patcher, &again);
    EXPECT_STREQ(again->name, "lib_other-2");

    // The patcher's own styles come first in its menu, with the current one ticked.
    long position = -1, section = -1;
    t_jpopupmenu* menu = style_getmenu(patcher, gensym("lib_other-2"), 0, &position, &section);
    const auto shown = rows(menu);
    jpopupmenu_destroy(menu);
    ASSERT_GT(position, 2);
    EXPECT_EQ(shown[static_cast<size_t>(position)], "*lib_other-2");
    EXPECT_EQ(section, 1);
    EXPECT_EQ(shown[2], "#Local Styles:");

    // The library is the process's: its styles of this case go again.
    for (const Case& c : cases) {
        t_style* stored = style_lookup(nullptr, gensym(c.name.c_str()));
        style_remove(nullptr, gensym(c.name.c_str()), 0);
        style_free(stored);
    }
}

}  // namespace
