// The colour popup and its palettes: the palette list and its menu, patcher palettes, the
// popup's size and placement, colours pasted as text, the dynamic-colour menu, and a popup shown
// for a well that records what the popup sends it.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "colour_fixture.h"
#include "colour/colorpopup_internal.h"
#include "kiv/atomarray.h"
#include "kiv/jcolor.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jnewobject.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/methodforms.h"
#include "kiv/systemclip.h"

namespace kiv::test::colour {
namespace {

using kiv::objects::method_as;

// A colour well: the attributes the popup reads and writes, and a log of its messages.
struct twell {
    // The header has to stay the first field, as the code casts freely between twell* and object*.
    object ob;
    double color[4];
    double color1[4];
    double color2[4];
    char filltype;
    symbol* captiontext;
    symbol* colorattrname;
    symbol* stylemapname;
    symbol* dynamiccolor;
    char dynamiccolor_on;
    double pickercolor[4];
};

// Shared by the wells of a case, so entries from two wells stand in the order they were sent.
// SetUp clears it, and cases clear it again before the step they check.
std::vector<std::string>& well_log()
{
    static std::vector<std::string> log;
    return log;
}

void twell_picker(twell*, t_atom_long show, const t_jrgba*)
{
    well_log().push_back("picker " + std::to_string(show));
}
// Three decimals make the entries comparable as text: 0.2 0.4 0.6 with alpha 1 gives "updatecolor
// 0.200 0.400 0.600 1.000". With components from 0 to 1 this takes 35 characters, well within the
// buffer.
void twell_updatecolor(twell*, const t_jrgba* c)
{
    char text[64];
    std::snprintf(text, sizeof text, "updatecolor %.3f %.3f %.3f %.3f", c->red, c->green, c->blue, c->alpha);
    well_log().push_back(text);
}
void twell_colornotify(twell*, symbol* s)
{
    well_log().push_back(std::string("colornotify ") + s->name);
}
// The well is attached to itself in make_well(), so other notices can arrive here too. Just the
// popup's farewell is logged, which keeps the exact comparisons of the log free of them.
void twell_notify(twell*, symbol*, symbol* msg, void*, void*)
{
    if (msg == gensym("popuphiding"))
        well_log().push_back("popuphiding");
}

// The preferences the popup saves into. The popup gets the function test_prefs() and not the
// pointer, so the dictionary must exist for as long as that function is installed.
t_dictionary* s_prefs = nullptr;
t_dictionary* test_prefs()
{
    return s_prefs;
}

// The suite registers the well's class and lends the popup a preferences dictionary. Each case
// then starts from fresh palettes with the first one current, and TearDown frees whatever popups
// and wells are left.
class ColourPopup : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kivclass* c = class_new("twell", nullptr, nullptr, sizeof(twell), nullptr, 0);
        // The offset is chosen by comparing text, not pointers. The last branch catches whatever
        // is left, so a name added to this list without a branch of its own would share the
        // storage of pickercolor.
        for (const char* name : {"color", "color1", "color2", "pickercolor"})
            class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                   name == std::string("color")    ? offsetof(twell, color)
                                                   : name == std::string("color1") ? offsetof(twell, color1)
                                                   : name == std::string("color2") ? offsetof(twell, color2)
                                                                                    : offsetof(twell, pickercolor)));
        class_addattr(c, attr_offset_new("filltype", gensym("char"), 0, nullptr, nullptr, offsetof(twell, filltype)));
        class_addattr(c, attr_offset_new("dynamiccolor_on", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(twell, dynamiccolor_on)));
        class_addattr(c, attr_offset_new("captiontext", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(twell, captiontext)));
        class_addattr(c, attr_offset_new("colorattrname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(twell, colorattrname)));
        class_addattr(c, attr_offset_new("stylemapname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(twell, stylemapname)));
        class_addattr(c, attr_offset_new("dynamiccolor", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(twell, dynamiccolor)));
        class_addmethod(c, as_method(&twell_picker), "picker", atomtype_cant, 0);
        class_addmethod(c, as_method(&twell_updatecolor), "updatecolor", atomtype_cant, 0);
        class_addmethod(c, as_method(&twell_colornotify), "colornotify", atomtype_cant, 0);
        class_addmethod(c, as_method(&twell_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        // The global style, whose colours fill the style palette.
        style_initclass();
        clipboard_initclass();
        s_prefs = dictionary_new();
        colorpopup_setsimpleprefs(&test_prefs);
        colorpopup_initclass();
    }

    // The getter is taken away before the dictionary is freed, so the popup code cannot reach a
    // freed dictionary through it.
    static void TearDownTestSuite()
    {
        colorpopup_freepalettes();
        colorpopup_setsimpleprefs(nullptr);
        object_free(s_prefs);
        s_prefs = nullptr;
    }

    void SetUp() override
    {
        well_log().clear();
        // Rebuilding the palettes drops what an earlier case added, such as an imported palette,
        // so that indexes and counts start out alike.
        colorpopup_initpalettes();
        colorpopup_selectpalette(0);
    }

    void TearDown() override
    {
        // Popups go before wells, because a popup that ends sends its owner a message. The loop
        // relies on each free changing colorpopup_current(); it stops when no popup is open.
        while (object* p = colorpopup_current())
            object_free(p);
        for (object* w : wells)
            object_free(w);
    }

    // The well is registered under a unique name and attached to itself, so notices sent out on
    // its behalf come back to twell_notify(). The fixture owns it: a case that frees a well must
    // also take it out of the list.
    object* make_well(double r = 0.1, double g = 0.2, double b = 0.3, double a = 1)
    {
        auto* w = reinterpret_cast<twell*>(make("twell"));
        const double c[4] = {r, g, b, a};
        std::copy(c, c + 4, w->color);
        w->captiontext = gensym("Colour");
        w->colorattrname = gensym("bgcolor");
        w->stylemapname = gensym("");
        w->dynamiccolor = gensym("");
        object_register(gensym("nobox"), symbol_unique(), w);
        object_attach_byptr(w, w);
        wells.push_back(&w->ob);
        return &w->ob;
    }

    // A popup made and shown for a well at a place well inside the display.
    object* show_popup(object* well, long flags = 3)
    {
        // The three arguments are the owner, the gap of 2 between owner and popup, and the flags
        // that decide which parts the popup has and so how high it is.
        atom args[3];
        atom_setobj(args, well);
        atom_setlong(args + 1, 2);
        atom_setlong(args + 2, flags);
        auto* popup = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("colorpopup"), 3, args));
        show_again(popup);
        return popup;
    }

    // The last four numbers are the owner's rectangle: x 100, y 100, 20 by 20. A popup 204 wide
    // with a gap of 2 is thus placed at x 110 - 102 = 8 and y 100 + 20 + 2 = 122.
    static void show_again(object* popup)
    {
        atom show[6];
        atom_setlong(show, 0);
        atom_setobj(show + 1, nullptr);
        atom_setfloat(show + 2, 100);
        atom_setfloat(show + 3, 100);
        atom_setfloat(show + 4, 20);
        atom_setfloat(show + 5, 20);
        object_method_typed(popup, gensym("show"), 6, show, nullptr);
    }

    std::vector<object*> wells;
};

// The names are copied out and the array is freed here, so callers get plain strings. The list
// follows the palette indexes: entry i names palette i.
std::vector<std::string> palette_names()
{
    long count = 0;
    symbol** names = nullptr;
    colorpopup_getpalettenames(&count, &names);
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.emplace_back(names[i]->name);
    sysmem_freeptr(names);
    return out;
}

// (id, text, ticked, enabled) of each item, headers and separators left out.
struct MenuItem {
    int id;
    std::string text;
    bool ticked;
    bool enabled;
};
// Headers and separators carry the id 0 in this menu class, which is how they are left out. The
// iterator does not descend into submenus.
std::vector<MenuItem> items_of(t_jpopupmenu* menu)
{
    std::vector<MenuItem> out;
    for (juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(menu)); it.next();) {
        const auto& item = it.getItem();
        if (item.itemID != 0)
            out.push_back({item.itemID, item.text.toStdString(), item.isTicked, item.isEnabled});
    }
    return out;
}

TEST_F(ColourPopup, PaletteListOrderAndHostPalettes)
{
    // The order is the user's palettes, the host's and the style palette last. The cases use these
    // indexes directly: 0 to 2, 3 to 5 and 6.
    const std::vector<std::string> expected = {"user palette 1", "user palette 2", "user palette 3", "Arvo Colors 0",
                                               "Arvo Colors 1",  "Arvo Colors 2",  "Style Colors"};
    EXPECT_EQ(palette_names(), expected);

    // Palette 2: host colours 60 to 70, then nineteen transparent black colours.
    t_dictionary* host2 = colorpopup_getpalette(5);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(host2, gensym("colors"), &ac, &av), 0);
    // Thirty colours of four numbers each. Colour i begins at atom 4 * i.
    ASSERT_EQ(ac, 120);
    t_atom_long readonly = 0;
    dictionary_getlong(host2, gensym("readonly"), &readonly);
    EXPECT_EQ(readonly, 1);
    // Row 60 and the last row (70, "arranger_grid_tiles", 10 10 10) of the host table.
    EXPECT_NEAR(atom_getfloat(av + 10 * 4), 10 / 255.0, 1e-9);
    // Host row 70 is colour 70 - 60 = 10 of this palette, so its numbers are atoms 40 to 43 and
    // atom 43 is its alpha.
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 10 * 4 + 3), 1.0);
    // Colours 11 to 29 are the nineteen fillers; all four of their numbers are 0, alpha included.
    for (long i = 11; i < 30; ++i)
        for (long k = 0; k < 4; ++k)
            ASSERT_EQ(atom_getfloat(av + i * 4 + k), 0.0) << "colour " << i;

    // The style palette holds the global style's colours from its first cell.
    object* cells = nullptr;
    ASSERT_EQ(dictionary_getatomarray(colorpopup_getpalette(6), gensym("usercolors"), &cells), 0);
    EXPECT_EQ(atomarray_getsize(reinterpret_cast<t_atomarray*>(cells)), 30);
    // The atom points at a dictionary that the palette's array still holds, so it is read here and
    // not freed.
    atom first;
    atomarray_getindex(reinterpret_cast<t_atomarray*>(cells), 0, &first);
    EXPECT_TRUE(dictionary_hasentry(static_cast<t_dictionary*>(atom_getobj(&first)), gensym("colorinfo")));
}

