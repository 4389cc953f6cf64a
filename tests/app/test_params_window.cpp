// The Parameters window of a patcher opened by the program: the hub's "show_window" opens it
// titled by the patcher, with the table of the hub's parameters; its cells, menus, edits and
// commands; its rectangle and column layout kept in parameter_window.json; a column header
// clicked with the real pointer sorts the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "header_hints_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jtheme.h"
#include "kiv/jdataview.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/params.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/dataview_table_component.h"
#include "input_support.h"
#include "bankswindow/banks_window_internal.h"
#include "docs/clue_table.h"
#include "kiv/jcolor.h"
#include "paramswindow/params_window_internal.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace params_window_tests {

namespace {

namespace tt = kiv::toolkit::test;
namespace pw = kiv::editor::paramswindow;
using kiv::test::program_box;

// Tests compare symbols by pointer, as in `object_attr_getsym(...) == sym("Freq")`. This works
// because gensym gives the same pointer for the same text, so no string comparison is needed.
symbol* sym(const char* s)
{
    return gensym(s);
}

// An array box in parameter mode with the settings given as JSON members.
std::string parameter_box(const std::string& id, int y, const std::string& settings)
{
    // The extra text begins with a comma because it continues the members of the box that
    // program_box writes. The settings go in as raw JSON, so the caller supplies the quotes and
    // the commas between members.
    return program_box(id, "newobj", "array", y,
                       R"(, "saved_object_attributes": {"parameter_enable": 1}, )"
                       R"("saved_attribute_attributes": {"valueof": {)" + settings + "}}");
}

// "Freq" (Float, 20 to 20000 Hz), "Level" (Int, short name "Freq lvl") and "freq tilt".
std::string parameters_file()
{
    // The names are picked for the search test. "Freq" with a capital stands in the first box's
    // long name and in the second box's short name, while the third has it only in lower case.
    // Changing a name, a type or a range here changes what the cell, menu and search tests expect.
    const std::string boxes =
        parameter_box("obj-1", 20, R"("parameter_longname": "Freq", "parameter_shortname": "Frq", )"
                                   R"("parameter_type": 0, "parameter_mmin": 20.0, "parameter_mmax": 20000.0, )"
                                   R"("parameter_unitstyle": 3, "parameter_order": 1)") +
        ", " +
        parameter_box("obj-2", 60, R"("parameter_longname": "Level", "parameter_shortname": "Freq lvl", )"
                                   R"("parameter_type": 1, "parameter_mmin": 0.0, "parameter_mmax": 127.0, )"
                                   R"("parameter_order": 2)") +
        ", " +
        parameter_box("obj-3", 100, R"("parameter_longname": "freq tilt", "parameter_type": 0, )"
                                    R"("parameter_order": 3)");
    // The patcher has no cords: the tests reach the parameters through the hub, so nothing in the
    // patch has to run. The 500 by 360 rectangle belongs to this patcher, not to the Parameters
    // window.
    return R"({"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 500.0, 360.0], "boxes": [)" + boxes +
           R"(], "lines": []}})";
}

std::string prefs_file()
{
    // preferences_path gives a folder number, which path_toabsolutesystempath joins with the file
    // name into a full path. If either call fails the result is empty, and std::remove on it
    // simply fails, its result being ignored.
    short path = 0;
    char full[MAX_PATH_CHARS] = "";
    if (preferences_path(nullptr, 1, &path) != 0 || path_toabsolutesystempath(path, "parameter_window.json", full) != 0)
        return "";
    return full;
}

