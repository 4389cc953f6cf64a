// The data view's table drawn into images, its auto-sized columns, and the cell components it
// keeps, rebuilds or drops.
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::DataTableComponent;

// The image starts out cleared, so a pixel with non-zero alpha was drawn by the call under test.
juce::Image blank(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true);
}

t_jrgba rgba(double r, double g, double b, double a)
{
    return {r, g, b, a};
}

// Fills an area larger than the rows need and samples it: nothing may be painted over the rows
// themselves, and the stripes below must carry on as if the rows did.
TEST_F(Table, StripesGoOnBelowTheLastRowInTheSameParity)
{
    attachClient();
    std::vector<Row> rows{{"a"}, {"b"}, {"c"}};
    addRows(rows);
    t_jrgba odd = rgba(1, 0, 0, 1), even = rgba(0, 0, 1, 1);
    jdataview_setrowcolor1(dv, &odd);
    jdataview_setrowcolor2(dv, &even);
    CountingTable& t = show(100, 200);
    juce::Image img = blank(100, 200);
    {
        juce::Graphics g(img);
        t.paintBackground(g, 0, 0, 100, 200);
    }
    // Three rows of 18 under a 22-pixel header: the free area starts at 76 with row 3, odd.
    EXPECT_EQ(img.getPixelAt(50, 70).getAlpha(), 0);
    // Row 3 covers y 76 to 93, row 4 covers 94 to 111, and so on in steps of 18. So 80 falls in
    // row 3 (red), 100 in row 4 (blue), 120 in row 5 (red), 170 in row 8 (blue) and 195 in row 9
    // (red), which the image's bottom edge cuts short.
    const struct {
        int y;
        juce::Colour colour;
    } bands[] = {{80, juce::Colours::red}, {100, juce::Colours::blue}, {120, juce::Colours::red}, {170, juce::Colours::blue}, {195, juce::Colours::red}};
    for (const auto& b : bands)
        EXPECT_EQ(img.getPixelAt(50, b.y), b.colour) << b.y;
}

// Nothing here gives the table keyboard focus. The select colour has alpha 1.0, so half of it is
// about 128 of 255; the tolerance of 2 absorbs rounding.
TEST_F(Table, ASelectedRowOfAnUnfocusedTableUsesHalfTheSelectAlpha)
{
    attachClient();
    std::vector<Row> rows{{"a"}};
    addRows(rows);
    t_jrgba red = rgba(1, 0, 0, 1);
    jdataview_setselectcolor(dv, &red);
    CountingTable& t = show();
    juce::Image img = blank(50, 18);
    {
        juce::Graphics g(img);
        t.paintSectionRowBackground(g, section(), 0, 50, 18, true);
    }
    // The pixel comes back with its colour separated from its alpha, so red must stay near 255
    // although the fill is half transparent.
    const juce::Colour c = img.getPixelAt(10, 9);
    EXPECT_NEAR(c.getAlpha(), 128, 2);
    EXPECT_GT(c.getRed(), 250);
    EXPECT_EQ(c.getGreen() + c.getBlue(), 0);
}

// The alpha of the pixels in a rectangle: the largest.
int max_alpha(const juce::Image& img, juce::Rectangle<int> r)
{
    // An empty rectangle leaves this at 0, the same answer as an area where nothing was drawn.
    int most = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            most = std::max(most, static_cast<int>(img.getPixelAt(x, y).getAlpha()));
    return most;
}

// Paints the same cell without and with a client, to show that the lines do not depend on the
// client answering with a text.
TEST_F(Table, ACellWithoutTextStillGetsGridAndSeparatorLines)
{
    std::vector<Row> rows{{"MMMMMMMM"}};
    addRows(rows);
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_setpaintcellseparator(dv, 1);
    // The pass without a client has to come first, since the test has no step that detaches one
    // again.
    for (bool withClient : {false, true}) {
        if (withClient)
            attachClient();
        CountingTable& t = show();
        juce::Image img = blank(60, 20);
        {
            juce::Graphics g(img);
            t.paintSectionCell(g, section(), 0, static_cast<int>(jcolumn_getid(a)), 60, 20, false);
        }
        // The lines lie in column 59 and row 19 of the 60 by 20 image. Stopping at 58 by 18 keeps
        // them, and one more pixel on both sides, out of the text measurement.
        const int text = max_alpha(img, {0, 0, 58, 18});
        if (withClient)
            EXPECT_GT(text, 100) << "the client's text is drawn";
        else
            EXPECT_EQ(text, 0) << "no text without an answer";
        // Hue and strength are checked apart: withAlpha(1.0f) drops the transparency for the
        // colour comparison, and the next check wants alpha 51, which is 0.2 * 255. The vertical
        // line is white, the horizontal one black.
        EXPECT_EQ(img.getPixelAt(59, 5).withAlpha(1.0f), juce::Colours::white);
        EXPECT_NEAR(img.getPixelAt(59, 5).getAlpha(), 51, 2);
        EXPECT_EQ(img.getPixelAt(20, 19).withAlpha(1.0f), juce::Colours::black);
        EXPECT_NEAR(img.getPixelAt(20, 19).getAlpha(), 51, 2);
    }
}