TEST_F(ColourPopup, PaletteMenuAndStepping)
{
    // Kept as a variable so the checks follow from the number of palettes: items 0 to n - 1 are
    // the palettes, and the commands come after them.
    const long n = colorpopup_palettecount();
    // A user palette can be exported; "Style Colors" (read-only) cannot.
    t_jpopupmenu* menu = colorpopup_palettemenu();
    std::vector<MenuItem> items = items_of(menu);
    // The palettes plus two commands, import and export. A read-only palette lacks the export
    // command, which gives n + 1 further down.
    ASSERT_EQ(static_cast<long>(items.size()), n + 2);
    EXPECT_TRUE(items[0].ticked);
    EXPECT_EQ(items[n].text, "Import...");
    EXPECT_EQ(items[n + 1].text, "Export user palette 1...");
    jpopupmenu_destroy(menu);

    // Menu numbers start at 1 and palette indexes at 0, so choosing n makes palette n - 1 current,
    // the last one.
    colorpopup_palettemenu_choose(nullptr, n);
    EXPECT_STREQ(colorpopup_getpalettename()->name, "Style Colors");
    menu = colorpopup_palettemenu();
    items = items_of(menu);
    EXPECT_EQ(static_cast<long>(items.size()), n + 1);
    EXPECT_TRUE(items[n - 1].ticked);
    jpopupmenu_destroy(menu);

    // Next on the last and previous on the first keep the palette.
    colorpopup_nextpalette(nullptr);
    EXPECT_EQ(colorpopup_getpaletteindex(), n - 1);
    colorpopup_selectpalette(0);
    colorpopup_previouspalette(nullptr);
    EXPECT_EQ(colorpopup_getpaletteindex(), 0);
    colorpopup_nextpalette(nullptr);
    EXPECT_STREQ(colorpopup_getpalettename()->name, "user palette 2");
}