// Each test gets running layers, a freshly written patcher shown in a view, and that patcher's
// hub. The window isn't opened by SetUp: a test calls open() itself, so it can first change the
// patcher or load hint texts. What the helpers return depends on the window open at that moment.
class ParamsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The editing program, as "kiv --edit" runs it: edits are undoable there.
        kiv::app::CommandLine cl;
        cl.edit = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // The program's interface colours: this test program has no interfaces folder beside it.
        short interfaces = 0;
        char colours[MAX_FILENAME_CHARS] = "";
        const std::string file_of_colours = std::string(KIV_EXAMPLES_DIR) + "/../resources/interfaces/kivcolors.json";
        ASSERT_EQ(path_frompathname(file_of_colours.c_str(), &interfaces, colours), 0);
        jcolor_interface_fromfile(colours, interfaces);
        // A layout left by an earlier test would change the column order, the widths and the sort.
        // Removing the file before a window opens gives each test the default layout.
        std::remove(prefs_file().c_str());
        const std::string file = folder.path() + "/params.kivpat";
        std::ofstream(file) << parameters_file();
        // open_in_view fills in `patcher` and `view`. A fatal assertion inside it leaves only that
        // function, so the check after the call is what stops SetUp from going on with null
        // pointers.
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        hub = parameter_get_hub_for_patcher(pobj(), 0);
        ASSERT_NE(hub, nullptr);
        // Parameters may reach the hub only after messages have run, so this waits until the hub
        // reports them. Without the wait a test could open the window on an empty table.
        ASSERT_TRUE(tt::run_until([&] { return object_method(hub, sym("hasparameters")) != nullptr; }));
    }
    // This also runs when an assertion in SetUp failed, so each member may still be null and is
    // tested before use.
    void TearDown() override
    {
        // Only the test that clicks a header opens a display. If it stops between press and
        // release, the button would stay down for the tests that follow.
        if (display)
            kiv::test::release_input(display.get());
        // The window goes before the patcher. Freeing the patcher closes the windows of its hub,
        // which would leave `window` pointing at a closed window that closeWindow() would then
        // free a second time.
        closeWindow();
        if (patcher)
            object_free(patcher);
        // Freeing the patcher can leave messages waiting. They are run while the layers are still
        // up, and only then are the layers stopped.
        kiv::test::run_pending_messages();
        kiv::app::stop_layers();
    }
    object* pobj() { return reinterpret_cast<object*>(patcher); }
    // The hub creates the window or returns the one already open, so a second call while it is
    // open leaves `window` unchanged. After closeWindow() the call gives a new window, and
    // pointers taken from the old one, such as its table or columns, must not be used.
    pw::t_param_hub_window* open()
    {
        window = static_cast<pw::t_param_hub_window*>(object_method(hub, sym("show_window")));
        return window;
    }
    // A window is closed by freeing its patcher, not the t_param_hub_window itself. The pointer is
    // cleared at once, so a second call frees nothing and only runs the waiting messages.
    void closeWindow()
    {
        if (window && window->patcher)
            object_free(window->patcher);
        window = nullptr;
        kiv::test::run_pending_messages();
    }
    // The table is looked up through `window` on each call instead of being stored, so tests that
    // close and reopen the window read the new table. It is null while no window is open.
    t_jdataview* dv() { return window && window->table ? window->table->dv : nullptr; }
    // The rows of the first section, in table order. A row's id is the parameter object itself,
    // which is why the tests can read and set attributes on what this returns. The list is a
    // snapshot: after a search it has to be asked for again.
    std::vector<object*> rows()
    {
        std::vector<object*> out;
        t_jdataview_section* s = jdataview_getnthsection(dv(), 0);
        for (t_atom_long i = 0, n = jdataview_section_getnumrows(dv(), s); i < n; ++i)
            out.push_back(static_cast<object*>(jdataview_id2row(dv(), s, i)));
        return out;
    }
    // The match is on the present long name. Once "Freq" has been renamed to "Cutoff", row("Freq")
    // gives null, so tests that rename a parameter keep the pointer they fetched before.
    object* row(const char* longname)
    {
        for (object* p : rows())
            if (object_attr_getsym(p, sym("parameter_longname")) == sym(longname))
                return p;
        return nullptr;
    }
    std::string text(const char* column, object* p)
    {
        // The buffer starts as an empty string, so a cell for which nothing is written reads as
        // "".
        char buf[512] = "";
        jdataview_getcelltext(dv(), sym(column), p, buf, sizeof buf);
        return buf;
    }
    std::vector<std::string> visibleColumns()
    {
        // Columns are visited by table index, which need not be their order on screen. Pairing
        // each name with its visible index lets a plain sort restore the screen order: (1,
        // "parameter_order") and (0, "tool") come out as tool, parameter_order. Hidden columns are
        // skipped before their position is asked for.
        std::vector<std::pair<t_atom_long, std::string>> shown;
        for (t_atom_long i = 0, n = jdataview_getnumcolumns(dv()); i < n; ++i) {
            t_jcolumn* c = jdataview_getnthcolumn(dv(), i);
            if (jcolumn_getvisible(c))
                shown.emplace_back(jdataview_column2visibleindex(dv(), c), jcolumn_getname(c)->name);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> out;
        for (auto& s : shown)
            out.push_back(s.second);
        return out;
    }

    kiv::test::TempFolder folder;
    // Owned by the fixture and freed in TearDown. A test that frees the patcher itself must set
    // this to null, or it is freed twice.
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    object* hub = nullptr;
    // Valid only while the window is open. Closing the window, or freeing the patcher whose hub it
    // shows, ends it, and the pointer must then be cleared.
    pw::t_param_hub_window* window = nullptr;
    // Empty until a test opens it. It is a member rather than a local so that TearDown can still
    // release the input after a failed assertion.
    tt::TestDisplay display;
};


// The first visible DataViewComponent under the component.
kiv::toolkit::DataViewComponent* find_table(juce::Component& c)
{
    // The search is depth first and tests a component before its children, so an outer table is
    // found before one nested in it. Null means there is no table yet, and the caller retries
    // until one appears.
    if (auto* t = dynamic_cast<kiv::toolkit::DataViewComponent*>(&c))
        return t;
    for (juce::Component* child : c.getChildren())
        if (auto* t = find_table(*child))
            return t;
    return nullptr;
}

// The window opens titled by the patcher with a row per parameter and the columns of the table
// as the table lists them; asking again raises the same window.
TEST_F(ParamsWindow, OpensTitledWithARowPerParameter)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_NE(dv(), nullptr);
    symbol* title = object_attr_getsym(window->patcher, sym("title"));
    // The patcher's part of the title is its file name without the extension: params.kivpat gives
    // "params".
    EXPECT_STREQ(title ? title->name : "", "Parameter Objects in params");
    EXPECT_EQ(rows().size(), 3u);
    // 23 counts hidden columns too. The list below has 11 names, so 12 columns start out hidden.
    EXPECT_EQ(jdataview_getnumcolumns(dv()), 23);
    const std::vector<std::string> shown = {"tool", "parameter_order", "parameter_longname", "parameter_shortname",
                                            "parameter_type", "parameter_range", "parameter_invisible",
                                            "parameter_unitstyle", "parameter_initial_enable", "parameter_initial",
                                            "parameter_kivval"};
    EXPECT_EQ(visibleColumns(), shown);
    // Shown and hidden columns are mixed on purpose: "parameter_linknames", "parameter_modmode",
    // "parameter_defer" and "parameter_arvoval" aren't in the visible list, yet they have a label
    // and a width. The widths are the defaults, which hold because SetUp removed the stored
    // layout.
    const struct {
        const char* column;
        const char* label;
        t_atom_long width;
    } columns[] = {{"parameter_order", "#", 30},         {"parameter_linknames", "L", 20},
                   {"parameter_longname", "Name", 100},   {"parameter_modmode", "Mod Mode", 80},
                   {"parameter_unitstyle", "Unit Style", 70}, {"parameter_defer", "D", 20},
                   {"parameter_arvoval", "Lin Value", 70}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.column);
        t_jcolumn* col = jdataview_getnamedcolumn(dv(), sym(c.column));
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(jcolumn_getlabel(col), sym(c.label));
        EXPECT_EQ(jcolumn_getwidth(col), c.width);
    }
    // The message is sent directly instead of through open(), which would overwrite `window` and
    // leave nothing to compare with.
    auto* again = static_cast<pw::t_param_hub_window*>(object_method(hub, sym("show_window")));
    EXPECT_EQ(again, window);
}

