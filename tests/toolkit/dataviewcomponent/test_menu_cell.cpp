// The data view's check-box, slider and menu cells over a one-row table and a scripted client:
// value round trips, the font menu's result mapping and the menus the cells offer.
#include <cstdio>

#include "kiv/dataview_cell_kinds.h"
#include "kiv/dictionary.h"
#include "kiv/jpopupmenu.h"
#include "kiv/sysmem.h"
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::FontMenuChoice;
using kiv::toolkit::MenuCustomComponent;

// What the menu client answers and was told; one per case.
struct MenuClient {
    // Answered by the value message and overwritten by the set message, so a value that was sent
    // is what the cell reads next.
    std::vector<atom> value;
    // Menu results count from 1, so result 3 stands for items[2]. A "-" entry becomes a separator
    // and keeps its place in the count.
    std::vector<atom> items;
    std::vector<char> enabled;  // none when empty
    // Counts from zero, unlike the menu results; -1 ticks nothing.
    t_atom_long ticked = -1;
    std::vector<atom> defaultValue;
    // Lets the font menu case check that the message is sent once each time the menu opens.
    int fontRows = 0;  // "fontmenu_row" calls
};

// Shared between the cases and the message handlers, which have no access to the fixture.
MenuClient& menu_client()
{
    static MenuClient c;
    return c;
}

// Puts a space before each atom, so the line can be joined directly to "set a". Symbols are
// quoted, which keeps an empty one visible as ''. Numbers are read as floats, so a long 1 and a
// float 1.0 both print as 1.
std::string atom_line(t_atom_long count, const atom* av)
{
    std::string line;
    for (t_atom_long i = 0; i < count; ++i) {
        // A text too long for the buffer is cut off by snprintf instead of running past its end.
        char buf[64];
        if (atom_gettype(av + i) == atomtype_symbol)
            std::snprintf(buf, sizeof buf, " '%s'", atom_getsym(av + i)->name);
        else
            std::snprintf(buf, sizeof buf, " %g", atom_getfloat(av + i));
        line += buf;
    }
    return line;
}

// `count` comes in as the room in `av` and goes out as the number of atoms written. With no
// scripted value it becomes 0, which is how a cell without a value is played.
void mclient_getcellvalue(dvclient*, symbol*, Row*, t_atom_long* count, atom* av)
{
    const auto& v = menu_client().value;
    const t_atom_long n = std::min<t_atom_long>(*count, static_cast<t_atom_long>(v.size()));
    std::copy(v.begin(), v.begin() + n, av);
    *count = n;
}

// Follows the same counting as the value message; an empty vector answers no default.
void mclient_getcelldefaultvalue(dvclient*, symbol*, Row*, t_atom_long* count, atom* av)
{
    const auto& v = menu_client().defaultValue;
    const t_atom_long n = std::min<t_atom_long>(*count, static_cast<t_atom_long>(v.size()));
    std::copy(v.begin(), v.begin() + n, av);
    *count = n;
}

// Logs the atoms and then stores them, which closes the round trip: a refresh after a change reads
// back what the cell sent.
void mclient_setvalue(dvclient*, symbol*, Row* row, t_atom_long count, atom* av)
{
    told().push_back("set " + text_of(row) + atom_line(count, av));
    menu_client().value.assign(av, av + count);
}

// Copies no more items than the caller has room for and reports the number copied. The tick is
// answered even when it is -1.
void mclient_getcellmenu(dvclient*, symbol*, Row*, t_atom_long* count, atom* items, char** enabled,
                         t_atom_long* ticked)
{
    const auto& c = menu_client();
    *count = std::min<t_atom_long>(*count, static_cast<t_atom_long>(c.items.size()));
    std::copy(c.items.begin(), c.items.begin() + *count, items);
    // Without scripted flags the caller's pointer stays untouched. Otherwise it gets a new sysmem
    // block, which is not freed here.
    if (!c.enabled.empty()) {
        *enabled = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(c.enabled.size())));
        std::copy(c.enabled.begin(), c.enabled.end(), *enabled);
    }
    *ticked = c.ticked;
}

