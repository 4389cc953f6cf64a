// The photo grid box and its view: the layout and rescaling rules, the selection rules, the drag
// image's cells, loading results from a stand-in controller one per queue pass, and the tiles'
// drawings (SVG names, the no-image picture, thumbnails of same-named files).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/photogrid.h"
#include "browser/photogrid_layout.h"
#include "browser/photogrid_selection.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"

namespace photogrid_tests {
namespace {

using namespace kiv::app::browser;
using kiv::objects::as_method;

TEST(PhotoGridLayout, ColumnsAndContentHeight)
{
    // The expected counts fit width / itemsize rounded down, with the item size raised to at least
    // 80 and the count to at least 2. So 359 at 120 gives 2, 400 at 0 gives 400 / 80 = 5, and 100
    // at 20 gives 100 / 80 = 1, raised to 2.
    const struct {
        int width;
        t_atom_long itemsize;
        int columns;
    } cases[] = {
        {100, 80, 2}, {100, 20, 2}, {360, 120, 3}, {359, 120, 2}, {400, 0, 5}, {240, 80, 3}, {239, 80, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(photogrid_columns(c.width, c.itemsize), c.columns) << c.width << " at " << c.itemsize;
    // The height is the number of rows times the cell side, width / columns, and at least 100.
    // Four tiles in three columns need two rows of 300 / 3 = 100, hence 200 below.
    EXPECT_EQ(photogrid_content_height(300, 3, 0), 100) << "no tiles";
    EXPECT_EQ(photogrid_content_height(300, 3, 4), 200) << "a second, partial row";
    EXPECT_EQ(photogrid_content_height(100, 2, 1), 100) << "one row of 50 grows to 100";
}

TEST(PhotoGridLayout, RescalePlans)
{
    // A plan names the part of the picture to read and where it lands in a w x h cell. Fitting
    // keeps the whole source and rounds the scaled side down: 200 x 50 into 98 x 98 gives 98 x
    // 24.5, so 24. Filling reads a square with the shorter side, 100 of 200, starting at (200 -
    // 100) / 2 = 50 when centred and at 0 otherwise.
    const struct {
        int sw, sh, w, h;
        bool fit, centre;
        juce::Rectangle<int> source, destination;
    } cases[] = {
        {50, 30, 98, 98, true, true, {0, 0, 50, 30}, {0, 0, 50, 30}},        // fit: never enlarged
        {50, 30, 98, 98, true, false, {0, 0, 50, 30}, {0, 0, 50, 30}},
        {200, 100, 98, 98, true, true, {0, 0, 200, 100}, {0, 0, 98, 49}},    // both larger, wider
        {100, 200, 98, 98, true, true, {0, 0, 100, 200}, {0, 0, 49, 98}},    // both larger, taller
        {200, 50, 98, 98, true, true, {0, 0, 200, 50}, {0, 0, 98, 24}},      // lower, wider
        {50, 200, 98, 98, true, true, {0, 0, 50, 200}, {0, 0, 24, 98}},      // higher, narrower
        {200, 100, 98, 98, false, true, {50, 0, 100, 100}, {0, 0, 98, 98}},  // fill crops the middle
        {200, 100, 98, 98, false, false, {0, 0, 100, 100}, {0, 0, 98, 98}},  // or from the left
        {100, 200, 98, 98, false, true, {0, 50, 100, 100}, {0, 0, 98, 98}},
        {100, 200, 98, 98, false, false, {0, 0, 100, 100}, {0, 0, 98, 98}},
    };
    for (const auto& c : cases) {
        const RescalePlan plan = photogrid_rescale_plan(c.sw, c.sh, c.w, c.h, c.fit, c.centre);
        EXPECT_EQ(plan.source, c.source) << c.sw << "x" << c.sh << " fit " << c.fit << " centre " << c.centre;
        EXPECT_EQ(plan.destination, c.destination) << c.sw << "x" << c.sh << " fit " << c.fit;
    }
}

// Ranges are half open, so {i, i + 1} holds just i. The set sorts and merges what it is given, so
// the order of the arguments and repeated ones make no difference.
juce::SparseSet<int> set_of(std::initializer_list<int> indices)
{
    juce::SparseSet<int> s;
    for (int i : indices)
        s.addRange({i, i + 1});
    return s;
}

// size() counts values, not ranges, and s[i] is the i-th lowest value, so the list comes out in
// ascending order whatever the order of selecting.
std::vector<int> list_of(const juce::SparseSet<int>& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.size(); ++i)
        out.push_back(s[i]);
    return out;
}

TEST(PhotoGridSelection, ClicksAndModifierKeys)
{
    // The three flags stand for command, shift and context click, in that order.
    const TileModifiers plain{}, command{true, false, false}, shift{false, true, false}, context{false, false, true};
    // The tiles before are selected in order (the first by a click, the others by command), so
    // the last of them is the anchor.
    const struct {
        const char* what;
        std::vector<int> before;
        int index;
        TileModifiers mods;
        bool multi;
        std::vector<int> after;
        // The anchor expected afterwards, from which a later shift click would extend; -1 when
        // nothing is selected.
        int lastAfter;
    } cases[] = {
        {"plain click", {}, 2, plain, true, {2}, 2},
        {"plain click replaces", {1}, 3, plain, true, {3}, 3},
        {"shift without an anchor acts as a plain click", {}, 3, shift, true, {3}, 3},
        {"shift adds the range to the anchor", {1}, 4, shift, true, {1, 2, 3, 4}, 4},
        {"shift backwards", {4}, 2, shift, true, {2, 3, 4}, 2},
        {"shift past the end is clamped", {3}, 9, shift, true, {3, 4, 5}, 5},
        {"shift on the anchor", {1, 2}, 2, shift, true, {1, 2}, 2},
        {"command adds", {1}, 3, command, true, {1, 3}, 3},
        {"command on the only selected clears it", {2}, 2, command, true, {}, -1},
        {"command on the anchor moves it to the lowest", {1, 3}, 3, command, true, {1}, 1},
        {"plain click on one of several keeps the others", {1, 2, 4}, 2, plain, true, {1, 2, 4}, 4},
        {"without multi-select it replaces", {1, 2}, 2, plain, false, {2}, 2},
        {"without multi-select command is a plain click", {1}, 3, command, false, {3}, 3},
        {"context click on a selected tile changes nothing", {1, 2}, 1, context, true, {1, 2}, 2},
        {"click beyond the tiles clears", {1, 2}, 9, plain, true, {}, -1},
    };
    for (const auto& c : cases) {
        TileSelection s;
        // Six tiles make 5 the highest index. A shift click at 9 from anchor 3 is therefore cut to
        // 5 and selects {3, 4, 5}, while a plain click at 9 counts as a click on empty ground.
        s.setTileCount(6);
        for (size_t i = 0; i < c.before.size(); ++i)
            i == 0 ? s.selectInternal(c.before[i], true) : s.flip(c.before[i]);
        // Set only after the starting tiles are selected, so that a case without multi-select can
        // begin with two of them, as {1, 2} does.
        s.setMultiSelect(c.multi);
        s.selectBasedOnModifiers(c.index, c.mods, false);
        EXPECT_EQ(list_of(s.selected()), c.after) << c.what;
        EXPECT_EQ(s.lastSelected(), c.lastAfter) << c.what;
    }
}

TEST(PhotoGridSelection, WrittenSelectionsKeepOnlyExistingTiles)
{
    TileSelection s;
    s.setTileCount(3);
    // With three tiles the valid indices are 0 to 2, so 3 and 7 are dropped. The anchor becomes
    // the lowest index kept, 0, not the last one written.
    s.set(set_of({0, 2, 3, 7}));
    EXPECT_EQ(list_of(s.selected()), (std::vector<int>{0, 2}));
    EXPECT_EQ(s.lastSelected(), 0);
}

TEST(PhotoGridDragImage, CellsOfASelectionAcrossRowsAndColumns)
{
    // Three columns of 50: tile 1 at (1, 0), 3 at (0, 1), 5 at (2, 1).
    const DragImagePlan plan = photogrid_drag_plan(set_of({1, 3, 5}), 5, 3, 50);
    // Tile i stands at column i % 3 and row i / 3. The first column and first row come from
    // different tiles here: column 0 from tile 3, row 0 from tile 1. The block then spans columns
    // 0 to 2 and rows 0 to 1.
    EXPECT_EQ(plan.firstColumn, 0);
    EXPECT_EQ(plan.firstRow, 0);
    EXPECT_EQ(plan.columns, 3);
    EXPECT_EQ(plan.rows, 2);
    // The offset is the dragged tile's place within the block: tile 5 is two columns and one row
    // in, so (2 * 50, 1 * 50).
    EXPECT_EQ(plan.offset, juce::Point<int>(100, 50));
    const DragImagePlan fromFirst = photogrid_drag_plan(set_of({1, 3, 5}), 1, 3, 50);
    EXPECT_EQ(fromFirst.offset, juce::Point<int>(50, 0)) << "the first tile's own row, one column in";
    // Tile 4 stands at (1, 1), but the block starts at the tile itself, so its offset is zero.
    const DragImagePlan one = photogrid_drag_plan(set_of({4}), 4, 3, 50);
    EXPECT_EQ(one.columns * one.rows, 1);
    EXPECT_EQ(one.offset, juce::Point<int>(0, 0));
}

// The stand-in controller: the results it hands out and what it was told.
struct t_pgcontroller {
    // Must stay the first member, as the code casts freely between object* and the whole struct.
    object ob;
    // A pointer, since the class is registered with a plain byte size and no C++ constructor runs
    // for its members. SetUp allocates both vectors and pgc_free deletes them.
    std::vector<std::string>* heard;
    // Owns its dictionaries. A null entry stands for a result that cannot be had but still takes
    // up an index.
    std::vector<t_dictionary*>* results;
    object* refreshes;  // a box refreshed whenever a result is selected, or null
};

std::vector<std::string>& heard(object* c)
{
    return *reinterpret_cast<t_pgcontroller*>(c)->heard;
}

void pgc_count(t_pgcontroller* x, t_atom_long* count)
{
    x->heard->push_back("results_count");
    *count = static_cast<t_atom_long>(x->results->size());
}
// Gives null both past the end and for a null entry, so a caller can tell the two apart only by
// the count it asked for earlier.
void* pgc_nth(t_pgcontroller* x, t_atom_long index)
{
    x->heard->push_back("getnthresult " + std::to_string(index));
    return index < static_cast<t_atom_long>(x->results->size()) ? (*x->results)[static_cast<size_t>(index)] : nullptr;
}
// The call is logged before the refresh, so calls made by the refresh follow it in the log. The
// test on index also ends the recursion: a refresh itself reports -1, which would otherwise set
// off another refresh without end.
void pgc_selected(t_pgcontroller* x, t_atom_long index)
{
    x->heard->push_back("results_itemselected " + std::to_string(index));
    if (x->refreshes && index >= 0)
        object_method(x->refreshes, gensym("refresh"));
}
void pgc_dblclick(t_pgcontroller* x, t_atom_long index)
{
    x->heard->push_back("results_itemdblclick " + std::to_string(index));
}
// Writes nothing to the log, so requests for titles do not appear in the sequences the tests
// compare.
void pgc_getitem(t_pgcontroller* x, t_atom_long index, t_atom_long, const char** title, const char**, const char**,
                 char*)
{
    // A title for even results only.
    static std::string text;
    // The text is static because the caller reads the title after this returns; the next call
    // overwrites it.
    text = "item " + std::to_string(index);
    *title = index % 2 == 0 ? text.c_str() : nullptr;
}
// Answers with a count of zero and leaves the item pointer untouched.
void pgc_getcontextmenu(t_pgcontroller* x, t_atom_long index, t_atom_long* count, symbol***)
{
    x->heard->push_back("results_getcontextmenu " + std::to_string(index));
    *count = 0;
}
// Other notifications are dropped, so the log does not depend on what else the box announces.
void pgc_notify(t_pgcontroller* x, symbol*, symbol* msg, void*, void*)
{
    if (msg == gensym("results_refreshed"))
        x->heard->push_back("results_refreshed");
}
// Frees what the controller owns, its results and its two vectors. A test that removes a result
// early must erase its entry too, or it would be freed a second time here.
void pgc_free(t_pgcontroller* x)
{
    for (t_dictionary* d : *x->results)
        if (d)
            object_free(d);
    delete x->results;
    delete x->heard;
}

// The stand-in patcher view: the component it is asked to contain.
struct t_pgview {
    object ob;
    // Only noted for comparison with the grid; the view does not own it, and its class has no free
    // method.
    juce::Component* contained;
};
void pgv_getcomponent(t_pgview*, void** out)
{
    *out = nullptr;
}
void pgv_contain(t_pgview* x, object*, juce::Component* c)
{
    x->contained = c;
}

// The stand-in image supplier: a 10 x 10 surface for every tile, and what it was asked.
struct t_pgsupplier {
    object ob;
    // Allocated by the test that makes the supplier and deleted by pgs_free.
    std::vector<std::string>* heard;
};
// The surface has the same size whatever tile is asked for; only the index in the log tells the
// requests apart.
void pgs_supply(t_pgsupplier* x, t_atom_long index, char*, t_atom_long, t_jsurface** out)
{
    x->heard->push_back("supplyimage " + std::to_string(index));
    *out = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 10, 10);
}
void pgs_dimensions(t_pgsupplier* x, t_atom_long width, t_atom_long height)
{
    x->heard->push_back("imagedimensions " + std::to_string(width) + " " + std::to_string(height));
}
// Logs the result index, then 1 or 0 as the last argument asks for playing or not.
void pgs_play(t_pgsupplier* x, object*, t_atom_long index, char*, t_atom_long, t_atom_long play)
{
    x->heard->push_back("playpreview " + std::to_string(index) + " " + std::to_string(play));
}
void pgs_free(t_pgsupplier* x)
{
    delete x->heard;
}

// SetUp calls this for each test while the class registry may already hold the classes. All three
// are registered together, so finding the first is enough to return.
void register_stand_ins()
{
    if (class_findbyname(gensym("nobox"), gensym("photogrid_test_controller")))
        return;
    // There is no constructor method, so whoever calls object_alloc must fill in the fields before
    // sending a message.
    kivclass* c = class_new("photogrid_test_controller", nullptr, as_method(&pgc_free), sizeof(t_pgcontroller),
                            nullptr, 0);
    const struct {
        method m;
        const char* name;
    } methods[] = {
        {as_method(&pgc_count), "results_count"},
        {as_method(&pgc_nth), "getnthresult"},
        {as_method(&pgc_selected), "results_itemselected"},
        {as_method(&pgc_dblclick), "results_itemdblclick"},
        {as_method(&pgc_getitem), "results_getitem"},
        {as_method(&pgc_getcontextmenu), "results_getcontextmenu"},
        {as_method(&pgc_notify), "notify"},
    };
    // The methods take native C arguments such as pointers to counts, not atoms, so they are
    // declared atomtype_cant and called with object_method rather than the typed call.
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    kivclass* v = class_new("photogrid_test_view", nullptr, nullptr, sizeof(t_pgview), nullptr, 0);
    class_addmethod(v, as_method(&pgv_getcomponent), "getcomponent", atomtype_cant, 0);
    class_addmethod(v, as_method(&pgv_contain), "setcontainedcomponent", atomtype_cant, 0);
    class_register(gensym("nobox"), v);
    kivclass* s = class_new("photogrid_test_supplier", nullptr, as_method(&pgs_free), sizeof(t_pgsupplier), nullptr, 0);
    class_addmethod(s, as_method(&pgs_supply), "supplyimage", atomtype_cant, 0);
    class_addmethod(s, as_method(&pgs_dimensions), "imagedimensions", atomtype_cant, 0);
    class_addmethod(s, as_method(&pgs_play), "playpreview", atomtype_cant, 0);
    class_register(gensym("nobox"), s);
}

// A PNG of one colour (or of three vertical stripes) at the path.
void write_png(const std::string& file, int w, int h, std::vector<juce::Colour> stripes)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    // Needs at least one stripe, as it divides by their number. The division rounds down and the
    // last stripe takes what is left: 200 px in three stripes gives 66, 66 and 68.
    const int part = w / static_cast<int>(stripes.size());
    for (size_t i = 0; i < stripes.size(); ++i) {
        g.setColour(stripes[i]);
        const int left = static_cast<int>(i) * part;
        g.fillRect(left, 0, i + 1 == stripes.size() ? w - left : part, h);
    }
    juce::File out(file);
    // The output stream appends to a file that exists, so an older picture at the path has to go
    // first.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// Builds a patcher, a controller and a view for each test; make() then adds the box and its grid.
// Tests usually add results, make the box, send "refresh", run the queue and compare the
// controller's log. The box belongs to the patcher, the result dictionaries to the controller.
class PhotoGridBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, as registering classes and making objects both need the running kernel.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        register_stand_ins();
        // The program's drawings ("no.svg"), found on the search path.
        const auto drawings = std::filesystem::canonical(KIV_EXAMPLES_DIR "/../resources/interfaces");
        path_addnamed(PATHLIST_KIND_SEARCH, drawings.string().c_str(), 0);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        controller_ = static_cast<object*>(
            object_alloc(class_findbyname(gensym("nobox"), gensym("photogrid_test_controller"))));
        ASSERT_NE(controller_, nullptr);
        auto* c = reinterpret_cast<t_pgcontroller*>(controller_);
        // The vectors must exist before the box can send anything, since each logging method
        // writes to them unchecked.
        c->heard = new std::vector<std::string>;
        c->results = new std::vector<t_dictionary*>;
        c->refreshes = nullptr;
        // The box is given only a name, in its controllername attribute; this binding is what
        // leads from the name to the object.
        gensym("photogrid_test_ctl")->binding = controller_;
        view_ = static_cast<t_pgview*>(object_alloc(class_findbyname(gensym("nobox"), gensym("photogrid_test_view"))));
        view_->contained = nullptr;
        ASSERT_NE(view_, nullptr);
    }