// The window shows header captions: with the program's hint texts, every column's hint is a
// text of its own, looked up under the window's hint class, never the column's key or label.
TEST_F(ParamsWindow, EveryHeaderCaptionIsAHintTextNotTheColumnsKey)
{
    // The hint texts are set up before the window opens and stay until the test ends, so they are
    // there when the header's hints are looked up.
    const kiv::test::ProgramClues clues;
    ASSERT_NE(open(), nullptr);
    kiv::test::expect_header_hints(dv(), "paramswindow");
}

// Coded attributes show their labels, as text and as the cell's value; other cells show the
// attribute's text, short or in full by "floatprecision", which the hub keeps.
TEST_F(ParamsWindow, CellsShowLabelsAndNumbersByPrecision)
{
    ASSERT_NE(open(), nullptr);
    object* freq = row("Freq");
    object* level = row("Level");
    ASSERT_TRUE(freq && level);
    // The expected texts follow from the saved settings: type 0 reads "Float" and 1 reads "Int",
    // and unit style 3 reads "Frequency (Hz)". "Level" saves no unit style and shows "Native
    // (Type)". Its range is saved as 0.0 and 127.0 but shows as "0 127" because the parameter is
    // an Int, while the Float range keeps its decimal points.
    const struct {
        object* p;
        const char* column;
        const char* shown;
    } cells[] = {{freq, "parameter_type", "Float"},
                 {level, "parameter_type", "Int"},
                 {freq, "parameter_unitstyle", "Frequency (Hz)"},
                 {level, "parameter_unitstyle", "Native (Type)"},
                 {level, "parameter_invisible", "Automated and Stored"},
                 {level, "parameter_modmode", "None"},
                 {freq, "parameter_range", "20. 20000."},
                 {level, "parameter_range", "0 127"},
                 {level, "parameter_order", "2"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(text(c.column, c.p), c.shown);
        // Only coded columns promise a label as the cell's value, so the others are checked by
        // text alone. `count` starts at 1 to match the single atom given, and must still be 1
        // afterwards.
        if (pw::is_coded(sym(c.column))) {
            t_atom_long count = 1;
            atom a{};
            jdataview_getcellvalue(dv(), sym(c.column), c.p, &count, &a);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(atom_getsym(&a), sym(c.shown));
        }
    }
    // The value has more digits than the short form shows; otherwise both texts would have the
    // same length and the comparison below could not tell them apart.
    object_attr_setfloat(freq, sym("parameter_exponent"), 0.123456789);
    const std::string brief = text("parameter_exponent", freq);
    // The command is a toggle: the first call sets the hub's "floatprecision" to 1, the second
    // sets it back to 0. The text is read after each call, which shows that the cells follow the
    // hub's present value.
    object_handlecommand(window, sym("floatprecision"), nullptr, nullptr, nullptr);
    const std::string full = text("parameter_exponent", freq);
    EXPECT_EQ(object_attr_getlong(hub, sym("floatprecision")), 1);
    EXPECT_LT(brief.size(), full.size()) << brief << " / " << full;
    // rfind with position 0 can match only at the start, so this is a prefix test. How many digits
    // the full form prints is left open.
    EXPECT_EQ(full.rfind("0.1234", 0), 0u) << full;
    object_handlecommand(window, sym("floatprecision"), nullptr, nullptr, nullptr);
    EXPECT_EQ(text("parameter_exponent", freq), brief);
    EXPECT_EQ(object_attr_getlong(hub, sym("floatprecision")), 0);
}

// The menus of coded cells enable what the parameter's type and settings allow.
TEST_F(ParamsWindow, MenusFollowTheParameter)
{
    ASSERT_NE(open(), nullptr);
    object* freq = row("Freq");
    object* level = row("Level");
    ASSERT_TRUE(freq && level);
    // Puts a menu into one string, the number of items before the colon and the enabled ones after
    // it. `items` and `enabled` run in parallel by index. "5:None,Absolute" is a menu of five
    // items with two enabled, and "0:" means the cell has no menu.
    const auto enabled = [&](object* p, const char* column) {
        const pw::CellMenu menu = pw::windata_cellmenu(sym(column), p);
        std::string out;
        for (size_t i = 0; i < menu.items.size(); ++i)
            if (menu.enabled[i])
                out += std::string(out.empty() ? "" : ",") + menu.items[i]->name;
        return std::to_string(menu.items.size()) + ":" + out;
    };
    // "parameter_type_enable" picks the types that can be chosen: 0 gives no menu at all, 1 the
    // three number types, 2 adds Blob, and 3 leaves only Blob. The menu still lists five items in
    // the last three cases, because a choice that isn't allowed is disabled rather than removed.
    const struct {
        t_atom_long type_enable;
        const char* menu;
    } types[] = {{0, "0:"}, {1, "5:Float,Int,Enum"}, {2, "5:Float,Int,Enum,Blob"}, {3, "5:Blob"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type_enable);
        object_attr_setlong(freq, sym("parameter_type_enable"), t.type_enable);
        EXPECT_EQ(enabled(freq, "parameter_type"), t.menu);
    }
    // The same five modes are offered for both parameters, but the Int allows only None and
    // Absolute while the Float allows the whole list.
    EXPECT_EQ(enabled(level, "parameter_modmode"), "5:None,Absolute");
    EXPECT_EQ(enabled(freq, "parameter_modmode"), "5:None,Unipolar,Bipolar,Additive,Absolute");
    EXPECT_EQ(enabled(freq, "parameter_invisible"), "3:Automated and Stored,Stored Only,Hidden");
    // Only the first three characters, the item count, are compared; which unit styles are enabled
    // isn't fixed by this test.
    EXPECT_EQ(enabled(freq, "parameter_unitstyle").substr(0, 3), "11:");
    EXPECT_EQ(enabled(freq, "tool"), "4:Reveal in Patcher,Update Initial Value");
    EXPECT_EQ(enabled(freq, "parameter_longname"), "0:");

    // Blob and File rows: no "Automated and Stored", and only their own columns show text.
    const struct {
        t_atom_long type;
        const char* typeText;
        const char* shortname;
    } stored[] = {{3, "Blob", "Frq"}, {4, "File", ""}};
    for (const auto& t : stored) {
        SCOPED_TRACE(t.typeText);
        // The same parameter changes type in place, and the assertion after it makes sure the new
        // type was taken before the cells are judged by it. "Automated and Stored" stays in the
        // menu as a disabled item, so the count remains 3.
        object_attr_setlong(freq, sym("parameter_type"), t.type);
        ASSERT_EQ(object_attr_getlong(freq, sym("parameter_type")), t.type);
        EXPECT_EQ(enabled(freq, "parameter_invisible"), "3:Stored Only,Hidden");
        EXPECT_EQ(text("parameter_type", freq), t.typeText);
        EXPECT_EQ(text("parameter_longname", freq), "Freq");
        EXPECT_EQ(text("parameter_shortname", freq), t.shortname);
        EXPECT_EQ(text("parameter_range", freq), "");
        EXPECT_EQ(text("parameter_unitstyle", freq), "");
    }
}

// Edits go to the patcher controller by long name as one undoable step each; labels that fit no
// code store 0, or 10 for the unit style.
TEST_F(ParamsWindow, EditsAreUndoableAndLabelsBecomeCodes)
{
    ASSERT_NE(open(), nullptr);
    object* freq = row("Freq");
    ASSERT_NE(freq, nullptr);
    atom a;
    atom_setsym(&a, sym("Cutoff"));
    // The edit goes through the table, not straight to the attribute: the table hands it to the
    // patcher controller, which records the undo step used below. `freq` stays the same object
    // through the rename and the undo.
    jdataview_setcellvalue(dv(), sym("parameter_longname"), freq, 1, &a);
    EXPECT_EQ(object_attr_getsym(freq, sym("parameter_longname")), sym("Cutoff"));
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(pobj()));
    ASSERT_NE(controller, nullptr);
    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_EQ(object_attr_getsym(freq, sym("parameter_longname")), sym("Freq"));

    // Each row gives a label and the code it must turn into: "Pan" becomes 6 and "Bipolar" 2. The
    // unknown labels test the two fallbacks, 10 for the unit style and 0 for the other two
    // columns.
    const struct {
        const char* column;
        const char* label;
        t_atom_long stored;
    } codes[] = {{"parameter_unitstyle", "Pan", 6},          {"parameter_unitstyle", "no such style", 10},
                 {"parameter_invisible", "Stored Only", 1}, {"parameter_invisible", "no such", 0},
                 {"parameter_modmode", "Bipolar", 2},       {"parameter_modmode", "no such", 0}};
    for (const auto& c : codes) {
        SCOPED_TRACE(std::string(c.column) + " " + c.label);
        atom_setsym(&a, sym(c.label));
        EXPECT_EQ(pw::windata_edit_atoms(sym(c.column), 1, &a).size(), 1u);
        // The vector returned is a temporary, so the pointer from data() holds only to the end of
        // this expression. The atom has to be read here and not kept.
        EXPECT_EQ(atom_getlong(pw::windata_edit_atoms(sym(c.column), 1, &a).data()), c.stored);
    }
    // An edit without atoms falls back in the same way as an unknown label: 10 for the unit style
    // and 0 for the type.
    EXPECT_EQ(atom_getlong(pw::windata_edit_atoms(sym("parameter_unitstyle"), 0, nullptr).data()), 10);
    EXPECT_EQ(atom_getlong(pw::windata_edit_atoms(sym("parameter_type"), 0, nullptr).data()), 0);
    // The full round trip through the table: the label goes in, the attribute holds code 6, and
    // the cell turns the code back into "Pan".
    atom_setsym(&a, sym("Pan"));
    jdataview_setcellvalue(dv(), sym("parameter_unitstyle"), freq, 1, &a);
    EXPECT_EQ(object_attr_getlong(freq, sym("parameter_unitstyle")), 6);
    EXPECT_EQ(text("parameter_unitstyle", freq), "Pan");

    // "Update Initial Value" without an initial value turns the initial value on.
    ASSERT_EQ(object_attr_getlong(freq, sym("parameter_initial_enable")), 0);
    // The tool cell is edited with a number instead of a label. The assertion before it matters,
    // because with the initial value already on, the last check would pass even if this edit did
    // nothing.
    atom_setlong(&a, 3);
    jdataview_setcellvalue(dv(), sym("tool"), freq, 1, &a);
    EXPECT_EQ(object_attr_getlong(freq, sym("parameter_initial_enable")), 1);
}

