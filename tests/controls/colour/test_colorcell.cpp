// The colour cell of data views against a data view whose client keeps one cell value and logs
// the cell changes it is sent.
#include "colour_fixture.h"
#include "kiv/dataview_cell_kinds.h"
#include "kiv/dataview_table_component.h"
#include "kiv/dictformat.h"
#include "kiv/jcolorcell.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jcolorwell.h"
#include "kiv/jdataview.h"
#include "kiv/jdrag.h"

namespace kiv::test::colour {
namespace {

using kiv::controls::colour::ColorCustomComponent;

// The client carries no data of its own. Its methods work on value() and changes(), which are
// shared by the whole program, so a test can use one client at a time and the fixture has to empty
// both between tests.
struct tcellclient {
    object ob;
};

// The atoms the cell reads and writes. An atom can hold a bare dictionary pointer, so a test that
// stores one must clear this before freeing the dictionary.
std::vector<atom>& value()
{
    static std::vector<atom> v;
    return v;
}
std::vector<std::string>& changes()
{
    static std::vector<std::string> log;
    return log;
}

// argc is used both ways: on entry it is the room in the caller's argv, on return the number of
// atoms written.
void tcellclient_getcellvalue(tcellclient*, symbol*, void*, t_atom_long* argc, atom* argv)
{
    // Taking the smaller count keeps a long value from overrunning the caller's array; an empty
    // value returns zero atoms.
    const t_atom_long n = std::min<t_atom_long>(*argc, static_cast<t_atom_long>(value().size()));
    std::copy(value().begin(), value().begin() + n, argv);
    *argc = n;
}
void tcellclient_set(tcellclient*, symbol*, void*, t_atom_long argc, atom* argv)
{
    // The log keeps the number of atoms but not their contents, because the form written back
    // (four or six atoms) is what the tests tell apart.
    changes().push_back("set " + std::to_string(argc));
    // A lone dictionary is logged but not stored, so value() keeps no pointer to an object whose
    // lifetime the sender controls.
    if (!(argc == 1 && atomisdictionary(argv)))
        value().assign(argv, argv + argc);
}
// Every cell of the column is a colour cell editing "bgcolor".
void tcellclient_kind(tcellclient*, symbol*, void*, int* kind, long* flags, symbol** options)
{
    *kind = kiv::toolkit::kCellColour;
    *flags = 0;
    *options = gensym("bgcolor");
}
void tcellclient_begin(tcellclient*, symbol*, void*)
{
    changes().push_back("begin");
}
void tcellclient_end(tcellclient*, symbol*, void*)
{
    changes().push_back("end");
}

std::vector<atom> parsed(const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    // The array is allocated by the parser and belongs to this function, so the atoms are copied
    // out before it is freed. A quoted name such as "Live Foreground" becomes a single symbol
    // atom.
    atom_setparse(&ac, &av, text);
    std::vector<atom> out(av, av + ac);
    sysmem_freeptr(av);
    return out;
}

// Builds a data view with one column and one row, and a cell for it that stands outside any table.
// Tests can then drive the cell directly through setState, proxyNotify and the drop methods, and
// read the outcome from value() and changes().
class ColourCell : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        style_initclass();
        jdrag_initclass();
        jdataview_initclass();
        colorpopup_initclass();
        colorwell_initclass();
        // The suite can be set up more than once in a process, for instance when tests are
        // repeated, so the class is registered only if it is not found.
        if (!class_findbyname(gensym("nobox"), gensym("tcellclient"))) {
            kivclass* c = class_new("tcellclient", nullptr, nullptr, sizeof(tcellclient), nullptr, 0);
            class_addmethod(c, as_method(&tcellclient_getcellvalue), "getcellvalue", atomtype_cant, 0);
            class_addmethod(c, as_method(&tcellclient_set), "cellset", atomtype_cant, 0);
            class_addmethod(c, as_method(&tcellclient_begin), "cellbegin", atomtype_cant, 0);
            class_addmethod(c, as_method(&tcellclient_end), "cellend", atomtype_cant, 0);
            class_addmethod(c, as_method(&tcellclient_kind), "cellkind", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
    }
    static void TearDownTestSuite() { colorpopup_freepalettes(); }

    void SetUp() override
    {
        changes().clear();
        value().clear();
        client = make("tcellclient");
        dv = static_cast<t_jdataview*>(jdataview_new());
        jdataview_setclient(dv, client);
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("value"), nullptr);
        // These three names must match the methods registered for the client class. With them each
        // edit reaches the client as begin, set and end.
        jcolumn_setvaluemsg(c, gensym("cellset"), gensym("cellbegin"), gensym("cellend"));
        t_jdataview_section* s = jdataview_newsection(dv, "colours", nullptr, nullptr, 1, 0);
        // The client is also the row's element, so the messages for this row's cell arrive at the
        // same object.
        jdataview_addrowtosection(dv, s, client);
        section = s;
        patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        view = make("patcherview");
        // The popup's hidden well is created in this patcher, so the view needs one before a cell
        // can open its popup.
        object_attr_setobj(view, gensym("patcher"), patcher);
        cell = std::make_unique<ColorCustomComponent>(dv, s, 0, gensym("value"), gensym("bgcolor"), view);
        cell->setSize(100, 20);
    }