    void TearDown() override
    {
        // Cleared before anything is freed, so that the name does not lead to a dead controller.
        // The box then goes with its patcher while the controller and view it uses still exist,
        // and the layers stop last.
        gensym("photogrid_test_ctl")->binding = nullptr;
        if (patcher_)
            object_free(patcher_);
        // A test that frees an object itself sets the member to null, and these checks then pass
        // over it.
        if (controller_)
            object_free(controller_);
        if (view_)
            object_free(view_);
        kiv::app::stop_layers();
    }

    // A box in the patcher, given a grid 300 px wide in the stand-in view.
    void make(const std::string& attributes)
    {
        box_ = jbox_get_object(
            static_cast<object*>(newobject_sprintf(patcher_, "@kivclass photogrid %s", attributes.c_str())));
        ASSERT_NE(box_, nullptr);
        // The box makes its grid in answer to this message and hands it to the view through
        // "setcontainedcomponent". Before it there is no grid to look up.
        object_method(box_, gensym("newpatcherview"), view_);
        grid_ = photogrid_view_of(box_, &view_->ob);
        ASSERT_NE(grid_, nullptr);
        EXPECT_EQ(view_->contained, grid_);
        // Many expected numbers rest on this width: at the default item size it gives three
        // columns of 100 px cells.
        grid_->setSize(300, 300);
    }
    void make_with_controller(const std::string& more = "")
    {
        make("@controllername photogrid_test_ctl " + more);
        // Attaches the controller to the box as a listener. This is how "results_refreshed"
        // reaches pgc_notify; without it load_all would never see the end.
        object_attach_byptr_register(controller_, box_, gensym("nobox"));
    }