// "performsearch" keeps the parameters whose long or short name holds the text, case and all;
// an empty text keeps them all. A disabled table disables every cell.
TEST_F(ParamsWindow, SearchAndDisabledRows)
{
    ASSERT_NE(open(), nullptr);
    // "Freq" is kept for its long name and "Level" for its short name "Freq lvl". "freq tilt"
    // drops out because the case differs.
    object_method(window, sym("performsearch"), sym("Freq"));
    std::vector<std::string> names;
    for (object* p : rows())
        names.push_back(object_attr_getsym(p, sym("parameter_longname"))->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Freq", "Level"}));
    object_method(window, sym("performsearch"), sym(""));
    EXPECT_EQ(rows().size(), 3u);

    object* level = row("Level");
    ASSERT_NE(level, nullptr);
    // The cell is checked before, during and after the table is disabled, so the 0 in the middle
    // can only come from the "disabled" attribute, and clearing it must give editing back.
    EXPECT_EQ(jdataview_getcelleditable(dv(), sym("parameter_range"), level), 1);
    object_attr_setlong(window->table, sym("disabled"), 1);
    EXPECT_EQ(jdataview_getcelleditable(dv(), sym("parameter_range"), level), 0);
    object_attr_setlong(window->table, sym("disabled"), 0);
    EXPECT_EQ(jdataview_getcelleditable(dv(), sym("parameter_range"), level), 1);
    for (const char* command : {"snapshotpatcher", "backtodefault"})
        EXPECT_EQ(object_commandenabled(window, sym(command)), 1) << command << ": the patcher holds its hub";
}

// The owner decides: its "cansave" disables every row, at opening and when it changes; the
// patcher commands are enabled only in the window of a patcher that holds its own hub.
TEST_F(ParamsWindow, OwnerDisablesRowsAndCommands)
{
    // One digit per row in table order, 1 for an editable range cell and 0 for one that isn't:
    // "000" means three rows, none of them editable.
    const auto editable = [&] {
        std::string out;
        for (object* p : rows())
            out += std::to_string(jdataview_getcelleditable(dv(), sym("parameter_range"), p));
        return out;
    };
    // The field is written before the window exists, so no notice is needed: the window must read
    // the value when it opens.
    patcher->cansave = 0;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(editable(), "000");
    patcher->cansave = 1;
    // Writing the field directly tells nobody. object_attr_touch sends out the change, and without
    // it the open window would keep the rows as they were.
    object_attr_touch(pobj(), sym("cansave"));
    EXPECT_EQ(editable(), "111");
    patcher->cansave = 0;
    object_attr_touch(pobj(), sym("cansave"));
    EXPECT_EQ(editable(), "000");
    patcher->cansave = 1;
    closeWindow();

    // The hub of a patcher inside another: the outer patcher holds the hub.
    auto* bp = static_cast<object*>(
        newobject_sprintf(pobj(), "@kivclass bpatcher @embed 1 @patching_rect 240.0 150.0 120.0 80.0"));
    ASSERT_NE(bp, nullptr);
    // The patcher inside the bpatcher is reached through the box's b_firstin, and the hub is then
    // asked for with that inner patcher.
    auto* inner = reinterpret_cast<t_jbox*>(bp)->b_firstin;
    ASSERT_NE(inner, nullptr);
    object* innerHub = parameter_get_hub_for_patcher(inner, 1);
    ASSERT_NE(innerHub, nullptr);
    // Makes sure the inner patcher has a hub of its own. If the outer hub had been returned, both
    // windows would be one, and the comparison below would mean nothing.
    ASSERT_EQ(object_method(innerHub, sym("getowner")), inner);
    auto* innerWindow = static_cast<pw::t_param_hub_window*>(object_method(innerHub, sym("show_window")));
    ASSERT_NE(innerWindow, nullptr);
    ASSERT_NE(open(), nullptr);
    for (const char* command : {"snapshotpatcher", "restorepatchersnapshot", "backtodefault"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(object_commandenabled(innerWindow, sym(command)), 0);
    }
    // The contrast to the loop above: the same command is enabled in the outer window while both
    // windows are open, so the answer depends on which patcher the hub belongs to.
    EXPECT_EQ(object_commandenabled(window, sym("backtodefault")), 1);
    // The fixture knows only `window`, so the inner window has to be closed here, while the
    // patcher that contains it still exists.
    object_free(innerWindow->patcher);
    kiv::test::run_pending_messages();
}

// A hidden column, the widths and a sort chosen by clicking a header with the real pointer are
// kept in parameter_window.json when the window closes, and the next window opens with them.
TEST_F(ParamsWindow, ColumnLayoutAndSortAreKeptForTheNextWindow)
{
    ASSERT_NE(open(), nullptr);
    // 140 differs from the default of 100, so the width found after reopening can't come from the
    // defaults.
    jcolumn_setwidth(jdataview_getnamedcolumn(dv(), sym("parameter_longname")), 140);
    jcolumn_setvisible(jdataview_getnamedcolumn(dv(), sym("parameter_type")), 0);
    // Hiding a column saves at once.
    const std::string file = prefs_file();
    t_dictionary* saved = nullptr;
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        // dictionary_read wants a folder number and a bare file name, so the absolute path is
        // split first.
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        ASSERT_EQ(dictionary_read(name, path, &saved), 0);
        const pw::WindowState state = pw::window_state_from_dictionary(saved);
        // The dictionary is freed as soon as the state has been built from it; the checks below
        // use only the returned value.
        object_free(saved);
        EXPECT_TRUE(state.has_state);
        // A hidden column is stored by leaving it out of the list of columns, not by a flag on its
        // entry.
        for (const pw::ColumnState& c : state.columns)
            EXPECT_NE(c.name, sym("parameter_type"));
    }

    auto* pv = reinterpret_cast<t_patcherview*>(window->view);
    ASSERT_TRUE(pv && pv->component);
    ASSERT_TRUE(tt::run_until([&] { return pv->component->isShowing(); }));
    kiv::toolkit::DataViewComponent* table = nullptr;
    // The table component may appear later than the window, so the search starts again from the
    // top-level component on each try. The header is needed as well, since its position decides
    // where the pointer goes.
    ASSERT_TRUE(tt::run_until([&] {
        table = find_table(*pv->component->getTopLevelComponent());
        return table && table->isShowing() && table->getHeader();
    }));
    // The click position is worked out in screen coordinates. If the window still moved after
    // that, the pointer would land somewhere else.
    ASSERT_TRUE(tt::settle_window(*table));
    display = tt::open_test_display();
    ASSERT_TRUE(display);
    juce::TableHeaderComponent* header = table->getHeader();
    const int id = static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv(), sym("parameter_longname"))));
    // The `true` asks for the index among visible columns only, which is what getColumnPosition
    // expects. With "parameter_type" hidden, an index over all columns could point at the wrong
    // cell.
    const juce::Rectangle<int> cell = header->getColumnPosition(header->getIndexOfColumnId(id, true));
    ASSERT_TRUE(kiv::test::pointer_to(display.get(), header->getScreenPosition() + cell.getCentre()));
    // Press and release are each waited for before the next step. Sent without a pause, the two
    // could be handled before the header has seen a click.
    tt::set_button(display.get(), 1, true);
    ASSERT_TRUE(tt::run_until_button(true));
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(tt::run_until_button(false));
    // The header click takes effect through the message loop, so the test waits until the table
    // reports the column as its sort column.
    ASSERT_TRUE(tt::run_until([&] { return jdataview_getsortcolumn(dv()) == id; }));

    // Kept for a look when KIV_TEST_CAPTURES names a folder.
    juce::Component* top = pv->component->getTopLevelComponent();
    // The window is painted into the image on every run, so the painting is exercised even when no
    // capture folder is named; only writing the file depends on the variable.
    juce::Image shot(juce::Image::RGB, top->getWidth(), top->getHeight(), true);
    {
        juce::Graphics g(shot);
        g.fillAll(juce::Colours::white);
        top->paintEntireComponent(g, false);
    }
    EXPECT_TRUE(shot.isValid());
    if (const char* captures = std::getenv("KIV_TEST_CAPTURES"); captures && *captures) {
        juce::File out(juce::String(captures) + "/params_window.png");
        // A JUCE FileOutputStream appends to a file that already exists, so an old capture has to
        // be deleted first.
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }

    // The order and the width are read before closing because dv() then belongs to a new window.
    const std::vector<std::string> before = visibleColumns();
    const t_atom_long width = jcolumn_getwidth(jdataview_getnamedcolumn(dv(), sym("parameter_longname")));
    closeWindow();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(visibleColumns(), before);
    EXPECT_EQ(jcolumn_getvisible(jdataview_getnamedcolumn(dv(), sym("parameter_type"))), 0);
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(dv(), sym("parameter_longname"))), width);
    // The sort is compared with the id of the column of the same name in the new window, so the
    // check doesn't depend on an id read from the closed one.
    EXPECT_EQ(jdataview_getsortcolumn(dv()), jcolumn_getid(jdataview_getnamedcolumn(dv(), sym("parameter_longname"))));
}