TEST_F(ColourPopup, PatcherFileReadAsPalette)
{
    const auto folder = std::filesystem::path(settings_folder()) / "palettes-test";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* file;
        const char* json;
        const char* label; // null: none
        // The number of boxes that have a background colour, whether or not it can be read.
        long count;
    };
    // In the first file two of the three boxes have a "bgcolor", and the comment box with the
    // varname "label" supplies the label. The colour that cannot be read still takes its place, so
    // the count is 2.
    const Case cases[] = {
        {"warm.kivpat",
         R"({"patcher":{"boxes":[{"box":{"maxclass":"panel","bgcolor":[1,0.5,0,1]}},)"
         R"({"box":{"maxclass":"comment","varname":"label","text":"Warm"}},)"
         R"({"box":{"maxclass":"panel","bgcolor":"nonsense"}}]}})",
         "Warm", 2},
        {"nolabel.kivpat", R"({"patcher":{"boxes":[{"box":{"bgcolor":[0,0,1,1]}}]}})", nullptr, 1},
    };
    for (const Case& c : cases) {
        std::ofstream(folder / c.file) << c.json;
        short path = 0;
        char name[MAX_FILENAME_CHARS];
        // Splits the full path into a folder id and a file name, the form in which the reader
        // takes the file.
        ASSERT_EQ(path_frompathname((folder / c.file).c_str(), &path, name), 0);
        t_dictionary* d = colorpopup_readpatcherpalette(c.file, path);
        ASSERT_NE(d, nullptr) << c.file;
        symbol* label = nullptr;
        if (c.label) {
            ASSERT_EQ(dictionary_getsym(d, gensym("label"), &label), 0);
            EXPECT_STREQ(label->name, c.label);
        } else {
            // Without a label box the entry is missing altogether, not present and empty.
            EXPECT_FALSE(dictionary_hasentry(d, gensym("label")));
        }
        t_atom_long count = 0;
        dictionary_getlong(d, gensym("count"), &count);
        EXPECT_EQ(count, c.count) << c.file;
        symbol* filename = nullptr;
        dictionary_getsym(d, gensym("filename"), &filename);
        EXPECT_STREQ(filename->name, c.file);
        if (c.count == 2) {
            long ac = 0;
            atom* av = nullptr;
            dictionary_getatoms(d, gensym("colors"), &ac, &av);
            // Atoms 0 to 3 are the first colour and 4 to 7 the second, so atom 1 is the first
            // one's green, and atoms 4 and 6 are the second one's red and blue.
            ASSERT_EQ(ac, 8);
            // The second colour could not be read: opaque white.
            EXPECT_EQ(atom_getfloat(av + 1), 0.5);
            EXPECT_EQ(atom_getfloat(av + 4), 1.0);
            EXPECT_EQ(atom_getfloat(av + 6), 1.0);
        }
        // The reader hands over a new dictionary, which this case has to free.
        object_free(d);
    }
    // A file that is not there gives null, not an empty palette.
    EXPECT_EQ(colorpopup_readpatcherpalette("missing.kivpat", settings_path()), nullptr);
}

// The file panel answers with this folder and name; an empty name cancels.
std::filesystem::path s_panel_folder;
std::string s_panel_name;
// Answers 0 with the name and folder filled in, or 1 for a cancelled panel. A folder that cannot
// be converted counts as cancelled too.
short scripted_panel(char* name, short* path, long)
{
    if (s_panel_name.empty())
        return 1;
    char file[MAX_FILENAME_CHARS];
    if (path_frompathname(s_panel_folder.c_str(), path, file) != 0)
        return 1;
    // The name is the scripted one; the local buffer only receives what path_frompathname() splits
    // off the folder's own path. The copy is cut to the size of the caller's buffer.
    std::snprintf(name, MAX_FILENAME_CHARS, "%s", s_panel_name.c_str());
    return 0;
}

TEST_F(ColourPopup, ExportThenImportAPalette)
{
    colorpopup_setfilepanel(&scripted_panel);
    s_panel_folder = std::filesystem::path(settings_folder()) / "export-test";
    std::filesystem::create_directories(s_panel_folder);
    const long n = colorpopup_palettecount();

    s_panel_name.clear();
    EXPECT_EQ(colorpopup_exportpalette(), -1);  // cancelled
    s_panel_name = "warm.colours.kivpalette";
    EXPECT_EQ(colorpopup_exportpalette(), 0);
    t_dictionary* written = nullptr;
    short path = 0;
    char file[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(s_panel_folder.c_str(), &path, file), 0);
    ASSERT_EQ(dictionary_read(s_panel_name.c_str(), path, &written), 0);
    symbol* label = nullptr;
    dictionary_getsym(written, gensym("label"), &label);
    // Just the last extension is dropped: "warm.colours.kivpalette" gives "warm.colours", and the
    // dot inside the name stays.
    EXPECT_STREQ(label->name, "warm.colours");
    object_free(written);
    // The palette itself keeps its name.
    EXPECT_STREQ(colorpopup_getpalettename()->name, "user palette 1");

    // Read back, it is appended and not made current.
    EXPECT_EQ(colorpopup_importpalette(), 0);
    // The imported palette takes index n, behind the style palette, and the current index stays at
    // 0.
    ASSERT_EQ(colorpopup_palettecount(), n + 1);
    EXPECT_EQ(palette_names().back(), "warm.colours");
    EXPECT_EQ(colorpopup_getpaletteindex(), 0);

    // A read-only palette is not exported; a failed write answers its error.
    colorpopup_selectpalette(n - 1);
    // Index n - 1 is still the read-only style palette, as the import went in behind it. The
    // refusal answers -1, the same as a cancelled panel.
    EXPECT_EQ(colorpopup_exportpalette(), -1);
    colorpopup_selectpalette(0);
    // A folder stands where the file would go.
    std::filesystem::create_directories(s_panel_folder / "blocked.kivpalette");
    s_panel_name = "blocked.kivpalette";
    // The path names a directory, so it cannot be opened for writing. The export has to pass that
    // failure on instead of answering 0.
    EXPECT_NE(colorpopup_exportpalette(), 0);
    // The scripted panel would otherwise stay installed for later cases and answer with this
    // folder.
    colorpopup_setfilepanel(nullptr);
}