    // Builds a result as the box reads it, with the file name at the top and the folder as "path"
    // inside "metadata". No file is written, so a test can name one that does not exist. The
    // dictionary passes to the controller, which frees it.
    void add_result(const std::string& folder, const std::string& file)
    {
        t_dictionary* d = dictionary_new();
        t_dictionary* metadata = dictionary_new();
        dictionary_appendsym(metadata, gensym("path"), gensym(folder.c_str()));
        dictionary_appendsym(d, gensym("filename"), gensym(file.c_str()));
        dictionary_appenddictionary(d, gensym("metadata"), reinterpret_cast<object*>(metadata));
        reinterpret_cast<t_pgcontroller*>(controller_)->results->push_back(d);
    }
    // The entry still counts, so the tiles after it have result indices higher than their tile
    // indices.
    void add_missing_result() { reinterpret_cast<t_pgcontroller*>(controller_)->results->push_back(nullptr); }

    // Empties the log by swapping, so the next comparison covers only the calls made since this
    // one.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        out.swap(heard(controller_));
        return out;
    }
    // Queue passes until the controller reports the end, at most 20.
    void load_all()
    {
        // One pass takes one result and a further one announces the end, so the limit leaves room
        // for 19 results.
        for (int i = 0; i < 20; ++i) {
            sched_dequeue();
            const auto& h = heard(controller_);
            // Only the last entry is looked at and the log is kept, so a test can still compare
            // the whole sequence after loading.
            if (!h.empty() && h.back() == "results_refreshed")
                return;
        }
        ADD_FAILURE() << "loading never ended";
    }
    PhotoGrid2ContentComponent& content() { return grid_->content(); }

    // The tile painted alone into a transparent image of its size.
    juce::Image paint_tile(int index)
    {
        Photo2Component* tile = content().tile(index);
        // Cleared to transparent, so a pixel with alpha 0 is one the tile did not draw.
        juce::Image image(juce::Image::ARGB, tile->getWidth(), tile->getHeight(), true);
        juce::Graphics g(image);
        tile->paint(g);
        return image;
    }
    // A press at (60, 70) is below the play button.
    static juce::MouseEvent event_on(Photo2Component* tile, juce::ModifierKeys mods = {}, int clicks = 1,
                                     juce::Point<float> at = {60.0f, 70.0f})
    {
        // The position is relative to the tile, which is given as both the receiving and the
        // originating component. The last argument says that the mouse was not dragged.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, tile,
                                tile, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
    }
    // Calls the handlers directly, without a window. The tile has to survive mouseDown, since
    // mouseUp goes to the same pointer; a test whose click deletes the tile must send mouseDown
    // alone.
    void press(int index, juce::ModifierKeys mods = {}, int clicks = 1, juce::Point<float> at = {60.0f, 70.0f})
    {
        Photo2Component* tile = content().tile(index);
        const juce::MouseEvent e = event_on(tile, mods, clicks, at);
        tile->mouseDown(e);
        tile->mouseUp(e);
    }
    // Two results of one file, loaded: the second tile is one of its own, as the cached tile is
    // shown already.
    void load_one_file_twice()
    {
        write_png(folder_.path() + "/a.png", 4, 4, {juce::Colours::red});
        add_result(folder_.path(), "a.png");
        add_result(folder_.path(), "a.png");
        make_with_controller();
        object_method(box_, gensym("refresh"));
        load_all();
        // Throws away the calls made while loading, so a test's first comparison starts from its
        // own actions.
        taken();
    }

    kiv::test::TempFolder folder_;
    object* patcher_ = nullptr;
    object* controller_ = nullptr;
    t_pgview* view_ = nullptr;
    // Owned by the patcher and freed with it, so TearDown does not free it.
    object* box_ = nullptr;
    // Valid only while the box has the view; content() reads it unchecked.
    PhotoGrid2Component* grid_ = nullptr;
};