// The stored layout is outside data: entries of other shapes are left out, the rest kept.
TEST_F(ParamsWindow, StoredLayoutsOfOtherShapesAreLeftOut)
{
    // In the second case only "c" survives: 1 and "x" aren't objects, 5 isn't a name, "a" has no
    // width, 2.5 isn't a whole number, and the entry with width 7 has no name. Its rectangle falls
    // to the negative width. In the fifth case a sort column without a list of columns is dropped.
    // The last two mark the edge: a left side of -40000 is refused, while -32767 with a width of
    // 32767 is kept.
    const struct {
        const char* json;
        bool rect;
        const char* columns;
        const char* sort;
    } cases[] = {
        {R"({"rect": [1, 2, 300, 400], "state": {"columns": [{"name": "parameter_longname", "width": 90}],)"
         R"( "sortcolumn": "parameter_order", "sortdirection": 0}})",
         true, "parameter_longname:90 ", "parameter_order"},
        {R"({"rect": [1, 2, -3, 4], "state": {"columns": [1, "x", {"name": 5, "width": 3}, {"name": "a"},)"
         R"( {"name": "b", "width": 2.5}, {"width": 7}, {"name": "c", "width": 8}]}})",
         false, "c:8 ", ""},
        {R"({"rect": "wide", "state": [1, 2]})", false, "", ""},
        {R"({"rect": [1, 2, 3], "state": {"columns": [{"name": "a", "width": "1"}], "sortcolumn": 4}})", false, "", ""},
        {R"({"state": {"sortcolumn": "a"}})", false, "", ""},
        // Beyond the window system's 16-bit reach: such a window overflowed its boxes' geometry.
        {R"({"rect": [0, 0, 1e12, 1e12]})", false, "", ""},
        {R"({"rect": [-40000, 0, 300, 200]})", false, "", ""},
        {R"({"rect": [-32767, 0, 32767, 200]})", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string file = folder.path() + "/layout.json";
        // One file is rewritten for each case, so it is truncated to keep a longer earlier text
        // from leaving its tail behind.
        std::ofstream(file, std::ios::trunc) << c.json;
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        t_dictionary* d = nullptr;
        // Each text is valid JSON and must read without error; the shape of the contents is judged
        // only in the next step.
        ASSERT_EQ(dictionary_read(name, path, &d), 0);
        const pw::WindowState state = pw::window_state_from_dictionary(d);
        object_free(d);
        EXPECT_EQ(state.has_rect, c.rect);
        std::string columns;
        // Each column adds "name:width " with a space at the end, which is why the expected texts
        // end in one.
        for (const pw::ColumnState& col : state.columns)
            columns += std::string(col.name->name) + ":" + std::to_string(col.width) + " ";
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(std::string(state.sortcolumn ? state.sortcolumn->name : ""), c.sort);
    }
}


// The Parameter Banks window of the same patcher's hub.
class ParamsBanksWindow : public ParamsWindow {
protected:
    // The banks window is closed first. The base class frees the patcher, which would take the
    // banks window with it and leave `banks` pointing at a closed window.
    void TearDown() override
    {
        if (banks && banks->patcher)
            object_free(banks->patcher);
        banks = nullptr;
        ParamsWindow::TearDown();
    }
    // As with open(), the hub returns the window already open if there is one, and the result is
    // kept for bdv() and TearDown.
    kiv::editor::bankswindow::t_param_banks_window* openBanks()
    {
        banks = static_cast<kiv::editor::bankswindow::t_param_banks_window*>(object_method(hub, sym("showbankswindow")));
        return banks;
    }
    t_jdataview* bdv() { return banks && banks->databox ? banks->databox->dv : nullptr; }
    // Banks come and go during a test, so the row ids are read again on each call. A row kept from
    // before an add or a remove may no longer stand for the same bank.
    std::vector<void*> bankRows()
    {
        std::vector<void*> out;
        t_jdataview_section* s = jdataview_getnthsection(bdv(), 0);
        for (t_atom_long i = 0, n = jdataview_section_getnumrows(bdv(), s); i < n; ++i)
            out.push_back(jdataview_id2row(bdv(), s, i));
        return out;
    }
    // The text of a column in every row, joined by "|".
    std::string column(const char* name)
    {
        std::string out;
        for (void* r : bankRows()) {
            char buf[256] = "";
            jdataview_getcelltext(bdv(), sym(name), r, buf, sizeof buf);
            out += std::string(out.empty() ? "" : "|") + buf;
        }
        return out;
    }
    // Index 3 asks for that place counted from 0, and -1 adds at the end. Numbers travel through
    // object_method as pointer-wide values, hence the casts. The bank is made with no slot names:
    // a count of 0 and a null list.
    void newbank(t_atom_long index, const char* name)
    {
        object_method(hub, sym("newbank"), nullptr, reinterpret_cast<void*>(index), sym(name),
                      reinterpret_cast<void*>(t_atom_long{0}), nullptr);
        // The table takes up the hub's change when messages run, so reading a column without this
        // could show the old rows.
        kiv::test::run_pending_messages();
    }
    void setCell(const char* col, size_t row, symbol* value)
    {
        atom a;
        atom_setsym(&a, value);
        // The edit goes through the table like a typed one, so it can be undone. at() throws for a
        // row that doesn't exist instead of reading past the end.
        jdataview_setcellvalue(bdv(), sym(col), bankRows().at(row), 1, &a);
        kiv::test::run_pending_messages();
    }
    void select(std::initializer_list<size_t> rows)
    {
        // The old selection is cleared first, so the rows named are the whole selection, and
        // select({}) leaves nothing selected. The rows are added in the order given, which the
        // removal test relies on.
        jdataview_selectnone(bdv());
        for (size_t r : rows)
            jdataview_selectrow(bdv(), bankRows().at(r), 0);
    }

    kiv::editor::bankswindow::t_param_banks_window* banks = nullptr;
};

// Names shown and typed, slots chosen and emptied, filler banks in the disabled colour; edits
// are undone through the device patcher's history.
TEST_F(ParamsBanksWindow, NamesSlotsFillersAndUndo)
{
    ASSERT_NE(openBanks(), nullptr);
    ASSERT_NE(bdv(), nullptr);
    symbol* title = object_attr_getsym(banks->patcher, sym("title"));
    EXPECT_STREQ(title ? title->name : "", "Parameter Banks in params");
    EXPECT_EQ(object_method(hub, sym("showbankswindow")), banks);
    // The device has its first bank from the start.
    ASSERT_EQ(bankRows().size(), 1u);
    // A bank without a name of its own shows "Bank" and its place counted from 1, while rows are
    // counted from 0.
    EXPECT_EQ(column("bankname"), "Bank 1");
    EXPECT_EQ(column("param1"), "-");
    setCell("bankname", 0, sym("Drums"));
    EXPECT_EQ(column("bankname"), "Drums");
    EXPECT_EQ(object_commandenabled(banks, sym("undo")), 1);
    object_handlecommand(banks, sym("undo"), nullptr, nullptr, nullptr);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "Bank 1");
    object_handlecommand(banks, sym("redo"), nullptr, nullptr, nullptr);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "Drums");
    // An empty name takes the bank's own name away, and the cell falls back to the one made from
    // its place.
    setCell("bankname", 0, sym(""));
    EXPECT_EQ(column("bankname"), "Bank 1");

    setCell("param2", 0, sym("Freq"));
    EXPECT_EQ(column("param2"), "Freq");
    // "--" is the menu's entry for an empty slot; the emptied slot itself is shown as a single
    // "-".
    setCell("param2", 0, sym("--"));
    EXPECT_EQ(column("param2"), "-");

    // A bank at 3 fills 1 and 2; the fillers are drawn in the disabled colour (given here: the
    // program's colours have none of that name).
    const std::string extra = folder.path() + "/disabled.json";
    // The components 0.5, 0.25 and 0.125 are exact in binary, so reading them back can be compared
    // without a tolerance.
    std::ofstream(extra) << R"({"colors": [{"id": "inspector_disabled_text", "oncolor": [0.5, 0.25, 0.125, 1.0],)"
                            R"( "label": "Disabled", "category": "Inspector"}]})";
    short extra_path = 0;
    char extra_name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(extra.c_str(), &extra_path, extra_name), 0);
    jcolor_interface_fromfile(extra_name, extra_path);
    // With one bank at index 0, asking for index 3 leaves 1 and 2 to be filled. Rows 1 and 2 then
    // show "Bank 2" and "Bank 3", and row 3 the given name.
    newbank(3, "Far");
    EXPECT_EQ(column("bankname"), "Bank 1|Bank 2|Bank 3|Far");
    t_jrgba disabled{}, filler{}, plain{};
    jcolor_getcolor(sym("inspector_disabled_text"), &disabled, nullptr);
    jdataview_getcelltextcolor(bdv(), sym("bankname"), bankRows().at(1), &filler);
    jdataview_getcelltextcolor(bdv(), sym("bankname"), bankRows().at(3), &plain);
    // Shows that the colour was really loaded. Otherwise a filler and the disabled colour could
    // agree merely because both were still zero.
    EXPECT_DOUBLE_EQ(disabled.green, 0.25);
    EXPECT_TRUE(filler.red == disabled.red && filler.green == disabled.green && filler.blue == disabled.blue);
    EXPECT_FALSE(plain.red == disabled.red && plain.green == disabled.green && plain.blue == disabled.blue &&
                 plain.alpha == disabled.alpha);
}