// The right-most column with a drawn pixel, or -1.
int right_edge(const juce::Image& img)
{
    // Walks leftwards in strips one pixel wide and as high as the image, so the first strip with
    // any alpha is the right edge of the ink.
    for (int x = img.getWidth() - 1; x >= 0; --x)
        if (max_alpha(img, {x, 0, 1, img.getHeight()}) > 0)
            return x;
    return -1;
}

// Draws one text too long for its cell twice and compares where the ink ends, since the return
// value does not reveal the clipping.
TEST_F(Table, TheInfoButtonReserveShortensTheText)
{
    CountingTable& t = show();
    const juce::String text = juce::String::repeatedString("W", 40);
    int edges[2];
    for (bool reserve : {false, true}) {
        juce::Image img = blank(100, 20);
        juce::Graphics g(img);
        const float width = t.drawTextInCell(g, juce::Colours::black, text, 0, 100, 20, 0, reserve);
        // The width returned is that of the full text, with or without the reserve. Callers can
        // therefore use it to tell how much room the text would need.
        EXPECT_FLOAT_EQ(width, t.font.getStringWidthFloat(text));
        // The bool serves as the index: 0 holds the edge without the reserve, 1 the edge with it.
        edges[reserve] = right_edge(img);
    }
    // The text box ends at 4 + 96 without the reserve and 17 (0.5 * 20 + 7) pixels earlier with it.
    EXPECT_LT(edges[0], 100);
    // Without the reserve the ink must reach past 83, into the strip the button would take. With
    // it the ink has to end between 72 and 82: the 12 pixels of slack allow for a last glyph that
    // does not fit, yet a text cut far too short still fails.
    EXPECT_GT(edges[0], 100 - 17);
    EXPECT_LT(edges[1], 100 - 17);
    EXPECT_GT(edges[1], 100 - 17 - 12);
}

// Takes one column through the sources of its width in turn: the minimum, the header label, the
// zoom, the cell text and finally the fixed width. The steps build on each other, so their order
// matters.
TEST_F(Table, AutoSizedWidthsOfColumns)
{
    attachClient();
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    jcolumn_setautosize(a, 1);
    const int ida = static_cast<int>(jcolumn_getid(a));
    CountingTable& t = show();
    const double label = t.font.getStringWidthFloat(t.getHeader()->getColumnName(ida));
    // There are no rows yet, so the label alone competes with the minimum of 32. A label 10 wide
    // gives 32 + 8 = 40.
    EXPECT_EQ(t.getColumnAutoSizeWidthForSection(section(), ida), static_cast<int>(std::max(32.0, label) + 8));

    jcolumn_setlabel(a, gensym("a rather long column header name"));
    // The expected width is read back from the header after this notification, so the check
    // follows the name the header really shows.
    t.handleNotification(dv, gensym("columnnamechanged"), a);
    const double longLabel = t.font.getStringWidthFloat(t.getHeader()->getColumnName(ida));
    // If the label were not wider than the minimum, the next check could pass without the label
    // having been used.
    ASSERT_GT(longLabel, 32.0);
    EXPECT_EQ(t.getColumnAutoSizeWidthForSection(section(), ida), static_cast<int>(longLabel + 8));

    kiv::toolkit::DataViewHost zoomed;
    zoomed.zoomOf = [](object*, juce::AffineTransform& tr, double& z) {
        tr = juce::AffineTransform::scale(1.5f);
        z = 1.5;
        return true;
    };
    kiv::toolkit::set_dataview_host(zoomed);
    // The zoom applies to the unrounded sum, which is rounded once at the end. A label of 150.7
    // gives 158.7 * 1.5 = 238.05, so 238; scaling the already truncated 158 would give 237.
    EXPECT_EQ(t.getColumnAutoSizeWidthForSection(section(), ida), juce::roundToInt((longLabel + 8) * 1.5));
    // The host is set for the whole toolkit, not for this table, so it must be put back before the
    // unscaled checks below.
    kiv::toolkit::set_dataview_host({});

    // A menu cell's text gets room for its arrows.
    jcolumn_setlabel(a, gensym("a"));
    // With the long label still in the header, the header could win over the cell text and hide
    // what the rows contribute.
    t.handleNotification(dv, gensym("columnnamechanged"), a);
    std::vector<Row> rows{{"a text wider than the header"}};
    addRows(rows);
    jcolumn_setrowcomponentmsg(a, gensym("cellkind"));
    const double textWidth = t.font.getStringWidthFloat(juce::String(rows[0].text));
    // The same text is measured for both kinds, so the 20 pixels added for kind 5 are the one
    // difference.
    for (int kind : {2, 5}) {
        table_client().kind = kind;
        EXPECT_EQ(t.getColumnAutoSizeWidthForSection(section(), ida),
                  static_cast<int>(textWidth + (kind == 5 ? 20 : 0) + 8))
            << kind;
    }

    jcolumn_setautosize(a, 0);
    // With auto-sizing off the text no longer counts, and a width of 0 stands for no width set,
    // which yields 100.
    a->width = 0;
    EXPECT_EQ(t.getColumnAutoSizeWidthForSection(section(), ida), 100);
}