// Only counts the call; the null answer supplies no object.
void* mclient_fontmenu_row(dvclient*, Row*)
{
    ++menu_client().fontRows;
    return nullptr;
}

// Registered once and then found by name. The cell kind comes from the handler that reads
// table_client(), so cell() chooses the kind by setting that state.
kivclass* menu_client_class()
{
    using kiv::objects::as_method;
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym("dvmenuclient")))
        return c;
    kivclass* c = class_new("dvmenuclient", nullptr, nullptr, sizeof(dvclient), nullptr, 0);
    class_addmethod(c, as_method(&client_getcelltext), "getcelltext", atomtype_cant, 0);
    class_addmethod(c, as_method(&mclient_getcellvalue), "getcellvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&mclient_getcelldefaultvalue), "getcelldefaultvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&tclient_cellkind), "cellkind", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selected), "selected", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_selectedrow), "selectedrow", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_begin), "beginchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&iclient_end), "endchange", atomtype_cant, 0);
    class_addmethod(c, as_method(&mclient_setvalue), "setvalue", atomtype_cant, 0);
    class_addmethod(c, as_method(&mclient_getcellmenu), "getcellmenu", atomtype_cant, 0);
    class_addmethod(c, as_method(&mclient_fontmenu_row), "fontmenu_row", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// This and long_atom let atoms be written inside the brace lists of the case tables.
atom sym_atom(const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

atom long_atom(t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    return a;
}

// A menu cell whose menu answers a scripted result and records what it offered and where.
class ScriptedMenuCell : public MenuCustomComponent {
public:
    using MenuCustomComponent::MenuCustomComponent;
    // Returned in place of the user's pick. It stays 0, JUCE's result for a dismissed menu, unless
    // a case sets it.
    int result = 0;
    // Stays 0 when the cell decides not to open a menu, which is what the one-item and empty cases
    // check.
    int shown = 0;
    juce::Rectangle<int> area;
    std::vector<std::string> items;  // item texts, "-" for separators, "#" + text for headers

protected:
    // Stands in for the menu's modal loop, so popupMenu() runs from start to end without a window
    // or input. Everything but the count describes the latest menu only, so a cell can be opened
    // twice in one case.
    int runMenu(juce::PopupMenu& menu, juce::Rectangle<int> at) override
    {
        ++shown;
        area = at;
        items.clear();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
            const auto& item = it.getItem();
            // Separators are told apart first, then headers. A ticked item gets a star, so the
            // current font Zeta reads "Zeta *".
            items.push_back(item.isSeparator ? "-"
                            : item.isSectionHeader ? "#" + item.text.toStdString()
                                                   : item.text.toStdString() + (item.isTicked ? " *" : ""));
        }
        return result;
    }
};

// Supplies the font lists and builds one cell at a time. A case that loops calls dropCell()
// between rounds, because cell() adds its client, column and row anew.
class CellKinds : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        menu_client() = {};
        told().clear();
        // The fonts are the keys of both dictionaries. They go in against the alphabet, so a menu
        // listing Alpha before Zeta and Mono before Sans proves the sorting.
        recent = dictionary_new();
        favourites = dictionary_new();
        for (const char* f : {"Zeta", "Alpha"})
            dictionary_appendsym(recent, gensym(f), gensym(""));
        for (const char* f : {"Sans", "Mono"})
            dictionary_appendsym(favourites, gensym(f), gensym(""));
        // The callbacks hold the fixture's address, so they must be taken out again before it goes
        // away. The third one records the fonts that are added to the favourites.
        kiv::toolkit::set_cell_font_lists({[this](long) { return recent; }, [this] { return favourites; },
                                           [this](symbol* s) { added.push_back(s->name); }});
    }
    void TearDown() override
    {
        // The lists are disconnected first and the dictionaries freed last, after the base class
        // has deleted the table, so no cell is left that could ask for them.
        kiv::toolkit::set_cell_font_lists({});
        Table::TearDown();
        object_free(recent);
        object_free(favourites);
    }
    // A one-row table whose column holds a cell of the kind and flags, scripted menus for menus.
    kiv::toolkit::DataTableComponent* cell(int kind, long flags)
    {
        // Each call makes a new client; the earlier ones stay in `clients` until the end of the
        // test.
        clients.push_back(static_cast<object*>(object_alloc(menu_client_class())));
        jdataview_setclient(dv, clients.back());
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("name"), nullptr);
        jcolumn_setrowcomponentmsg(c, gensym("cellkind"));
        jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("beginchange"), gensym("endchange"));
        jcolumn_setwidth(c, 150);
        jdataview_addrow(dv, &rows[0]);
        // Set before the table is built, because the client answers with these when the table asks
        // for the cell's kind.
        table_client().kind = kind;
        table_client().flags = flags;
        table = std::make_unique<CountingTable>(dv);
        table->realCells = true;
        // Menus are replaced by the scripted cell, so that no real menu opens. Check boxes and
        // sliders are the program's own cells.
        if (kind == kiv::toolkit::kCellMenu)
            table->make = [](kiv::toolkit::DataViewComponent* v, int, long f, symbol* o) {
                return new ScriptedMenuCell(v, f, o);
            };
        // These are the steps of show(), repeated here because `make` has to be set between
        // creating the table and its first update.
        table->setSize(200, 100);
        table->patchervis(nullptr);
        table->resized();
        table->handleNotification(dv, gensym("canselectchanged"), nullptr);
        table->handleNotification(dv, gensym("update"), nullptr);
        // Null both when the list has no component there and when it is not a table cell, so
        // callers check the result.
        return table->getList()->getSectionCellComponent(section(), 0, idOf("name")) != nullptr
                   ? dynamic_cast<kiv::toolkit::DataTableComponent*>(
                         table->getList()->getSectionCellComponent(section(), 0, idOf("name")))
                   : nullptr;
    }
    // Takes the table and the cell's column away for the next case's cell.
    void dropCell()
    {
        // The table goes first, so no cell is alive when its column is deleted. The lookup repeats
        // until no column has the name, or idOf("name") could find an old one in the next round.
        table.reset();
        for (t_jcolumn* col = jdataview_getnamedcolumn(dv, gensym("name")); col;
             col = jdataview_getnamedcolumn(dv, gensym("name")))
            jdataview_deletecolumn(dv, col);
    }
    // The cell belongs to the table, so the reference holds only until dropCell() or the end of
    // the test.
    ScriptedMenuCell& menuCell(long flags)
    {
        auto* c = dynamic_cast<ScriptedMenuCell*>(cell(kiv::toolkit::kCellMenu, flags));
        EXPECT_NE(c, nullptr);
        return *c;
    }
    std::vector<Row> rows{{"a"}};
    t_dictionary* recent = nullptr;
    t_dictionary* favourites = nullptr;
    std::vector<std::string> added;
};