// "addbank" adds after the selected bank, or at the end; "removebank" removes every selected
// bank, whatever the order they were selected in.
TEST_F(ParamsBanksWindow, AddAfterTheSelectionAndRemoveTheSelected)
{
    ASSERT_NE(openBanks(), nullptr);
    for (const char* name : {"A", "B", "C"})
        newbank(-1, name);
    ASSERT_EQ(column("bankname"), "Bank 1|A|B|C");
    EXPECT_EQ(object_commandenabled(banks, sym("removebank")), 0);
    // Row 2 is "B", so the new bank goes to row 3 and is called "Bank 4" after its place, while
    // "C" moves to row 4.
    select({2});
    object_handlecommand(banks, sym("addbank"), nullptr, nullptr, nullptr);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "Bank 1|A|B|Bank 4|C");
    select({});
    object_handlecommand(banks, sym("addbank"), nullptr, nullptr, nullptr);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "Bank 1|A|B|Bank 4|C|Bank 6");
    // "C" at row 4 is selected before "A" at row 1. Removing one bank shifts those after it, so
    // the removal must not depend on the order of selection. The two unnamed banks move to rows 2
    // and 3, and their names change from "Bank 4" and "Bank 6" to "Bank 3" and "Bank 4".
    select({4, 1});
    EXPECT_EQ(object_commandenabled(banks, sym("removebank")), 1);
    object_handlecommand(banks, sym("removebank"), nullptr, nullptr, nullptr);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "Bank 1|B|Bank 3|Bank 4");
}