TEST_F(ColourPopup, AWellFollowingANamedColourOpensOnTheDynamicTab)
{
    jcolor_initclass();
    const t_jrgba teal{0, 0.5, 0.5, 1};
        // Not offered in any menu, so the menu tests below see only their own colours.
    jcolor_new(gensym("pm_teal"), &teal, nullptr, 1, "Teal", "Unused", "");
    object* well = make_well();
    auto* w = reinterpret_cast<twell*>(well);
    // Both fields are needed for the well to follow a colour: the name says which one, and
    // dynamiccolor_on turns the following on.
    w->dynamiccolor = gensym("pm_teal");
    w->dynamiccolor_on = 1;
    object* popup = show_popup(well, 3 + 8 + 16);
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    ASSERT_NE(x->tab, nullptr);
    EXPECT_EQ(x->dynamic, 1);
    // No picker: the well shows the named colour instead.
    for (const auto& line : well_log())
        EXPECT_NE(line.rfind("picker", 0), 0u) << line;
    // The well was made with 0.1 0.2 0.3, so these numbers show that opening the popup gave it the
    // named colour.
    EXPECT_EQ(colour_of(well, "color"), (std::vector<double>{0, 0.5, 0.5, 1}));
    // Tab 1 is the dynamic one and tab 0 the fixed one. The parts of the inactive side are hidden,
    // not removed, so switching back just shows them again.
    EXPECT_EQ(object_attr_getlong(x->tab, gensym("activetab")), 1);
    EXPECT_TRUE(jbox_get_hidden(x->grid));
    EXPECT_FALSE(jbox_get_hidden(x->dynpreview));
    EXPECT_EQ(colour_of(x->dynpreview, "bgcolor"), (std::vector<double>{0, 0.5, 0.5, 1}));
    EXPECT_STREQ(object_attr_getsym(x->dynlabel, gensym("text"))->name, "Teal   \xE2\x96\xBE");

    // The user picks "Fixed" on the tab: the palette returns.
    object_method_long(x->tab, gensym("int"), 0, nullptr);
    // The tab's choice reaches the popup's own state as well as the visibility of its parts; the
    // two must agree, or the popup would show one side and act as the other.
    EXPECT_EQ(x->dynamic, 0);
    EXPECT_FALSE(jbox_get_hidden(x->grid));
    EXPECT_TRUE(jbox_get_hidden(x->dynpreview));
}

TEST(ColourPopupGeometry, SizeAndPlacement)
{
    // The height depends on the flags alone: 3 gives 286, which the placement rows below use, and
    // the two further parts asked for by 8 and 16 add 52 together.
    EXPECT_EQ(colorpopup_height(3), 286);
    EXPECT_EQ(colorpopup_height(3 + 8 + 16), 338);
    EXPECT_EQ(colorpopup_height(2 + 4), 247);
    const t_rect area{0, 0, 1000, 800};
    struct Case {
        t_rect owner;
        double x, y;
    };
    // Traced for a width of 204: the first owner's centre is 100 + 20 = 120, so x is 120 - 102 =
    // 18. The second would run from 888 to 1092 and is moved back to 796. The third would start at
    // -92 and is moved to 0. Under the fourth the popup would end at 700 + 20 + 2 + 286 = 1008,
    // past 800, so it goes above at 414, without the gap.
    const Case cases[] = {
        {{100, 100, 40, 20}, 120 - 102, 100 + 20 + 2},  // under the owner, centred
        {{980, 100, 20, 20}, 1000 - 204, 122},           // ends at the right edge
        {{0, 100, 20, 20}, 0, 122},                      // starts at the left edge
        {{100, 700, 40, 20}, 18, 700 - 286},             // above the owner near the bottom
    };
    for (const Case& c : cases) {
        const t_rect r = colorpopup_placement(c.owner, 2, 286, area);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, 204);
        EXPECT_EQ(r.height, 286);
    }
}