// No value is scripted, so the client answers a count of 0 and the cell has to settle on 0 by
// itself.
TEST_F(CellKinds, ACheckBoxWithoutAValueIsUntickedAndAClickSendsTheValueBeforeSelecting)
{
    auto* box = dynamic_cast<kiv::toolkit::CheckBoxCustomComponent*>(cell(kiv::toolkit::kCellCheckBox, 0));
    ASSERT_NE(box, nullptr);
    box->setState();
    EXPECT_FALSE(box->checkBox().getToggleState());
    EXPECT_EQ(box->storedValue(), 0);
    // Drops what was logged while the cell was being built, so that only the click's messages are
    // compared.
    told().clear();
    // JUCE delivers a triggered click through the message loop, so the messages arrive only once
    // the loop runs.
    box->checkBox().triggerClick();
    ASSERT_TRUE(pump_until([] { return told().size() >= 5; }));
    EXPECT_EQ(told(), (std::vector<std::string>{"begin a", "set a 1", "end a", "selectedrow a", "selected a"}));
}

TEST_F(CellKinds, ASliderSendsARefreshedValueBackOnceAndReturnsToTheDefaultOnDoubleClick)
{
    // Starts with a long 0 and a default of 1, the two ends of the unit range.
    menu_client().value = {long_atom(0)};
    menu_client().defaultValue = {long_atom(1)};
    auto* s = dynamic_cast<kiv::toolkit::SliderCustomComponent*>(
        cell(kiv::toolkit::kCellSlider, kiv::toolkit::kSliderUnitRange | kiv::toolkit::kSliderResetToDefault));
    ASSERT_NE(s, nullptr);
    // Handles what was posted while the cell was built, so that it cannot land in the log after
    // the clear below.
    ASSERT_TRUE(pump_posted());
    EXPECT_EQ(s->slider().getMinimum(), 0.0);
    EXPECT_EQ(s->slider().getMaximum(), 1.0);
    // An interval of 0 leaves the slider without steps, so 0.5 is kept exactly.
    EXPECT_EQ(s->slider().getInterval(), 0.0);
    EXPECT_TRUE(s->slider().isDoubleClickReturnEnabled());
    EXPECT_EQ(s->slider().getDoubleClickReturnValue(), 1.0);

    told().clear();
    // Changes the client's value behind the cell's back; setState() then makes the cell read it.
    atom_setfloat(&menu_client().value[0], 0.5);
    s->setState();
    // Waits for the first message, then runs the loop once more so that a second one would be
    // logged too.
    ASSERT_TRUE(pump_until([] { return !told().empty(); }));
    ASSERT_TRUE(pump_posted());
    // A refresh sends the bare value, without the begin and end messages that a click on the check
    // box sends.
    EXPECT_EQ(told(), std::vector<std::string>{"set a 0.5"});
    // The same value again moves nothing and sends nothing.
    s->setState();
    // The client stored the 0.5 it was sent, so this refresh reads the value the slider already
    // has.
    ASSERT_TRUE(pump_posted());
    EXPECT_EQ(told().size(), 1u);
}