TEST_F(PhotoGridBox, LoadingTakesOneResultPerQueuePassThenAnnouncesTheEnd)
{
    for (const char* f : {"a.png", "b.png", "c.png"}) {
        write_png(folder_.path() + "/" + f, 4, 4, {juce::Colours::red});
        add_result(folder_.path(), f);
    }
    make_with_controller();
    object_method(box_, gensym("refresh"));
    // The refresh asks for the count and clears the controller's selection at once, but fetches no
    // result until the queue runs.
    EXPECT_EQ(taken(), (std::vector<std::string>{"results_count", "results_itemselected -1"}));
    for (int i = 0; i < 3; ++i) {
        sched_dequeue();
        EXPECT_EQ(taken(), std::vector<std::string>{"getnthresult " + std::to_string(i)});
    }
    // The fourth pass finds no result left and only announces the end.
    sched_dequeue();
    EXPECT_EQ(taken(), std::vector<std::string>{"results_refreshed"});
    EXPECT_EQ(content().tileCount(), 3);
    EXPECT_EQ(content().getHeight(), 100) << "one row of three 100 px cells";
    // Tile 2 is in the third column, so its left edge is 2 * 100.
    EXPECT_EQ(content().tile(2)->getBounds(), juce::Rectangle<int>(200, 0, 100, 100));
}