TEST(ColourPopupText, ColoursReadFromText)
{
    struct Case {
        const char* text;
        bool read;
        t_jrgba colour;
    };
    // Three numbers get an alpha of 1. Numbers outside 0 to 1 are clamped, so "2 -1 0.5" gives 1,
    // 0, 0.5, and nan becomes 0. Hex text may have the prefix 0x but not #; the pair 80 is 128,
    // thus 128 / 255.
    const Case cases[] = {
        {"0.2 0.4 0.6", true, {0.2, 0.4, 0.6, 1}},
        {"ff8000", true, {1, 128 / 255.0, 0, 1}},
        {"0xff8000", true, {1, 128 / 255.0, 0, 1}},
        {"#ff8000", false, {}},
        {"2 -1 0.5", true, {1, 0, 0.5, 1}},
        {"0.1 0.2 0.3 0.5", true, {0.1, 0.2, 0.3, 0.5}},
        {"nan 0.5 0.5", true, {0, 0.5, 0.5, 1}},
        {"orange", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Parsed components are clamped to 0 to 1, so -1 cannot come from the parser. If red is
        // still -1, the refused text left the output alone.
        t_jrgba out{-1, -1, -1, -1};
        EXPECT_EQ(colorpopup_parsecolortext(c.text, &out) != 0, c.read) << c.text;
        if (!c.read) {
            EXPECT_EQ(out.red, -1) << c.text;
            continue;
        }
        EXPECT_NEAR(out.red, c.colour.red, 1e-12) << c.text;
        EXPECT_NEAR(out.green, c.colour.green, 1e-12) << c.text;
        EXPECT_NEAR(out.blue, c.colour.blue, 1e-12) << c.text;
        EXPECT_NEAR(out.alpha, c.colour.alpha, 1e-12) << c.text;
    }
}

TEST(ColourPopupDynamicMenu, ItemsNumbersAndLabels)
{
    jcolor_initclass();
    const t_jrgba red{1, 0, 0, 1};
    const t_jrgba glass{0, 0, 1, 0.5};
    // Four essential colours in one category, three in the next, and colours only the full menu
    // lists; none of "Unused" or hidden ones.
    for (const char* l : {"p1", "p2", "p3", "p4"})
        jcolor_new(gensym((std::string("pm_") + l).c_str()), &red, nullptr, 1, l, "Patching", "essential");
    // These have an alpha of 0.5 and their own category, so the menu has to mix opaque and
    // translucent colours and begin a second group.
    for (const char* l : {"t1", "t2", "t3"})
        jcolor_new(gensym((std::string("pm_") + l).c_str()), &glass, nullptr, 1, l, "Toolbar", "essential");
    jcolor_new(gensym("pm_extra"), &red, nullptr, 1, "p5", "Patching", "");
    jcolor_new(gensym("pm_unused"), &red, nullptr, 1, "u1", "Unused", "");
    jcolor_new(gensym("pm_hidden"), &red, nullptr, 1, "h1", "Patching", "hidden");

    // Without a context object no menu is built at all, so callers must be ready for null.
    EXPECT_EQ(dynamiccolor_getmenu(nullptr, nullptr, 0, nullptr, nullptr, 1), nullptr);
    // The menu call only needs some object as its context here, and an empty dictionary serves. It
    // is reused for both menus and freed at the end.
    object* context = reinterpret_cast<object*>(dictionary_new());
    long ticked = 0;
    long found = 0;
    t_jpopupmenu* menu = dynamiccolor_getmenu(context, gensym("pm_t3"), 0, &ticked, &found, 1);
    std::vector<MenuItem> items = items_of(menu);
    std::vector<int> ids;
    for (const auto& i : items)
        ids.push_back(i.id);
    // The first category takes 1 to 4 and the second 6 to 8. The number 5 falls between the two
    // categories and belongs to no colour.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(items[6].text, "t3");
    EXPECT_TRUE(items[6].ticked);
    // The number of the ticked item and the found flag come back through the pointers: "pm_t3" is
    // the third of the second category, so 6 + 2 = 8.
    EXPECT_EQ(ticked, 8);
    EXPECT_EQ(found, 1);
    jpopupmenu_destroy(menu);

    symbol* label = nullptr;
    // The number is turned back into a colour by the same counting, so the last argument must
    // match the one the menu was built with: 5 is the gap in the short menu but p5 in the full
    // one.
    dynamiccolor_handlemenu(nullptr, 8, &label, 1);
    EXPECT_STREQ(label->name, "t3");
    dynamiccolor_handlemenu(nullptr, 5, &label, 1);
    EXPECT_STREQ(label->name, "");

    // With Option held every listed colour: p5 joins the first category; the mask is or-ed in.
    menu = dynamiccolor_getmenu(context, gensym("none"), 0x100, &ticked, &found, 0);
    items = items_of(menu);
    // Five colours in the first category and three in the second. The second now starts at 7,
    // since p5 takes 5 and the gap moves to 6.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[4].text, "p5");
    EXPECT_EQ(items[5].id, 0x100 | 7);
    // No listed colour is called "none", so nothing is ticked: the number comes back as -1 and the
    // found flag as 0. Both still held the results of the first menu.
    EXPECT_EQ(ticked, -1);
    EXPECT_EQ(found, 0);
    for (const auto& i : items)
        EXPECT_NE(i.text, "u1");
    jpopupmenu_destroy(menu);
    // The number goes in without the mask, so a caller has to remove 0x100 from the chosen item
    // first.
    dynamiccolor_handlemenu(nullptr, 5, &label, 0);
    EXPECT_STREQ(label->name, "p5");
    object_free(context);
}

TEST(ColourPopupDynamicMenu, IconSplitsTranslucentColours)
{
    const t_jrgba glass{0, 0, 1, 0.5};
    t_jsurface* icon = dynamiccolor_makecoloricon(&glass);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(icon), 12);
    t_jrgba upper{};
    t_jrgba lower{};
    // Pixel (2, 2) lies in the upper left half, drawn opaque, and (10, 10) in the lower right
    // half, drawn with the colour's own alpha. The tolerance leaves room for pixel rounding: 128 /
    // 255 is 0.502.
    jgraphics_image_surface_get_pixel(icon, 2, 2, &upper);
    jgraphics_image_surface_get_pixel(icon, 10, 10, &lower);
    EXPECT_NEAR(upper.alpha, 1.0, 0.01);
    EXPECT_NEAR(upper.blue, 1.0, 0.01);
    EXPECT_NEAR(lower.alpha, 0.5, 0.01);
    jgraphics_surface_destroy(icon);
}

TEST_F(ColourPopup, ShowPickerPasteAndSecondPopup)
{
    object* well = make_well();
    object* first = show_popup(well);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(colorpopup_current(), first);
    // Showing the popup sends the well a single picker message. The second show below must leave
    // the log as it is, or the popup would have been set up twice.
    EXPECT_EQ(well_log(), (std::vector<std::string>{"picker 0"}));
    // Shown again, it stays the open popup and builds nothing more.
    show_again(first);
    EXPECT_EQ(colorpopup_current(), first);
    EXPECT_EQ(well_log(), (std::vector<std::string>{"picker 0"}));

    // A pasted colour reaches the well.
    well_log().clear();
    const std::string text = "0.2 0.4 0.6";
    systemclip_puttext(text.c_str(), text.size());
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(first);
    kiv::controls::colour::popup_pastecolor(x);
    EXPECT_EQ(colour_of(well, "color"), (std::vector<double>{0.2, 0.4, 0.6, 1}));
    // One message for the whole paste, with the alpha filled in as 1 because the text gave three
    // numbers.
    EXPECT_EQ(well_log(), (std::vector<std::string>{"updatecolor 0.200 0.400 0.600 1.000"}));

    // Text that is no colour changes nothing.
    well_log().clear();
    // The length leaves out the terminating null, as text.size() does above.
    systemclip_puttext("#ff8000", 7);
    kiv::controls::colour::popup_pastecolor(x);
    EXPECT_TRUE(well_log().empty());

    // A second popup frees the first, which announces it.
    well_log().clear();
    object* second = show_popup(make_well());
    EXPECT_EQ(colorpopup_current(), second);
    // The first popup's farewell has to be the very first entry: the old popup is gone before the
    // new one sends its own well anything.
    EXPECT_EQ(well_log().front(), "popuphiding");
}