TEST(FontMenuChoice, ResultsMapToTheListsTheMenuShowedAndOthersAreIgnored)
{
    // Both lists are given in the order the menu shows them, since a result is turned into a plain
    // position.
    const std::vector<symbol*> recent{gensym("Alpha"), gensym("Zeta")};
    const std::vector<symbol*> favourites{gensym("Mono"), gensym("Sans")};
    const long clear = kiv::toolkit::kMenuClearItem;
    // Recent fonts start at 2, or at 3 when Clear takes 2. So result 3 is recent[1], Zeta, without
    // Clear and recent[0], Alpha, with it. Favourites start at 1000, making 1001 Sans, and 2000
    // adds a favourite. Clear itself counts as a font with an empty name.
    const struct {
        int result;
        long flags;
        FontMenuChoice::Kind kind;
        // Null where the kind does not come with a font; the font is then not compared.
        const char* font;
    } cases[] = {
        {1, 0, FontMenuChoice::ShowFonts, nullptr},
        {2, 0, FontMenuChoice::Font, "Alpha"},
        {3, 0, FontMenuChoice::Font, "Zeta"},
        {2, clear, FontMenuChoice::Font, ""},
        {3, clear, FontMenuChoice::Font, "Alpha"},
        {4, clear, FontMenuChoice::Font, "Zeta"},
        {2000, 0, FontMenuChoice::AddFavourite, nullptr},
        {1000, 0, FontMenuChoice::Font, "Mono"},
        {1001, clear, FontMenuChoice::Font, "Sans"},
        // Results past the lists (a stale or forged result) choose nothing.
        {4, 0, FontMenuChoice::Nothing, nullptr},
        {5, clear, FontMenuChoice::Nothing, nullptr},
        {999, 0, FontMenuChoice::Nothing, nullptr},
        {1002, 0, FontMenuChoice::Nothing, nullptr},
        {1999, 0, FontMenuChoice::Nothing, nullptr},
        {2001, 0, FontMenuChoice::Nothing, nullptr},
        {0, 0, FontMenuChoice::Nothing, nullptr},
        {-3, 0, FontMenuChoice::Nothing, nullptr},
    };
    for (const auto& c : cases) {
        const FontMenuChoice got = kiv::toolkit::font_menu_choice(c.result, c.flags, recent, favourites);
        EXPECT_EQ(got.kind, c.kind) << c.result << " flags " << c.flags;
        if (c.font)
            EXPECT_EQ(got.font, gensym(c.font)) << c.result << " flags " << c.flags;
    }
    // The same result picks Alpha above, so the range has to follow the length of the list.
    EXPECT_EQ(kiv::toolkit::font_menu_choice(2, 0, {}, {}).kind, FontMenuChoice::Nothing) << "no recent fonts";
}