TEST_F(PhotoGridBox, ARefreshWithNoResultsDeselectsThenAnnouncesTheEnd)
{
    make_with_controller();
    object_method(box_, gensym("refresh"));
    // With nothing to fetch, the first pass already announces the end.
    sched_dequeue();
    EXPECT_EQ(taken(), (std::vector<std::string>{"results_count", "results_itemselected -1", "results_refreshed"}));
    EXPECT_EQ(content().tileCount(), 0);
    EXPECT_EQ(content().getHeight(), 100);
}

TEST_F(PhotoGridBox, FreeingTheControllerWhileLoadingStopsIt)
{
    for (const char* f : {"a.png", "b.png"}) {
        write_png(folder_.path() + "/" + f, 4, 4, {juce::Colours::red});
        add_result(folder_.path(), f);
    }
    make_with_controller();
    object_method(box_, gensym("refresh"));
    // One pass loads one of the two results, so the controller goes away in the middle of loading.
    sched_dequeue();
    ASSERT_EQ(content().tileCount(), 1);
    // The symbol holds a plain pointer and must be cleared by hand; otherwise the later refresh
    // would find the freed object by its name.
    gensym("photogrid_test_ctl")->binding = nullptr;
    object_free(controller_);
    controller_ = nullptr;
    for (int i = 0; i < 3; ++i)
        sched_dequeue();
    EXPECT_EQ(content().tileCount(), 1) << "the tile shown stays, no further result is asked for";
    object_method(box_, gensym("refresh"));
    EXPECT_EQ(content().tileCount(), 1) << "without a controller refresh does nothing";
}