// The slot menus offer "--" and the long names of the automatable parameters; a slot column
// outside 1 to 8 edits nothing.
TEST_F(ParamsBanksWindow, SlotMenusAndColumnsOutsideTheSlots)
{
    ASSERT_NE(openBanks(), nullptr);
    // Gives the bank a name the test can recognise, so the check at the end shows that the edits
    // outside the slots left it alone.
    setCell("bankname", 0, sym("A"));
    const std::vector<symbol*> menu = kiv::editor::bankswindow::banks_slotmenu(hub);
    std::string items;
    for (symbol* s : menu)
        items += std::string(s->name) + "|";
    EXPECT_EQ(items, "--|Freq|Level|freq tilt|");
    // Without a hub the menu still has one entry, so a caller gets a list that isn't empty.
    EXPECT_EQ(kiv::editor::bankswindow::banks_slotmenu(nullptr).size(), 1u);
    const t_param_bank* bank = param_hub_bankrecord_nth(hub, 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(kiv::editor::bankswindow::banks_celltext(sym("param9"), bank), "INVALID");
    atom a;
    atom_setsym(&a, sym("Freq"));
    // The two edits lie just past each end of the slots, 9 through the table and 0 through the
    // edit function directly. Neither may reach a neighbouring slot, so the loop below checks each
    // of the eight.
    jdataview_setcellvalue(bdv(), sym("param9"), bankRows().at(0), 1, &a);
    kiv::editor::bankswindow::banks_setvalue(banks->databox, sym("param0"), bank, 1, &a);
    kiv::test::run_pending_messages();
    EXPECT_EQ(column("bankname"), "A");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(column(("param" + std::to_string(i)).c_str()), "-");
}

// Closing the patcher with both windows open closes them with its hub.
TEST_F(ParamsBanksWindow, ClosingThePatcherClosesItsWindows)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_NE(openBanks(), nullptr);
    // The patchers' addresses are noted now because `window` and `banks` can't be read once the
    // device is gone.
    object* wp = window->patcher;
    object* bp = banks->patcher;
    ASSERT_TRUE(wp && bp);
    // The registry answers for any pointer without reading it.
    const auto registered = [](object* o) {
        symbol* ns = nullptr;
        symbol* name = nullptr;
        return object_findregisteredbyptr(&ns, &name, o) == 0;
    };
    // Both must be found before the patcher is freed; only then does not finding them afterwards
    // show that they were closed.
    ASSERT_TRUE(registered(wp) && registered(bp));
    object_free(pobj());
    // The pointers are cleared because what they pointed at went with the patcher. TearDown would
    // otherwise free it a second time.
    patcher = nullptr;
    window = nullptr;
    banks = nullptr;
    kiv::test::run_pending_messages();
    EXPECT_FALSE(registered(wp));
    EXPECT_FALSE(registered(bp));
}