// Covers both ends of the hint's range: a client that leaves it empty, and one that fills all the
// room it is given.
TEST_F(Table, AHintFillingTheWholeBufferIsCutAtItsEnd)
{
    attachClient();
    std::vector<Row> rows{{"a"}};
    addRows(rows);
    const int id = static_cast<int>(jcolumn_getid(jdataview_addcolumn(dv, gensym("a"), nullptr)));
    CountingTable& t = show();
    EXPECT_EQ(t.getSectionCellTooltip(section(), 0, id), "");
    table_client().tooltipFill = 'h';
    const juce::String hint = t.getSectionCellTooltip(section(), 0, id);
    // 2047 is 2048 less one place for the ending zero. The check for nothing but "h" shows that no
    // bytes from beyond the client's text were taken in.
    EXPECT_EQ(hint.length(), 2047);
    EXPECT_TRUE(hint.containsOnly("h"));
}

// Sets up two rows and one column whose cell kind comes from the client, starting at kind 2. The
// data view knows the rows by address, so the vector must not grow or be reassigned while a test
// runs.
class CellRefresh : public Table {
protected:
    void SetUp() override
    {
        Table::SetUp();
        attachClient();
        addRows(rows);
        column = jdataview_addcolumn(dv, gensym("a"), nullptr);
        jcolumn_setrowcomponentmsg(column, gensym("cellkind"));
        id = static_cast<int>(jcolumn_getid(column));
        table_client().kind = 2;
    }
    RecordingCell* cellAt(int row)
    {
        // Looks up what the list holds now. Null means either no component for that cell or one
        // that is not a RecordingCell.
        return dynamic_cast<RecordingCell*>(table->getList()->getSectionCellComponent(section(), row, id));
    }
    // Swaps the row object at index 0, as a sort does, without telling the table.
    void replaceFirstRow()
    {
        // The row count and the index stay the same, so the row object's address is the one thing
        // that tells the old cell from the right one.
        jdataview_deleterow(dv, &rows[0]);
        jdataview_insertrow(dv, 0, &other);
    }

    std::vector<Row> rows{{"one"}, {"two"}};
    Row other{"other"};
    t_jcolumn* column = nullptr;
    int id = 0;
};

// Hands cells straight to the refresh call, the way a list does. The call takes the component
// over: it returns the same one, returns another after deleting it, or deletes it and returns
// null, so the test frees none itself.
TEST_F(CellRefresh, KeepsRebuildsOrDropsACellByRowObjectAndKind)
{
    CountingTable& t = show();
    auto* existing = new RecordingCell(&t, 0, gensym(""));
    existing->setRowRef(&rows[0]);
    // A SafePointer turns null when its component is deleted. Comparing raw addresses would not
    // prove a deletion, as a new cell may be allocated where the old one was.
    juce::Component::SafePointer<juce::Component> alive(existing);

    // Same row object, another kind: kept, refreshed.
    table_client().kind = 3;
    EXPECT_EQ(t.refreshComponentForSectionCell(section(), 0, id, false, existing), existing);
    EXPECT_EQ(existing->calls, (std::vector<std::string>{"setState", "initialize"}));
    EXPECT_EQ(existing->row, 0);
    EXPECT_EQ(existing->columnId, id);

    // Another row object, same kind, editing: rebuilt and put into editing again.
    existing->editing = true;
    // The cell still refers to row object 0 but is now asked to show row 1, as happens when a list
    // reuses components while scrolling.
    juce::Component* rebuilt = t.refreshComponentForSectionCell(section(), 1, id, false, existing);
    EXPECT_EQ(alive.getComponent(), nullptr);
    auto* cell = dynamic_cast<RecordingCell*>(rebuilt);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->getRowRef(), &rows[1]);
    // The edit call has to come last, once the new cell has its state and has been initialized.
    EXPECT_EQ(cell->calls, (std::vector<std::string>{"setState", "initialize", "edit"}));

    // Kind 0 deletes it.
    juce::Component::SafePointer<juce::Component> second(rebuilt);
    table_client().kind = 0;
    EXPECT_EQ(t.refreshComponentForSectionCell(section(), 1, id, false, rebuilt), nullptr);
    EXPECT_EQ(second.getComponent(), nullptr);
}