TEST_F(ColourPopup, StoredColoursGoToTheSimplePreferences)
{
    object* well = make_well();
    object* popup = show_popup(well);
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    ASSERT_NE(x->grid, nullptr);
    // The grid shows user palette 2; store a colour into its fourth cell.
    colorpopup_selectpalette(1);
    // Selecting a palette changes only the current index. This call makes the open popup's grid
    // take that palette over.
    colorpopup_setpalette(popup);
    t_dictionary* cell = dictionary_new();
    // A stored cell is eleven atoms: a colour in 0 to 3, a colour in 4 to 7, a name in 8 and two
    // numbers in 9 and 10. Both colours are the same here.
    atom info[11];
    const t_jrgba c{0.25, 0.5, 0.75, 1};
    jrgba_to_atoms(&c, info);
    jrgba_to_atoms(&c, info + 4);
    atom_setsym(info + 8, gensym("mix with black"));
    atom_setlong(info + 9, 0);
    atom_setfloat(info + 10, 0);
    dictionary_appendatoms(cell, gensym("colorinfo"), 11, info);
    object* cells = nullptr;
    dictionary_getatomarray(colorpopup_getpalette(1), gensym("usercolors"), &cells);
    atom a;
    atomarray_getindex(reinterpret_cast<t_atomarray*>(cells), 3, &a);
    // The cell is copied into the dictionary the palette already holds, so the array's atom stays
    // valid and the temporary one can be freed at once.
    dictionary_clone_to_existing(cell, static_cast<t_dictionary*>(atom_getobj(&a)));
    object_free(cell);
    // The data argument is the cell's index in a pointer's clothing, not an address; 3 is the
    // fourth cell.
    object_notify(x->grid, gensym("colorstored"), reinterpret_cast<void*>(3));
    EXPECT_EQ(x->palettes_changed, 1);

    // Freeing the popup is what writes the changed palettes into the preferences, so the entry is
    // looked up only after this.
    object_free(popup);
    EXPECT_EQ(well_log().back(), "popuphiding");
    object* saved = nullptr;
    ASSERT_EQ(dictionary_getdictionary(s_prefs, gensym("userpalettes"), &saved), 0);
    // Read back as at the next start.
    colorpopup_initpalettes();
    // The palettes were just rebuilt, so the array found before may be gone and must be fetched
    // again.
    cells = nullptr;
    ASSERT_EQ(dictionary_getatomarray(colorpopup_getpalette(1), gensym("usercolors"), &cells), 0);
    atomarray_getindex(reinterpret_cast<t_atomarray*>(cells), 3, &a);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(static_cast<t_dictionary*>(atom_getobj(&a)), gensym("colorinfo"), &ac, &av), 0);
    ASSERT_EQ(ac, 11);
    // Atom 5 is the second number of the second colour, its green, which went in as 0.5.
    EXPECT_EQ(atom_getfloat(av + 5), 0.5);
}

TEST_F(ColourPopup, SliderDragsBracketATransaction)
{
    object* well = make_well(0.1, 0.2, 0.3, 0.5);
    object* popup = show_popup(well);
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    ASSERT_NE(x->slider, nullptr);
    well_log().clear();
    using Mouse = void (*)(object*, object*, t_pt, t_atom_long);
    // The mouse methods take the point by value, so each is looked up and called through its full
    // signature instead of being sent as a message.
    method_as<Mouse>(object_getmethod(x->slider, gensym("mousedown")))(x->slider, nullptr, t_pt{10, 5}, 0);
    method_as<Mouse>(object_getmethod(x->slider, gensym("mousedrag")))(x->slider, nullptr, t_pt{52.5, 5}, 0);
    method_as<Mouse>(object_getmethod(x->slider, gensym("mouseup")))(x->slider, nullptr, t_pt{52.5, 5}, 0);
    // The two brackets are the whole log: the well hears of the transaction's start and end once
    // each, however many steps the drag had.
    EXPECT_EQ(well_log(), (std::vector<std::string>{"colornotify colorwell_begintransaction",
                                                    "colornotify colorwell_endtransaction"}));
    EXPECT_STREQ(object_attr_getsym(x->valuetext, gensym("text"))->name, "50%");

    // A component drag brackets the same way.
    well_log().clear();
    // The grid reports its component drags as notices to the popup, which turns them into the same
    // pair of messages as the slider's.
    object_notify(x->grid, gensym("drag_start"), nullptr);
    object_notify(x->grid, gensym("drag_end"), nullptr);
    EXPECT_EQ(well_log(), (std::vector<std::string>{"colornotify colorwell_begintransaction",
                                                    "colornotify colorwell_endtransaction"}));
}