TEST_F(PhotoGridBox, ClicksReachTheControllerWithTheResultIndexOfTheTile)
{
    for (const char* f : {"a.png", "c.png"})
        write_png(folder_.path() + "/" + f, 4, 4, {juce::Colours::red});
    add_result(folder_.path(), "a.png");
    // Placed between the two files, so that tile 1 stands for result 2 and a mix-up of the two
    // kinds of index shows.
    add_missing_result();
    add_result(folder_.path(), "c.png");
    make_with_controller();
    object_method(box_, gensym("refresh"));
    load_all();
    taken();
    ASSERT_EQ(content().tileCount(), 2) << "the missing result is skipped";
    EXPECT_EQ(content().tile(1)->resultIndex(), 2);
    press(1);
    // A click count of 2 makes this the second half of a double-click. It adds only the
    // double-click call: the tile is selected already and is not reported again.
    press(1, {}, 2);
    EXPECT_EQ(taken(), (std::vector<std::string>{"results_itemselected 2", "results_itemdblclick 2"}));
    // Count zero and a null pointer ask the call to allocate the atoms itself, which is why they
    // are freed below.
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(box_, gensym("selected"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 1) << "the selection holds tile indices";
    sysmem_freeptr(av);
}

TEST_F(PhotoGridBox, AControllerThatRefreshesOnAClickLeavesTheClickedTileBehind)
{
    // A single file would not do, as its cached tile could be kept through the refresh; the second
    // tile of the same file is deleted.
    load_one_file_twice();
    ASSERT_EQ(content().tileCount(), 2);
    reinterpret_cast<t_pgcontroller*>(controller_)->refreshes = box_;
    Photo2Component* tile = content().tile(1);  // the refresh deletes it
    // Turns null when the component is deleted. After the mouseDown below, only this may be asked
    // about the tile, not the raw pointer.
    juce::Component::SafePointer<Photo2Component> watched(tile);
    tile->mouseDown(event_on(tile));
    reinterpret_cast<t_pgcontroller*>(controller_)->refreshes = nullptr;
    EXPECT_EQ(watched.getComponent(), nullptr) << "the refresh took the tile away";
    // The click reports its tile first, then the refresh it sets off asks for the count and
    // deselects. The handler adds nothing after returning to the deleted tile.
    EXPECT_EQ(taken(), (std::vector<std::string>{"results_itemselected 1", "results_count", "results_itemselected -1"}));
    // The refresh inside the click started a new load, which still has to run to its end.
    load_all();
    EXPECT_EQ(content().tileCount(), 2);
}

TEST_F(PhotoGridBox, TheImageSupplierHearsTheCellSizeAndTheResultIndexOfEachTile)
{
    auto* supplier = static_cast<t_pgsupplier*>(
        object_alloc(class_findbyname(gensym("nobox"), gensym("photogrid_test_supplier"))));
    ASSERT_NE(supplier, nullptr);
    supplier->heard = new std::vector<std::string>;
    const auto free_supplier = [](t_pgsupplier* s) { object_free(s); };
    // Frees the supplier on each way out of the test, including an early return from a failed
    // assertion.
    const std::unique_ptr<t_pgsupplier, decltype(free_supplier)> owned(supplier, free_supplier);
    for (const char* f : {"a.png", "c.png"})
        write_png(folder_.path() + "/" + f, 4, 4, {juce::Colours::red});
    add_result(folder_.path(), "a.png");
    add_missing_result();
    add_result(folder_.path(), "c.png");
    make_with_controller("@playpreview 1");
    object_attr_setobj(box_, gensym("imagesupplier"), supplier);
    object_method(box_, gensym("refresh"));
    load_all();
    ASSERT_EQ(content().tileCount(), 2);
    // Only the last message counts, as the size may be sent more than once while the layout
    // changes.
    EXPECT_EQ(supplier->heard->back(), "imagedimensions 100 100") << "three columns of a 300 px grid";
    supplier->heard->clear();
    paint_tile(1);
    // Painting tile 1 asks for result 2, since the missing result in between takes index 1.
    EXPECT_EQ(*supplier->heard, std::vector<std::string>{"supplyimage 2"});
    EXPECT_FALSE(content().tile(1)->hasNoImage());
    // A press on the play button (a circle of 24 px, 20 px from the top) plays and selects nothing.
    supplier->heard->clear();
    taken();
    // The button reaches from y = 20 to y = 44, so y = 30 hits it, where the default y = 70 of
    // press() would miss.
    press(1, {}, 1, {50.0f, 30.0f});
    EXPECT_EQ(*supplier->heard, std::vector<std::string>{"playpreview 2 1"});
    EXPECT_TRUE(content().tile(1)->isPlaying());
    // This is the tile's index, 1, although the supplier was told the result index, 2.
    EXPECT_EQ(content().previewingIndex(), 1);
    EXPECT_TRUE(content().selection().selected().isEmpty());
    EXPECT_EQ(taken(), std::vector<std::string>{}) << "the mouse-up of a press sends the controller nothing";
    // The supplier is freed when the test body ends, before TearDown would free the patcher, so
    // the patcher and its box have to go by hand here.
    object_free(patcher_);  // the box goes before its supplier
    patcher_ = nullptr;
}

TEST_F(PhotoGridBox, AContextClickChangesNoSelection)
{
    load_one_file_twice();
    // Tile 0 is not selected beforehand, so this covers the context click on an unselected tile,
    // which a plain click would select.
    press(0, juce::ModifierKeys(juce::ModifierKeys::popupMenuClickModifier | juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(content().selection().selected().isEmpty());
    EXPECT_EQ(taken(), std::vector<std::string>{"results_getcontextmenu 0"})
        << "the menu is asked for (it has no items here), nothing is selected";
}

TEST_F(PhotoGridBox, WrittenSelectionKeepsExistingTilesAndNeedsAView)
{
    // Made without a controller; the tiles come from "additem", each with a full path.
    make("");
    for (const char* f : {"a.png", "b.png"}) {
        write_png(folder_.path() + "/" + f, 4, 4, {juce::Colours::red});
        // The temporary vector lives until the end of the whole statement, so the pointer from
        // data() stays valid during the call.
        object_method_typed(box_, gensym("additem"), 1, std::vector<atom>{[&] {
            atom a;
            atom_setsym(&a, gensym((folder_.path() + "/" + f).c_str()));
            return a;
        }()}.data(), nullptr);
    }
    // No queue pass is needed: an added item has its tile at once, unlike a result from a
    // controller.
    ASSERT_EQ(content().tileCount(), 2);
    atom av[3];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 5);
    atom_setlong(av + 2, 0);
    // Writes 1, 5, 0. Index 5 is dropped, as there are only two tiles, and the rest read back in
    // ascending order.
    object_attr_setvalueof(box_, gensym("selected"), 3, av);
    EXPECT_EQ(list_of(content().selection().selected()), (std::vector<int>{0, 1}));
    // The view goes: later messages find no grid and change nothing.
    object_method(box_, gensym("freepatcherview"), view_);
    EXPECT_EQ(photogrid_view_of(box_, &view_->ob), nullptr);
    // The grid went with the view, so the pointer must not be used again, not even through
    // content().
    grid_ = nullptr;
    object_attr_setvalueof(box_, gensym("selected"), 1, av);
    object_method(box_, gensym("refreshpreview"));
    t_atom_long ac = 0;
    atom* out = nullptr;
    object_attr_getvalueof(box_, gensym("selected"), &ac, &out);
    EXPECT_EQ(ac, 0);
    sysmem_freeptr(out);
}

TEST_F(PhotoGridBox, SameNamedFilesInTwoFoldersShowTheirOwnPictures)
{
    const std::string red = folder_.path() + "/red";
    const std::string blue = folder_.path() + "/blue";
    juce::File(red).createDirectory();
    juce::File(blue).createDirectory();
    write_png(red + "/pic.png", 20, 20, {juce::Colours::red});
    write_png(blue + "/pic.png", 20, 20, {juce::Colours::blue});
    add_result(red, "pic.png");
    add_result(blue, "pic.png");
    // With this kind the tile draws the file's own picture, which lets the colour tell the two
    // files apart.
    make_with_controller("@kind imagefile");
    object_method(box_, gensym("refresh"));
    load_all();
    ASSERT_EQ(content().tileCount(), 2);
    EXPECT_NE(content().tile(0), content().tile(1));
    EXPECT_EQ(paint_tile(0).getPixelAt(50, 50), juce::Colours::red);
    EXPECT_EQ(paint_tile(1).getPixelAt(50, 50), juce::Colours::blue);
    // A later query finds only the second file: its tile is not the first file's cached one.
    auto* results = reinterpret_cast<t_pgcontroller*>(controller_)->results;
    // The dictionary is freed and its entry erased together, as pgc_free frees each entry left in
    // the vector.
    object_free((*results)[0]);
    results->erase(results->begin());
    taken();
    object_method(box_, gensym("refresh"));
    load_all();
    ASSERT_EQ(content().tileCount(), 1);
    // Index 0 now stands for the blue file. A tile kept under the bare name "pic.png" would still
    // show red.
    EXPECT_EQ(paint_tile(0).getPixelAt(50, 50), juce::Colours::blue);
}

TEST_F(PhotoGridBox, TheDragImageOfASelectionAcrossRowsAndColumnsHoldsItsCells)
{
    make("@kind imagefile");
    write_png(folder_.path() + "/a.png", 20, 20, {juce::Colours::red});
    // Six tiles at 300 px make two rows of three. One red file is enough, as only the drawn cells
    // matter.
    for (int i = 0; i < 6; ++i) {
        atom a;
        atom_setsym(&a, gensym((folder_.path() + "/a.png").c_str()));
        object_method_typed(box_, gensym("additem"), 1, &a, nullptr);
    }
    ASSERT_EQ(content().tileCount(), 6);
    content().setSelectedItems(set_of({1, 3, 5}));
    juce::Point<int> offset;
    const juce::Image image = content().getDragImageForSelectedItems(5, offset);
    EXPECT_EQ(offset, juce::Point<int>(200, 100)) << "tile 5 is two columns right of and a row below the first";
    // The selection reaches over columns 0 to 2 and rows 0 to 1, so the image is 3 * 100 by 2 *
    // 100.
    ASSERT_EQ(image.getWidth(), 300);
    ASSERT_EQ(image.getHeight(), 200);
    EXPECT_EQ(image.getPixelAt(150, 50), juce::Colours::red) << "tile 1's cell";
    EXPECT_EQ(image.getPixelAt(50, 150), juce::Colours::red) << "tile 3's cell";
    EXPECT_EQ(image.getPixelAt(50, 50).getAlpha(), 0) << "tile 0 is not selected";
    // Tile 4 covers x 100 to 199 in the second row. The point lies at its right edge, next to the
    // selected tile 5, and so also catches a neighbour drawn too wide.
    EXPECT_EQ(image.getPixelAt(198, 150).getAlpha(), 0) << "tile 4 is not selected";
}

TEST_F(PhotoGridBox, NamesAndPathsBeyondThePathBufferAreRefused)
{
    // None of these files is written; it is the length of the names that counts. The overlong part
    // is tried in three places: the folder of a result, its file name and the path of an added
    // item.
    const std::string folder = folder_.path() + "/" + std::string(2100, 'd');
    add_result(folder, "a.png");
    add_result(folder_.path(), std::string(2100, 'f') + ".png");
    make_with_controller();
    atom a;
    atom_setsym(&a, gensym((folder_.path() + "/" + std::string(3000, 'n')).c_str()));
    object_method_typed(box_, gensym("additem"), 1, &a, nullptr);
    object_method(box_, gensym("refresh"));
    // A refused result must not stall the loading, so the end is still announced.
    load_all();
    EXPECT_EQ(content().tileCount(), 0);
}

TEST_F(PhotoGridBox, SnippetFilesShowTheImageTheyKeep)
{
    make("@kind snippetfile");
    write_png(folder_.path() + "/pic.png", 20, 20, {juce::Colours::red});
    juce::MemoryBlock png;
    juce::File(folder_.path() + "/pic.png").loadFileAsData(png);
    const std::string with = folder_.path() + "/with.kivsnip";
    const std::string without = folder_.path() + "/without.kivsnip";
    // The PNG bytes go as base64 into the "image" entry of the snippet's JSON. The stream is a
    // temporary and closes with the statement, so the file is complete before "additem" names it.
    std::ofstream(with) << R"({"patcher": {"snippetinfo": {"image": ")" << juce::Base64::toBase64(png.getData(), png.getSize())
                        << R"("}, "boxes": []}})";
    std::ofstream(without) << R"({"patcher": {"snippetinfo": {}, "boxes": []}})";
    for (const std::string& f : {with, without}) {
        atom a;
        atom_setsym(&a, gensym(f.c_str()));
        object_method_typed(box_, gensym("additem"), 1, &a, nullptr);
    }
    ASSERT_EQ(content().tileCount(), 2);
    EXPECT_EQ(paint_tile(0).getPixelAt(50, 50), juce::Colours::red);
    // The picture is thrown away; the tile is painted so that the flag below is read after it has
    // looked for its image.
    paint_tile(1);
    EXPECT_TRUE(content().tile(1)->hasNoImage());
}