    void TearDown() override
    {
        // The cell goes first because it was given the data view, the section and the view, and
        // may still have a popup open.
        cell.reset();
        // The current popup is asked for again after each free, so the loop ends once none is
        // left.
        while (object* p = colorpopup_current())
            object_free(p);
        object_free(view);
        // Null when a test has already freed the patcher itself.
        if (patcher)
            object_free(patcher);
        object_free(dv);
        object_free(client);
        value().clear();
    }

    // The cell reads the value as a paint would.
    void show(const char* text)
    {
        // The atoms are replaced before setState, which reads them through the data view. Changing
        // value() alone would leave the cell with what it read earlier.
        value() = parsed(text);
        cell->setState();
    }

    object* client = nullptr;
    t_jdataview* dv = nullptr;
    object* patcher = nullptr;
    object* view = nullptr;
    t_jdataview_section* section = nullptr;
    std::unique_ptr<ColorCustomComponent> cell;
};

TEST_F(ColourCell, ValueShapes)
{
    struct Case {
        const char* value;
        int mode;
        bool on;
        juce::Colour colour;
    };
    const juce::Colour red = juce::Colours::red;
    const juce::Colour clear_blue = juce::Colour::fromFloatRGBA(0, 0, 1, 0.5f);
    // The number of atoms selects the mode: three or four give a plain colour (mode 0), five give
    // mode 1, and the twelve-atom form gives mode 2. In that form the sixth atom says whether the
    // dynamic colour is in use; it is 0 here, so dynamicOn stays false.
    for (const Case& c : {Case{"1. 0. 0.", 0, false, red}, Case{"0. 0. 1. 0.5", 0, false, clear_blue},
                          Case{"1. 0. 0. 1. 0", 1, false, red},
                          Case{"1. 0. 0. 1. live_fg 0 0. 1. 0. 1. \"Live Foreground\" -1", 2, false, red}}) {
        show(c.value);
        EXPECT_EQ(cell->mode(), c.mode) << c.value;
        EXPECT_EQ(cell->dynamicOn(), c.on) << c.value;
        EXPECT_EQ(cell->colour(), c.colour) << c.value;
    }
    // Values of other shapes leave the cell as it was.
    for (const char* odd : {"1. 0.", "1. 0. 0. 1. 1. 1.", "a b c"}) {
        // These have two, six and three atoms, the last three being symbols. The mode 2 and red
        // expected here are left from the final case above, so the order of the two loops matters.
        show(odd);
        EXPECT_EQ(cell->mode(), 2) << odd;
        EXPECT_EQ(cell->colour(), red) << odd;
    }
}

TEST_F(ColourCell, ThreeNumbersShowOpaqueAndWriteBackFour)
{
    show("0. 1. 0.");
    EXPECT_TRUE(cell->colour().isOpaque());
    t_fillspec picked{};
    picked.color = t_jrgba{0, 0, 1, 1};
    // A colour change outside a transaction brings its own begin and end. The value read had three
    // atoms, but the write always includes alpha, hence "set 4".
    cell->proxyNotify(gensym("colorchange"), nullptr, &picked);
    EXPECT_EQ(changes(), (std::vector<std::string>{"begin", "set 4", "end"}));
    ASSERT_EQ(value().size(), 4u);
    EXPECT_EQ(atom_getfloat(&value()[2]), 1);
}

TEST_F(ColourCell, DynamicColourInUseShowsItsHumanName)
{
    // The same form as in ValueShapes with the sixth atom at 1. The effective colour then comes
    // from atoms seven to ten, 0 1 0 1, which is green, instead of the red in the first four.
    show("1. 0. 0. 1. live_fg 1 0. 1. 0. 1. \"Live Foreground\" -1");
    EXPECT_EQ(cell->mode(), 2);
    EXPECT_TRUE(cell->dynamicOn());
    EXPECT_EQ(cell->effectiveColour(), juce::Colour::fromFloatRGBA(0, 1, 0, 1));
    EXPECT_EQ(cell->shownName(), "Live Foreground");
    // Painting reads the value and draws the name; it must not disturb what was read.
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    juce::Graphics g(image);
    cell->paint(g);
    EXPECT_EQ(cell->shownName(), "Live Foreground");
}

TEST_F(ColourCell, DragsOnlyPlainColours)
{
    show("1. 0. 0. 1.");
    // Parsing the payload back checks that a drop target could read it, not merely that it is
    // non-empty.
    t_jdrag* drag = jdrag_fromstring(cell->dragPayload().toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(jdrag_matchdragrole(drag, gensym("color"), 0));

    t_dictionary* fill = dictionary_sprintf("@type color @color 1 0 0 1");
    // One atom holding a dictionary is the form of a fill. It is placed in value() directly
    // because the client's set method would not store it.
    value().resize(1);
    atom_setobj(&value()[0], fill);
    cell->setState();
    EXPECT_TRUE(cell->isFill());
    EXPECT_TRUE(cell->dragPayload().isEmpty());
    // value() still points at the dictionary, so it is emptied before the free; a later read by
    // the cell would otherwise follow a dangling pointer.
    value().clear();
    object_free(fill);
}

TEST_F(ColourCell, ASliderDragInThePopupIsOneCellChange)
{
    show("1. 0. 0. 1.");
    // Once a transaction is open, colour changes send just their set. Three changes therefore log
    // one begin, three sets and one end, where three separate changes would log three full
    // brackets.
    cell->proxyNotify(gensym("colorwell_begintransaction"), nullptr, nullptr);
    for (double g : {0.1, 0.2, 0.3}) {
        t_fillspec f{};
        f.color = t_jrgba{1, g, 0, 1};
        cell->proxyNotify(gensym("colorchange"), nullptr, &f);
    }
    cell->proxyNotify(gensym("colorwell_endtransaction"), nullptr, nullptr);
    EXPECT_EQ(changes(), (std::vector<std::string>{"begin", "set 4", "set 4", "set 4", "end"}));
}

TEST_F(ColourCell, DroppedColourWritesSixAtomsInModeTwoAndFourOtherwise)
{
    struct Case {
        const char* value;
        const char* written;
    };
    // Mode 1 is read from five atoms but written as four, like a plain colour; mode 2 is the case
    // that writes six.
    for (const Case& c : {Case{"1. 0. 0. 1. live_fg 1 0. 1. 0. 1. \"Live Foreground\" -1", "set 6"},
                          Case{"1. 0. 0. 1.", "set 4"}, Case{"1. 0. 0. 1. 0", "set 4"}}) {
        show(c.value);
        // The log is emptied on each pass, so the comparison below sees this drop alone.
        changes().clear();
        const juce::String payload = jdrag_color_tostring(gensym("color"), 0, gensym(""), 0, 0, 0, 1, 1);
        const juce::DragAndDropTarget::SourceDetails details(payload, nullptr, {5, 5});
        EXPECT_TRUE(cell->isInterestedInDragSource(details)) << c.value;
        cell->itemDropped(details);
        EXPECT_EQ(changes(), (std::vector<std::string>{"begin", c.written, "end"})) << c.value;
        // Blue is the third atom in both written forms, so one check serves all cases.
        EXPECT_EQ(atom_getfloat(&value()[2]), 1) << c.value;
    }
    // Text from elsewhere is no drag of ours.
    const juce::DragAndDropTarget::SourceDetails other(juce::String("0x1234"), nullptr, {5, 5});
    EXPECT_FALSE(cell->isInterestedInDragSource(other));
}

TEST_F(ColourCell, ClickOutsideClosesThePopupAndDoesNotReopenIt)
{
    show("1. 0. 0. 1.");
    ASSERT_TRUE(cell->returnKeyPressed());
    ASSERT_NE(cell->popup(), nullptr);
    EXPECT_EQ(colorpopup_current(), cell->popup());

    object_method(cell->proxy(), gensym("clickinscreen"));
    EXPECT_EQ(cell->popup(), nullptr);
    EXPECT_EQ(colorpopup_current(), nullptr);
    // A click that closes the popup may land on the cell and ask it to open again. The request
    // that follows the close must be swallowed, or such a click could never leave the popup
    // closed.
    cell->popUpColourSelector();
    EXPECT_EQ(cell->popup(), nullptr);
}

// What the popup announces through the hidden well reaches the cell: a slider drag bracketed by
// the well's transaction is one cell change.
TEST_F(ColourCell, PopupDragThroughTheHiddenWellIsOneCellChange)
{
    show("1. 0. 0. 1.");
    cell->popUpColourSelector();
    ASSERT_NE(cell->popup(), nullptr);
    // The fixture's patcher starts empty, so its first object is the well that opening the popup
    // created.
    object* well = jpatcher_get_firstobject(patcher);
    ASSERT_NE(well, nullptr);
    // Whatever opening the popup may have logged is dropped, so that the drag is compared on its
    // own.
    changes().clear();
    object_method(well, gensym("colornotify"), gensym("colorwell_begintransaction"));
    for (double g : {0.1, 0.2}) {
        const t_jrgba c{1, g, 0, 1};
        // The colour goes to the well, not to the cell: it has to pass from the well through the
        // cell's proxy to the client for a set to be logged.
        object_method(well, gensym("updatecolor"), &c);
    }
    object_method(well, gensym("colornotify"), gensym("colorwell_endtransaction"));
    EXPECT_EQ(changes(), (std::vector<std::string>{"begin", "set 4", "set 4", "end"}));
}

// The data view's patcher may go first: its boxes take the hidden well and the popup with them,
// and the cell must not free them again.
TEST_F(ColourCell, HiddenWellFreedWithItsPatcherIsForgotten)
{
    show("1. 0. 0. 1.");
    cell->popUpColourSelector();
    ASSERT_NE(cell->popup(), nullptr);
    object_free(patcher);
    // Tells TearDown that the patcher is gone, which would otherwise be freed twice.
    patcher = nullptr;
    EXPECT_EQ(cell->popup(), nullptr);
    EXPECT_EQ(colorpopup_current(), nullptr);
    // Closing and destroying the cell here, after the well and the popup have gone, runs both of
    // its clean-up paths against objects that no longer exist.
    cell->ownerClosing();
    cell.reset();
}

// A data view's table builds the colour cell for kind 4 once the maker is installed and shows the
// value's colour in it, following later values; without a maker the cell is left to its text.
TEST_F(ColourCell, ADataViewTableShowsKindFourAsASwatch)
{
    // The maker is a setting for the whole program. The destructor clears it even when a failed
    // ASSERT leaves the test early, so later tests do not inherit it.
    struct MakerReset {
        ~MakerReset() { kiv::toolkit::set_colour_cell_maker(nullptr); }
    } reset;
    // The table now asks the client for the kind of each cell in this column, and tcellclient_kind
    // answers with the colour kind.
    jcolumn_setrowcomponentmsg(jdataview_getnamedcolumn(dv, gensym("value")), gensym("cellkind"));
    t_jdataview_section* s = section;
    value() = parsed("1. 0. 0. 1.");
    // Builds a new table on each call, so rows made without a maker cannot be mistaken for those
    // made with one. The update is delivered by calling the handler directly, without waiting for
    // the message loop.
    auto shown = [&] {
        auto table = std::make_unique<kiv::toolkit::DataViewComponent>(dv);
        table->setSize(240, 120);
        table->patchervis(view);
        table->resized();
        table->handleNotification(dv, gensym("update"), nullptr);
        return table;
    };
    const int id = static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv, gensym("value"))));
    // Renders the component off screen and samples its middle pixel, so the swatch is judged by
    // what is painted and no window is needed.
    auto centre = [&](juce::Component& c) {
        const juce::Image image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
        return image.getPixelAt(c.getWidth() / 2, c.getHeight() / 2);
    };

    kiv::toolkit::set_colour_cell_maker(nullptr);
    {
        // The list keeps a plain placeholder where the view builds no cell.
        auto plain = shown();
        EXPECT_EQ(dynamic_cast<kiv::toolkit::DataTableComponent*>(plain->getList()->getSectionCellComponent(s, 0, id)),
                  nullptr);
    }

    kiv::toolkit::set_colour_cell_maker(&kiv::controls::colour::make_colour_table_cell);
    auto table = shown();
    auto* made = dynamic_cast<kiv::toolkit::DataTableComponent*>(table->getList()->getSectionCellComponent(s, 0, id));
    ASSERT_NE(made, nullptr);
    // The size is checked first because the middle pixel says nothing about the swatch in a cell
    // that was not laid out.
    ASSERT_GT(made->getWidth(), 20);
    ASSERT_GT(made->getHeight(), 8);
    EXPECT_EQ(centre(*made), juce::Colours::red);

    value() = parsed("0. 0. 1. 1.");
    table->handleNotification(dv, gensym("update"), nullptr);
    // Looked up again because an update may rebuild the row's components, which would leave the
    // earlier pointer dangling.
    made = dynamic_cast<kiv::toolkit::DataTableComponent*>(table->getList()->getSectionCellComponent(s, 0, id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(centre(*made), juce::Colours::blue);
    // The table goes before TearDown frees the data view it was built on.
    table.reset();
}

// The open popup's click screen covers the data view, not its window: a click on the view (the
// cell's own place included) closes the popup and takes the screen away; the rest of the window
// keeps its clicks.
TEST_F(ColourCell, PopupClickScreenCoversTheDataViewOnly)
{
    struct MakerReset {
        ~MakerReset() { kiv::toolkit::set_colour_cell_maker(nullptr); }
    } reset;
    kiv::toolkit::set_colour_cell_maker(&kiv::controls::colour::make_colour_table_cell);
    jcolumn_setrowcomponentmsg(jdataview_getnamedcolumn(dv, gensym("value")), gensym("cellkind"));
    value() = parsed("1. 0. 0. 1.");
    juce::Component window;
    window.setSize(400, 300);
    // The window is never put on the desktop, but getComponentAt passes over components that are
    // not marked visible.
    window.setVisible(true);
    auto table = std::make_unique<kiv::toolkit::DataViewComponent>(dv);
    window.addAndMakeVisible(*table);
    // The table takes the top left 240 by 120 of a 400 by 300 window, so the point 300, 200 used
    // below lies outside it.
    table->setBounds(0, 0, 240, 120);
    table->patchervis(view);
    table->resized();
    table->handleNotification(dv, gensym("update"), nullptr);
    const int id = static_cast<int>(jcolumn_getid(jdataview_getnamedcolumn(dv, gensym("value"))));
    auto* made = dynamic_cast<kiv::toolkit::DataTableComponent*>(table->getList()->getSectionCellComponent(section, 0, id));
    ASSERT_NE(made, nullptr);
    // Kept in window coordinates, so that the same point can be tested while the screen is up and
    // again after it has gone.
    const juce::Point<int> onCell = window.getLocalPoint(made, made->getLocalBounds().getCentre());

    ASSERT_TRUE(made->returnKeyPressed());
    ASSERT_NE(colorpopup_current(), nullptr);
    juce::Component* screen = table->getClickScreen();
    ASSERT_NE(screen, nullptr);
    // Bounds are relative to the parent, so equality with the table's local bounds means that the
    // screen fills the table exactly.
    EXPECT_EQ(screen->getBounds(), table->getLocalBounds());
    EXPECT_EQ(window.getComponentAt(onCell), screen);
    EXPECT_EQ(window.getComponentAt(300, 200), &window);

    const auto at = screen->getLocalPoint(&window, onCell).toFloat();
    const auto now = juce::Time::getCurrentTime();
    // A single click without a drag, built by hand in the screen's own coordinates, since
    // mouseDown expects positions relative to the component that receives it.
    const juce::MouseEvent down(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.f, 0.f, 0.f, 0.f, 0.f,
                                screen, screen, now, at, now, 1, false);
    screen->mouseDown(down);
    EXPECT_EQ(colorpopup_current(), nullptr);
    EXPECT_EQ(table->getClickScreen(), nullptr);
    // With the screen gone the point must reach the cell again, either the cell itself or a
    // component inside it.
    EXPECT_TRUE(made->isParentOf(window.getComponentAt(onCell)) || window.getComponentAt(onCell) == made);
    table.reset();
}

}  // namespace
}  // namespace kiv::test::colour