// The hidden cords join the components as the popup lays them out: each is made (no port is out
// of range) and hidden.
TEST_F(ColourPopup, HiddenCordsJoinTheComponents)
{
    object* popup = show_popup(make_well());
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    using Cord = std::tuple<object*, t_atom_long, object*, t_atom_long>;
    std::vector<Cord> made;
    // Follows the patcher's linked list of cords and notes each as source, outlet, destination and
    // inlet.
    for (object* line = jpatcher_get_firstline(x->patcher); line; line = jpatchline_get_nextline(line)) {
        EXPECT_TRUE(jpatchline_get_hidden(line));
        made.emplace_back(jpatchline_get_box1(line), jpatchline_get_outletnum(line), jpatchline_get_box2(line),
                          jpatchline_get_inletnum(line));
    }
    // The order in which the cords were made does not matter, and the tuples hold addresses that
    // differ from run to run, so both lists are sorted before they are compared.
    std::sort(made.begin(), made.end());
    std::vector<Cord> expected = {{x->grid, 0, x->field, 0},   {x->grid, 0, x->preview, 0}, {x->grid, 0, x->strip, 0},
                                  {x->grid, 1, x->slider, 0},  {x->field, 0, x->preview, 0}, {x->preview, 0, x->strip, 0},
                                  {x->strip, 1, x->grid, 0},   {x->slider, 0, x->grid, 0}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
}

// The popup's patcher is placed under the owner (offset 2), 204 wide, with the palette's title,
// background and no editing, as its attribute text gives.
TEST_F(ColourPopup, PatcherTakesItsPlacementAndLook)
{
    // The owner's rectangle comes from show_again(), whose centre is at x 110; the height is that
    // of the flags 3, the default of show_popup().
    object* popup = show_popup(make_well());
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    ASSERT_NE(x->patcher, nullptr);
    t_rect r{};
    ASSERT_EQ(jpatcher_get_defrect(x->patcher, &r), 0);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
              (std::vector<double>{110 - 102, 122, 204, static_cast<double>(colorpopup_height(3))}));
    EXPECT_STREQ(object_attr_getsym(x->patcher, gensym("title"))->name, "Palette");
    EXPECT_EQ(object_attr_getlong(x->patcher, gensym("noedit")), 1);
    // The starting value gives the comparison defined numbers even if the lookup leaves bg as it
    // is.
    t_jrgba bg{0.9, 0.9, 0.9, 1};
    t_jrgba off{};
    jcolor_getcolor(gensym("formatpalette_background"), &bg, &off);
    const std::vector<double> expected{bg.red, bg.green, bg.blue, bg.alpha};
    const std::vector<double> got = colour_of(x->patcher, "bgcolor");
    ASSERT_EQ(got.size(), 4u);
    // The tolerance allows for digits lost where the colour passes through the patcher's attribute
    // text.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5) << i;
}

// A view that keeps the component a box hands it.
struct tgridview {
    object ob;
    // A borrowed pointer: the view neither owns nor deletes the component, and it must not be used
    // after "freepatcherview" below.
    juce::Component* contained;
};

// The palette grid shows its palette's colours as swatches in a view; a click on a swatch gives
// the well that colour, a click on an empty cell nothing.
TEST_F(ColourPopup, AClickOnASwatchGivesTheWellItsColour)
{
    // The class stays registered for the process, so a repeated run of the case finds it and skips
    // the setup.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("tgridview"));
    if (!c) {
        c = class_new("tgridview", nullptr, nullptr, sizeof(tgridview), nullptr, 0);
        class_addmethod(c, as_method(+[](tgridview* v, object*, juce::Component* comp) { v->contained = comp; }),
                        "setcontainedcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* view = static_cast<tgridview*>(object_alloc(c));
    object* well = make_well();
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(show_popup(well));
    // The grid answers a new view by handing it a component, which reaches contained through the
    // method above. This stands in pair with "freepatcherview" at the end.
    object_method(x->grid, gensym("newpatcherview"), view);
    ASSERT_NE(view->contained, nullptr);
    juce::Component& grid = *view->contained;
    grid.setBounds(0, 0, 200, 60);  // ten columns of 20, three rows of 20

    // Two plain colours, the rest of the cells empty.
    t_dictionary* palette = dictionary_new();
    atom colours[8];
    const double values[8] = {1, 0, 0, 1, 0.2, 0.4, 0.6, 1};
    atom_setdouble_array(8, colours, 8, const_cast<double*>(values));
    dictionary_appendatoms(palette, gensym("colors"), 8, colours);
    dictionary_appendlong(palette, gensym("count"), 2);
    object_method(x->grid, gensym("palette"), palette);

    // The image starts out cleared, so a pixel the grid leaves unpainted keeps an alpha of 0,
    // which is how the empty cell is recognised.
    juce::Image image(juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g(image);
        grid.paintEntireComponent(g, false);
    }
    // Cells are 20 wide, so x 10, 30 and 50 are the centres of columns 0, 1 and 2. The palette has
    // two colours, which leaves column 2 empty.
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colour(255, 0, 0));
    EXPECT_EQ(image.getPixelAt(30, 10), juce::Colour::fromFloatRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 0);

    // Only the release is delivered, with the same point for press and release, so the grid takes
    // it as a click and not as a drag.
    auto click = [&grid](float px, float py) {
        const juce::Point<float> at(px, py);
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0, 0, 0, 0, 0, &grid,
                                 &grid, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        grid.mouseUp(e);
    };
    well_log().clear();
    click(50, 10);
    EXPECT_TRUE(well_log().empty());
    click(30, 10);
    const std::vector<double> chosen = colour_of(well, "color");
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_NEAR(chosen[0], 0.2, 1e-6);
    EXPECT_NEAR(chosen[1], 0.4, 1e-6);
    EXPECT_NEAR(chosen[2], 0.6, 1e-6);
    // The message is searched for and not compared as the whole log, because the click may bring
    // the well other messages as well.
    EXPECT_NE(std::find(well_log().begin(), well_log().end(), "updatecolor 0.200 0.400 0.600 1.000"),
              well_log().end());

    // The grid lets go of the view while the view is still alive; freed the other way round, it
    // would be handed a dangling pointer.
    object_method(x->grid, gensym("freepatcherview"), view);
    object_free(palette);
    object_free(view);
}

// The popup's stand-ins for common box names serve the popup only: a user's patcher holding
// such boxes loads them as placeholders that keep every entry for saving.
TEST_F(ColourPopup, UserPatcherBoxesWithPopupNamesKeepTheirEntries)
{
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    for (const char* name : {"comment", "panel", "tab", "slider"}) {
        SCOPED_TRACE(name);
        // Each box has one entry of its own, "mood", which the popup's parts of that name know
        // nothing about, to see that such entries survive loading.
        const std::string json = std::string(R"({"kivclass": ")") + name +
                                 R"(", "patching_rect": [10, 10, 80, 20], "text": "Warm", "mood": 7})";
        t_dictionary* d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr);
        auto* box = static_cast<t_jbox*>(newobject_fromdictionary(patcher, d));
        object_free(d);
        ASSERT_NE(box, nullptr);
        // The flag marks the box as a placeholder. Its "mood" can still be read as 7, so nothing
        // of the file is lost when the patcher is saved again.
        EXPECT_EQ(box->b_bogus, 1);
        EXPECT_EQ(object_attr_getlong(box, gensym("mood")), 7);
    }
    object_free(patcher);

    // The popup still makes its own labels, slider, tab and preview.
    object* popup = show_popup(make_well(), 3 + 8 + 16);
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    for (object* box : {x->varlabel, x->valuetext, x->slider, x->tab, x->dynpreview})
        EXPECT_NE(box, nullptr);
}