TEST_F(PhotoGridBox, ThumbnailsFitOrFillTheirCell)
{
    make("@scalingmode 1");
    // Green is spelled out because the toolkit's named green is the darker 0xff008000.
    const juce::Colour r = juce::Colours::red, g = juce::Colour(0xff00ff00), b = juce::Colours::blue;
    juce::Image small(juce::Image::ARGB, 50, 30, true);
    small.clear(small.getBounds(), r);
    const juce::Image fitted = content().rescaleImagePreservingSquareness(small, 98, 98);
    // A 50 x 30 picture is not enlarged into 98 x 98, so (49, 29) is its last pixel and the points
    // one step further are empty.
    EXPECT_EQ(fitted.getPixelAt(49, 29), r);
    EXPECT_EQ(fitted.getPixelAt(50, 29).getAlpha(), 0) << "right of the picture: the transparent background";
    EXPECT_EQ(fitted.getPixelAt(0, 30).getAlpha(), 0) << "below it";
    // Red covers x 0 to 49, green 50 to 149 and blue 150 to 199, so the colours near the edges
    // tell which part was cut out.
    juce::Image wide(juce::Image::ARGB, 200, 100, true);
    wide.clear({0, 0, 50, 100}, r);
    wide.clear({50, 0, 100, 100}, g);
    wide.clear({150, 0, 50, 100}, b);
    object_attr_setlong(box_, gensym("scalingmode"), 0);
    // Filling takes the middle 100 px, x 50 to 149, which is all green; any red or blue at the
    // edges would mean a shifted cut.
    const juce::Image centred = content().rescaleImagePreservingSquareness(wide, 98, 98);
    EXPECT_EQ(centred.getPixelAt(5, 49), g);
    EXPECT_EQ(centred.getPixelAt(92, 49), g);
    object_attr_setlong(box_, gensym("centeringmode"), 0);
    const juce::Image left = content().rescaleImagePreservingSquareness(wide, 98, 98);
    // Cut from the left, the source is x 0 to 99. Scaled to 98 px the change from red to green
    // falls at 49, so 5 is red and 92 is green.
    EXPECT_EQ(left.getPixelAt(5, 49), r);
    EXPECT_EQ(left.getPixelAt(92, 49), g);
}