// A device with more automatable parameters than a menu holds offers the first 511 of them.
TEST_F(ParamsBanksWindow, SlotMenusHoldAtMost511Parameters)
{
    // 515 parameters with the distinct names p0 to p514, four more than a menu holds.
    std::string boxes;
    for (int i = 0; i < 515; ++i)
        boxes += std::string(boxes.empty() ? "" : ", ") +
                 parameter_box("obj-" + std::to_string(i + 1), 20 + i,
                               R"("parameter_longname": "p)" + std::to_string(i) + R"(", "parameter_type": 0)");
    const std::string file = folder.path() + "/many.kivpat";
    std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [40.0, 40.0, 500.0, 360.0], "boxes": [)" + boxes +
                               R"(], "lines": []}})";
    t_jpatcher* many = nullptr;
    t_patcherview* manyView = nullptr;
    kiv::test::open_in_view(file, many, manyView);
    // open_in_view reports its failures as fatal ones inside itself, so the test has to check for
    // them before using `many`.
    ASSERT_FALSE(HasFatalFailure());
    object* manyHub = parameter_get_hub_for_patcher(reinterpret_cast<object*>(many), 0);
    ASSERT_NE(manyHub, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return kiv::editor::bankswindow::banks_slotmenu(manyHub).size() > 500; }));
    const std::vector<symbol*> menu = kiv::editor::bankswindow::banks_slotmenu(manyHub);
    // 511 parameters and the "--" entry in front of them make 512.
    EXPECT_EQ(menu.size(), 512u);
    EXPECT_EQ(menu.front(), sym("--"));
    // The fixture frees only its own patcher, so this one has to go before TearDown stops the
    // layers.
    object_free(many);
}

// The first window of a run opens at 50, 100 with size 1050 by 300 when no file exists. Its
// process may have no display: the patcher is loaded without a view.
TEST(ParamsWindowFirstRun, OpensAtTheDefaultRectangle)
{
    // This test doesn't use the fixture, which opens a view, so it starts and stops the layers
    // itself.
    kiv::app::CommandLine cl;
    cl.edit = true;
    ASSERT_EQ(kiv::app::start_layers(cl), 0);
    // With a stored rectangle left in the file, the window would open there instead of at the
    // default.
    std::remove(prefs_file().c_str());
    kiv::test::TempFolder folder;
    std::ofstream(folder.path() + "/params.kivpat") << parameters_file();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder.path() + "/params.kivpat").c_str(), &path, name), 0);
    auto* patcher = static_cast<object*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    kiv::test::run_pending_messages();
    object* hub = parameter_get_hub_for_patcher(patcher, 0);
    ASSERT_NE(hub, nullptr);
    auto* window = static_cast<pw::t_param_hub_window*>(object_method(hub, sym("show_window")));
    ASSERT_TRUE(window && window->patcher);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // The call hands over a newly allocated array of atoms, which the test frees with
    // sysmem_freeptr after reading the four numbers: left, top, width and height.
    ASSERT_EQ(object_attr_getvalueof(window->patcher, sym("defrect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(std::vector<double>({atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)}),
              std::vector<double>({50, 100, 1050, 300}));
    sysmem_freeptr(av);
    // As in the fixture, the window is closed before the patcher whose hub it shows, and the
    // waiting messages run before the layers stop.
    object_free(window->patcher);
    object_free(patcher);
    kiv::test::run_pending_messages();
    kiv::app::stop_layers();
}

}  // namespace
}  // namespace params_window_tests