// Palette files and saved preferences holding arrays or other values where dictionaries
// belong: those entries are passed over, the rest is used.
TEST_F(ColourPopup, DamagedPalettesAreReadSafely)
{
    const auto folder = std::filesystem::path(settings_folder()) / "damaged-test";
    std::filesystem::create_directories(folder);
    short path = 0;
    char file[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder.c_str(), &path, file), 0);

    // A patcher palette whose box list holds arrays and text beside one real box.
    std::ofstream(folder / "mixed.kivpat") << R"({"patcher":{"boxes":[[1,2],"x",{"box":{"bgcolor":[0,0,1,1]}}]}})";
    t_dictionary* d = colorpopup_readpatcherpalette("mixed.kivpat", path);
    ASSERT_NE(d, nullptr);
    t_atom_long count = 0;
    dictionary_getlong(d, gensym("count"), &count);
    // The array [1,2] and the text "x" are passed over, and the one real box is counted.
    EXPECT_EQ(count, 1);
    object_free(d);

    // An imported palette whose cells are arrays: storing and reading a cell do nothing.
    colorpopup_setfilepanel(&scripted_panel);
    s_panel_folder = folder;
    s_panel_name = "cells.kivpalette";
    std::ofstream(folder / s_panel_name) << R"({"label":"cells","usercolors":[[1,2,3],[4],"x"]})";
    // Taken before the import, so n is the index at which the imported palette will stand.
    const long n = colorpopup_palettecount();
    ASSERT_EQ(colorpopup_importpalette(), 0);
    colorpopup_setfilepanel(nullptr);
    object* popup = show_popup(make_well());
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    ASSERT_NE(x->grid, nullptr);
    colorpopup_selectpalette(n);
    colorpopup_setpalette(popup);
    for (long cell : {0, 1, 2}) {
        // Starts at -1, so the 0 expected below must have been written by the method and cannot be
        // left over from here.
        t_atom_long ac = -1;
        atom* av = nullptr;
        object_method(x->grid, gensym("getcolorinfo"), reinterpret_cast<void*>(static_cast<t_atom_long>(cell)), &ac,
                      &av);
        EXPECT_EQ(ac, 0) << cell;
        colorpopup_storecolorinuserpalette(popup, cell);
    }
    // The refused stores did not mark the palettes as changed, so the damaged cells count as
    // nothing to save.
    EXPECT_EQ(x->palettes_changed, 0);

    // Saved user palettes with an array among them: the others are offered.
    t_dictionary* saved = dictionary_fromjson(R"({"palettes":[[1],{"label":"kept","usercolors":[]}]})");
    ASSERT_NE(saved, nullptr);
    // The preferences take the dictionary over, so it is not freed here; deleting the entry below
    // gets rid of it, before the next case's SetUp reads the preferences again.
    dictionary_appenddictionary(s_prefs, gensym("userpalettes"), reinterpret_cast<object*>(saved));
    colorpopup_initpalettes();
    dictionary_deleteentry(s_prefs, gensym("userpalettes"));
    EXPECT_EQ(palette_names().front(), "kept");
    // The saved list replaces the three default user palettes instead of adding to them, so the
    // host's first palette follows at index 1.
    EXPECT_EQ(palette_names()[1], "Arvo Colors 0");
}

// A menu runs the event loop; the popup freed meanwhile is not touched when the menu ends.
TEST_F(ColourPopup, PopupFreedWhileItsMenuIsOpen)
{
    using kiv::controls::colour::t_colorpopup;
    // Goes through the popup's four click areas by pointer to member, since each opens a menu of
    // its own and has to notice by itself that the popup is gone.
    for (object* t_colorpopup::*area : {&t_colorpopup::click_hex, &t_colorpopup::click_var, &t_colorpopup::click_palette,
                                        &t_colorpopup::click_mode}) {
        object* popup = show_popup(make_well(), 3 + 8);
        auto* x = reinterpret_cast<t_colorpopup*>(popup);
        ASSERT_NE(x->*area, nullptr);
        // Queued now, but run only when the menu's event loop turns, so the popup is freed while
        // the call below is still on the stack. Dismissing the menus then lets that call return.
        juce::MessageManager::callAsync([popup] {
            object_free(popup);
            juce::PopupMenu::dismissAllActiveMenus();
        });
        kiv::controls::colour::popup_clickscreen_mousedown_method(x, x->*area, nullptr, t_pt{1, 1}, 0);
        // The pointer x is dangling from here on, so the check asks for the current popup and does
        // not look into the old one.
        EXPECT_EQ(colorpopup_current(), nullptr);
    }
}

// An owner freed while its popup is open is forgotten: the popup's end does not reach it.
TEST_F(ColourPopup, OwnerFreedBeforeItsPopup)
{
    object* well = make_well();
    object* popup = show_popup(well);
    // The case frees this well itself, so it leaves the fixture's list first; TearDown would
    // otherwise free it again.
    wells.pop_back();
    object_free(well);
    auto* x = reinterpret_cast<kiv::controls::colour::t_colorpopup*>(popup);
    // The popup has dropped its pointer to the freed well, which is what lets the free below run
    // without sending it a farewell.
    EXPECT_EQ(x->owner, nullptr);
    object_free(popup);
    EXPECT_EQ(colorpopup_current(), nullptr);
}

}  // namespace
}  // namespace kiv::test::colour