// Goes through notifications instead of direct refresh calls, so the list itself must end up
// holding the replacement or nothing, not the pointer it held before.
TEST_F(CellRefresh, ACellChangeNeverLeavesADeletedCellInTheList)
{
    CountingTable& t = show();
    // Makes the list build its cells now, so there is a component for the notification to work on.
    t.getList()->updateContent();
    RecordingCell* first = cellAt(0);
    ASSERT_NE(first, nullptr);
    juce::Component::SafePointer<juce::Component> alive(first);
    t_celldesc cell{0, id, section(), 0};

    passed.clear();
    t.handleNotification(dv, gensym("1cellchanged"), &cell);
    EXPECT_EQ(cellAt(0), first) << "same row object: the cell stays";
    EXPECT_EQ(passed, std::vector<std::string>{"1cellchanged"});

    // The swap goes unannounced, so the table has to find out from the row object while it handles
    // the next cell change.
    replaceFirstRow();
    t.handleNotification(dv, gensym("1cellchanged"), &cell);
    EXPECT_EQ(alive.getComponent(), nullptr);
    ASSERT_NE(cellAt(0), nullptr);
    EXPECT_EQ(cellAt(0)->getRowRef(), &other);

    // A column change reaches every row's cell; kind 0 drops them all from the list.
    table_client().kind = 0;
    passed.clear();
    t.handleNotification(dv, gensym("columnchanged"), &cell);
    EXPECT_EQ(cellAt(0), nullptr);
    EXPECT_EQ(cellAt(1), nullptr);
    EXPECT_EQ(passed, std::vector<std::string>{"columnchanged"});
    passed.clear();
    t.handleNotification(dv, gensym("columnchanged"), &cell);
    EXPECT_TRUE(passed.empty()) << "no cell components: not passed on";
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// A patcher view that answers "patchercomponent" with a component the test can delete first.
struct pcview {
    // Comes first in the struct, so the object's address and the pcview's are the same and the
    // cast after object_alloc holds.
    object ob;
    juce::Component* component;
};

void pcview_patchercomponent(pcview* x, juce::Component** out)
{
    *out = x->component;
}

// Deletes two things the table points to, behind its back, and checks that the pointers become
// null and that later calls cope with that.
TEST_F(CellRefresh, PointersTheTableKeepsDoNotOutliveWhatTheyPointTo)
{
    using kiv::objects::as_method;
    // A registered class outlives the test, so a repeated run finds it here instead of registering
    // it twice.
    kivclass* c = class_findbyname(gensym("nobox"), gensym("dvpcview"));
    if (!c) {
        c = class_new("dvpcview", nullptr, nullptr, sizeof(pcview), nullptr, 0);
        class_addmethod(c, as_method(&pcview_patchercomponent), "patchercomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* view = static_cast<pcview*>(object_alloc(c));
    clients.push_back(&view->ob);

    // The patcher component deleted while the table still listens to it.
    auto patcherComponent = std::make_unique<juce::Component>();
    patcherComponent->setSize(300, 300);
    view->component = patcherComponent.get();
    // Made directly and not through show(), so the test decides when it dies: after the patcher
    // component, which its destructor must then leave alone.
    auto t = std::make_unique<CountingTable>(dv);
    t->patchervis(&view->ob);
    ASSERT_EQ(t->patcherComponent, patcherComponent.get());
    patcherComponent.reset();
    EXPECT_EQ(t->patcherComponent, nullptr);
    t.reset();

    // A pop-up cell that the list drops on its own refresh.
    CountingTable& shown = show();
    shown.getList()->updateContent();
    ASSERT_NE(cellAt(0), nullptr);
    // Set by hand, to stand for a cell whose pop-up is open when the list drops it.
    shown.popupCell = cellAt(0);
    table_client().kind = 0;
    t_celldesc cell{0, id, section(), 0};
    shown.handleNotification(dv, gensym("columnchanged"), &cell);
    ASSERT_EQ(cellAt(0), nullptr);
    EXPECT_EQ(shown.popupCell, nullptr);
    // Runs once more with no pop-up cell left. A stale pointer would make this call reach into the
    // deleted component.
    shown.obscuring(nullptr, true);
}

}  // namespace
}  // namespace kiv::test