// Runs the whole path from the client's value through the menu to the messages. The chosen font
// goes to the client, while a new favourite goes to the callback in `added`.
TEST_F(CellKinds, AFontMenuListsTheSortedFontsAndSendsTheChosenOne)
{
    // The current font is ticked among the recent ones. Zeta is not yet a favourite, so the menu
    // offers to add it; Mono is one, so that entry and its separator are missing. Adding a
    // favourite sends begin and end with no value between them. The results 9 and 0 choose nothing
    // and send nothing at all.
    const struct {
        long flags;
        const char* current;
        int result;
        // Left empty where only the effect of the result matters; the items are then not compared.
        std::vector<std::string> items;
        std::vector<std::string> told;
        std::vector<std::string> added;
    } cases[] = {
        {0, "Zeta", 3, {"Show Fonts", "-", "#Recently Used:", "Alpha", "Zeta *", "-", "#Favorites:", "Mono", "Sans", "-",
                        "Add Zeta to Favorites"},
         {"begin a", "set a 'Zeta'", "end a"}, {}},
        {kiv::toolkit::kMenuClearItem, "Mono", 2,
         {"Show Fonts", "Clear", "-", "#Recently Used:", "Alpha", "Zeta", "-", "#Favorites:", "Mono", "Sans"},
         {"begin a", "set a ''", "end a"}, {}},
        {0, "Zeta", 2000, {}, {"begin a", "end a"}, {"Zeta"}},
        {0, "Zeta", 9, {}, {}, {}},
        {0, "Zeta", 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        menu_client() = {};
        menu_client().value = {sym_atom(c.current)};
        added.clear();
        rows = {{"a"}};
        // Removes the row of the previous round, since cell() adds one again and looks for its
        // cell in row 0.
        jdataview_clear(dv);
        ScriptedMenuCell& m = menuCell(kiv::toolkit::kMenuFont | c.flags);
        m.result = c.result;
        // Building the cell may already have sent messages; only those of the menu count here.
        told().clear();
        m.popupMenu();
        EXPECT_EQ(m.shown, 1);
        // Asked for even when the result chooses nothing.
        EXPECT_EQ(menu_client().fontRows, 1);
        if (!c.items.empty())
            EXPECT_EQ(m.items, c.items);
        EXPECT_EQ(told(), c.told);
        EXPECT_EQ(added, c.added);
        dropCell();
    }
}

// A plain menu sends the text of the chosen item, an index menu its position from zero: result 3
// of a, -, b sends 'b', and result 2 of x, y sends 1.
TEST_F(CellKinds, PlainAndIndexMenusOfferTheClientsItemsAndSendTheChoice)
{
    // With one item or none the menu does not open, so the scripted result 1 is never used. Result
    // 7 of two items does open the menu but sends neither a value nor begin and end.
    const struct {
        long flags;
        std::vector<atom> items;
        t_atom_long ticked;
        int result;
        int shown;
        std::vector<std::string> offered;
        std::vector<std::string> told;
    } cases[] = {
        {0, {sym_atom("a"), sym_atom("-"), sym_atom("b")}, -1, 3, 1, {"a", "-", "b"}, {"begin a", "set a 'b'", "end a"}},
        {kiv::toolkit::kMenuIndex, {sym_atom("x"), sym_atom("y")}, 0, 2, 1, {"x *", "y"}, {"begin a", "set a 1", "end a"}},
        {0, {sym_atom("only")}, -1, 1, 0, {}, {}},
        {0, {}, -1, 1, 0, {}, {}},
        // A result past the items sends nothing.
        {0, {sym_atom("a"), sym_atom("b")}, -1, 7, 1, {"a", "b"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        menu_client() = {};
        menu_client().items = c.items;
        menu_client().ticked = c.ticked;
        rows = {{"a"}};
        jdataview_clear(dv);
        ScriptedMenuCell& m = menuCell(c.flags);
        m.result = c.result;
        told().clear();
        m.popupMenu();
        EXPECT_EQ(m.shown, c.shown);
        // A menu that never opened has recorded no items to compare.
        if (c.shown)
            EXPECT_EQ(m.items, c.offered);
        EXPECT_EQ(told(), c.told);
        dropCell();
    }
}

// The ticked item opens over the cell, raised by the items above it and, in a font menu, by half a
// line for the header above the recent fonts.
TEST_F(CellKinds, AMenuWithATickedItemOpensWithThatItemOverTheCell)
{
    const struct {
        const char* what;
        long flags;
        std::vector<atom> value;
        t_atom_long ticked;  // the client's ticked item of a plain menu
        // Counts every entry above the ticked one, separators and headers included. Clear adds
        // one, which moves Zeta from 4 to 5.
        int row;             // the ticked item's row in the menu
        // How many half lines are added to the rise.
        int headers;
    } cases[] = {
        {"plain menu", 0, {}, 2, 2, 0},
        // Show Fonts, a separator, the header, Alpha, Zeta: Zeta is row 4.
        {"font menu", kiv::toolkit::kMenuFont, {sym_atom("Zeta")}, -1, 4, 1},
        {"font menu with Clear", kiv::toolkit::kMenuFont | kiv::toolkit::kMenuClearItem, {sym_atom("Zeta")}, -1, 5, 1},
    };
    // The expected position is computed from the measures of the current look and feel, so the
    // case does not depend on a certain font size. Only the item height is used; the width is
    // discarded.
    const double f = static_cast<double>(jpopupmenu_standardstyle_fontheight(0));
    int w = 0, itemHeight = 0;
    juce::LookAndFeel::getDefaultLookAndFeel().getIdealPopupMenuItemSize("Foo", false, static_cast<int>(1.6 * f), w,
                                                                         itemHeight);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu_client() = {};
        menu_client().items = {sym_atom("a"), sym_atom("b"), sym_atom("c")};
        // Ticks an item in the plain menu only. The font menus find theirs by comparing the fonts
        // with the client's value.
        menu_client().ticked = c.ticked;
        menu_client().value = c.value;
        rows = {{"a"}};
        jdataview_clear(dv);
        ScriptedMenuCell& m = menuCell(c.flags);
        // On the desktop the cell has real screen bounds. Away from the origin, a mix-up of local
        // and screen coordinates would give a wrong area.
        table->addToDesktop(0);
        table->setTopLeftPosition(300, 300);
        table->setVisible(true);
        m.popupMenu();
        const juce::Rectangle<int> cellOnScreen = m.getScreenBounds();
        // With an item height of 20 and a font height of 13, row 4 below one header gives -80 -
        // (6.5 + 2) = -88.5, which the cast cuts to -88. Row 2 without a header gives -40 - 2 =
        // -42.
        EXPECT_EQ(m.area.getY(), cellOnScreen.getY() + static_cast<int>(-(c.row * itemHeight) - (0.5 * f * c.headers + 2)));
        EXPECT_EQ(m.area.getX(), cellOnScreen.getX());
        EXPECT_EQ(m.area.getWidth(), cellOnScreen.getWidth());
        // The client is asked for its tick each time the menu opens, so the same cell can be used
        // again.
        if (c.flags == 0) {
            // No ticked item: a 1 by 1 area at the lower-left corner.
            menu_client().ticked = -1;
            m.popupMenu();
            EXPECT_EQ(m.area, juce::Rectangle<int>(cellOnScreen.getX(), cellOnScreen.getBottom(), 1, 1));
        }
        // Taken off the desktop before dropCell() deletes the table.
        table->removeFromDesktop();
        dropCell();
    }
}

}  // namespace
}  // namespace kiv::test