TEST_F(PhotoGridBox, OnlyALowerCaseSvgNameIsAnSvgAndATileWithoutImageDrawsTheNoImagePicture)
{
    make_with_controller();
    // Neither file holds a drawing, so only the name can decide which counts as an SVG.
    for (const char* f : {"a.SVG", "b.svg"})
        std::ofstream(folder_.path() + "/" + f) << "not a drawing";
    add_result(folder_.path(), "a.SVG");
    add_result(folder_.path(), "b.svg");
    object_method(box_, gensym("refresh"));
    load_all();
    ASSERT_EQ(content().tileCount(), 2);
    EXPECT_FALSE(content().tile(0)->isSvg());
    EXPECT_TRUE(content().tile(1)->isSvg());
    const juce::Image bogus = paint_tile(0);
    EXPECT_TRUE(content().tile(0)->hasNoImage()) << "kind empty, no supplier: no image";
    struct Counts {
        int inside = 0, outside = 0, white = 0;
    };
    // Sorts the drawn pixels of a 100 px tile into the middle square, 20 to 79 both ways, and the
    // border around it. Near-white ones, above 240 in all three channels, are counted as well
    // wherever they lie, so that slight blending at the edges of letters does not matter.
    const auto count = [](const juce::Image& image) {
        Counts c;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x) {
                const juce::Colour p = image.getPixelAt(x, y);
                if (p.getAlpha() == 0)
                    continue;
                (x >= 20 && x < 80 && y >= 20 && y < 80 ? c.inside : c.outside)++;
                if (p.getRed() > 240 && p.getGreen() > 240 && p.getBlue() > 240)
                    ++c.white;
            }
        return c;
    };
    const Counts titled = count(bogus);
    EXPECT_GT(titled.inside, 100) << "the no-image drawing in the middle 60%";
    // Nothing at all is drawn in the border, so the title stays within the middle square too.
    EXPECT_EQ(titled.outside, 0);
    paint_tile(1);
    EXPECT_TRUE(content().tile(1)->hasNoImage()) << "an SVG that does not load has no image either";
    const Counts untitled = count(paint_tile(1));
    EXPECT_GT(untitled.inside, 100);
    // The controller gives titles to even results only, so tile 1 shows the same drawing without
    // one and the extra white pixels come from the text.
    EXPECT_GT(titled.white, untitled.white) << "the title ('item 0') in white";
}


}  // namespace
}  // namespace photogrid_tests
