// The drag list's playlist and photo views in a patcher opened by the program, owned by a box
// of an outside class (a test external): rows painted by the owner between separator lines,
// mouse-downs and selection told to it, the photo grid's layout, refresh and highlight, and an
// owner that paints its photos itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "juceinit/toolkit_setup.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jdrag.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "overlays/box_hints.h"
#include "playlist/playlist_photos.h"
#include "playlist/playlist_view.h"
#include "program_support.h"
#include "reply_recorder.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "view_support.h"

namespace kiv::test::playlist {
namespace {

using kiv::app::playlist::PhotoComponent;
using kiv::app::playlist::PhotoGridComponent;
using kiv::app::playlist::PlaylistComponent;
using kiv::app::playlist::PlaylistItemComponent;

constexpr const char* kEmptyPatcher = R"({ "patcher" : { "fileversion" : 1, "classnamespace" : "box",
  "rect" : [ 40.0, 40.0, 400.0, 300.0 ], "boxes" : [ ], "lines" : [ ] } })";

juce::MouseEvent mouse_at(juce::Component& c, float x, float y, juce::ModifierKeys mods = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p(x, y);
    return juce::MouseEvent(source, p, mods, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 1, false);
}

template <typename T>
T* child_of_type(juce::Component* c)
{
    if (!c)
        return nullptr;
    if (auto* t = dynamic_cast<T*>(c))
        return t;
    for (auto* child : c->getChildren())
        if (auto* t = child_of_type<T>(child))
            return t;
    return nullptr;
}

juce::Image painted(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// The owner box's patcher opened in a view, with its list and grid found in the box's view.
class PlaylistInProgram : public ::testing::Test {
protected:
    // The external in a folder of the search path, so that its class is found by name.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        externals = new TempFolder();
        std::filesystem::copy(KIV_APP_TEST_BUNDLES "/playlist_owner.qvo", externals->path() + "/playlist_owner.qvo",
                              std::filesystem::copy_options::recursive);
        path_addnamed(PATHLIST_KIND_SEARCH, externals->path().c_str(), 0);
    }
    static void TearDownTestSuite()
    {
        path_removenamed(PATHLIST_KIND_SEARCH, externals->path().c_str());
        kiv::app::stop_layers();
        delete externals;
        externals = nullptr;
    }

    // The owner box, made in an empty patcher shown in a view, with the attributes given.
    void open(const std::string& attrs)
    {
        std::ofstream(folder.path() + "/owner.kivpat") << kEmptyPatcher;
        open_in_view(folder.path() + "/owner.kivpat", patcher, view);
        if (HasFatalFailure())
            return;
        const std::string text = "@kivclass playlist_owner @patching_rect 20 20 250 100" + attrs;
        owner = static_cast<object*>(newobject_sprintf(reinterpret_cast<object*>(patcher), "%s", text.c_str()));
        ASSERT_NE(owner, nullptr);
        ASSERT_EQ(object_classname(owner), gensym("playlist_owner"));
        kiv::patcherview::BoxComponent* box = nullptr;
        ASSERT_TRUE(kiv::toolkit::test::run_until([&] {
            box = view->component->boxComponentFromBox(owner);
            return box && box->getContainedComponent();
        }));
        list = child_of_type<PlaylistComponent>(box->getContainedComponent());
        grid = child_of_type<PhotoGridComponent>(box->getContainedComponent());
        ASSERT_NE(list, nullptr) << "the owner's box view holds no playlist";
        ASSERT_NE(grid, nullptr) << "the owner's box view holds no photo grid";
        list->setSize(250, 100);
    }
    void SetUp() override { ear = std::make_unique<ReplyRecorder>("playlist_heard"); }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        ear.reset();
    }
    std::vector<std::string>& heard() { return ear->heard; }
    // A white 40 x 40 PNG in the test's folder: its path.
    std::string whitePhoto()
    {
        const juce::File png = juce::File(folder.path()).getChildFile("photo.png");
        juce::Image picture(juce::Image::RGB, 40, 40, true);
        juce::Graphics(picture).fillAll(juce::Colours::white);
        juce::FileOutputStream out(png);
        juce::PNGImageFormat().writeImageToStream(picture, out);
        return png.getFullPathName().toStdString();
    }
    PlaylistItemComponent* row(int index)
    {
        PlaylistItemComponent* found = nullptr;
        kiv::toolkit::test::run_until([&] {
            const auto* item = list->getRoot()->getSubItem(index);
            found = item ? child_of_type<PlaylistItemComponent>(list->getTree()->getItemComponent(item)) : nullptr;
            return found != nullptr;
        });
        return found;
    }
    void showGrid(int width)
    {
        object_method(owner, gensym("int"), 1L);
        grid->setSize(width, 100);
    }

    static inline TempFolder* externals = nullptr;
    TempFolder folder;
    std::unique_ptr<ReplyRecorder> ear;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    object* owner = nullptr;
    PlaylistComponent* list = nullptr;
    PhotoGridComponent* grid = nullptr;
};

TEST(PlaylistSeparators, StepByTheRowHeightAndAtLeastOnePixel)
{
    struct Case {
        double row;
        int bottom;
        juce::Array<int> lines;
    };
    for (const Case& k : {Case{30, 100, {0, 30, 60, 90}}, Case{25.5, 60, {0, 25, 50}}, Case{0, 3, {0, 1, 2}},
                          Case{0.25, 3, {0, 1, 2}}, Case{-4, 2, {0, 1}}})
        EXPECT_EQ(kiv::app::playlist::playlist_separators(k.row, k.bottom), k.lines) << k.row;
}

TEST(PhotoLayout, ColumnsAndContentHeight)
{
    struct Case {
        int width, photos, columns, height;
    };
    for (const Case& k : {Case{250, 4, 3, 166}, Case{239, 4, 2, 239}, Case{100, 1, 2, 100}, Case{400, 0, 5, 100},
                          Case{101, 3, 2, 101}})
    {
        const int columns = kiv::app::playlist::photo_columns(k.width);
        EXPECT_EQ(columns, k.columns) << k.width;
        EXPECT_EQ(kiv::app::playlist::photo_content_height(k.width, columns, k.photos), k.height) << k.width;
    }
}

// The owner paints each row inside it; the list draws the separators behind, one row height apart.
TEST_F(PlaylistInProgram, RowsArePaintedByTheOwnerBetweenTheSeparators)
{
    open("");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(list->getRoot()->getNumSubItems(), 3);
    ASSERT_NE(row(2), nullptr);
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return row(2)->getWidth() > 0; }));
    const juce::Image image = painted(*list);
    EXPECT_EQ(image.getPixelAt(100, 15).getRed(), juce::Colour::fromFloatRGBA(0.9f, 0.1f, 0.1f, 1).getRed());
    EXPECT_GT(image.getPixelAt(100, 45).getGreen(), 150);
    EXPECT_GT(image.getPixelAt(100, 75).getBlue(), 200);
    for (const int y : {0, 30, 60, 90})
        EXPECT_EQ(image.getPixelAt(0, y).getAlpha(), 255) << "no separator at " << y;
    EXPECT_EQ(image.getPixelAt(0, 15).getAlpha(), 0) << "the rows draw beside the owner's paint";
    EXPECT_EQ(row(1)->getLastPaintedWidth(), 250);
}

// With the reorder handle, a press left of x 9 only arms the drag; at 9 it is the owner's; a
// deselection says 0, as the selection of row 0 does.
TEST_F(PlaylistInProgram, PressesSelectionAndMenusReachTheOwner)
{
    open(" @reorder 1");
    ASSERT_FALSE(HasFatalFailure());
    PlaylistItemComponent* second = row(1);
    ASSERT_NE(second, nullptr);
    second->mouseDown(mouse_at(*second, 8, 5));
    EXPECT_TRUE(heard().empty());
    auto* item = dynamic_cast<kiv::app::playlist::PlaylistItem*>(list->getRoot()->getSubItem(1));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isReorderArmed());
    second->mouseDown(mouse_at(*second, 9, 5));
    EXPECT_FALSE(item->isReorderArmed());
    ASSERT_EQ(heard(), (std::vector<std::string>{"down 1 9"}));
    heard().clear();
    list->getRoot()->getSubItem(2)->setSelected(true, true);
    list->getRoot()->getSubItem(2)->setSelected(false, true);
    EXPECT_EQ(heard(), (std::vector<std::string>{"selected 2", "selected 0"}));
    // Out of range: nothing to repaint.
    list->repaintItem(3);
    list->repaintItem(-1);
}

// Only a row armed by a press on its handle is dragged: as the owner, in the role and under the
// name that the owner gives for the row.
TEST_F(PlaylistInProgram, AnArmedRowIsDraggedAsItsOwner)
{
    open(" @reorder 1");
    ASSERT_FALSE(HasFatalFailure());
    PlaylistItemComponent* second = row(1);
    ASSERT_NE(second, nullptr);
    auto* item = dynamic_cast<kiv::app::playlist::PlaylistItem*>(list->getRoot()->getSubItem(1));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->getDragSourceDescription().toString().isEmpty()) << "a row dragged without its handle";
    second->mouseDown(mouse_at(*second, 4, 5));
    const juce::String description = item->getDragSourceDescription().toString();
    t_jdrag* drag = jdrag_fromstring(description.toRawUTF8());
    ASSERT_NE(drag, nullptr) << description;
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), owner);
    EXPECT_EQ(object_attr_getsym(owner, gensym("dragrole")), gensym("clip"));
    EXPECT_EQ(object_attr_getsym(owner, gensym("dragname")), gensym("row1"));
}

// An owner with no menu items for a row gets no menu (a shown one would hold the test in its
// loop) and hears nothing of the right click.
TEST_F(PlaylistInProgram, ARowWithoutMenuItemsShowsNoMenu)
{
    open(" @menuitems 0");
    ASSERT_FALSE(HasFatalFailure());
    PlaylistItemComponent* first = row(0);
    ASSERT_NE(first, nullptr);
    first->mouseDown(mouse_at(*first, 40, 5, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_TRUE(heard().empty()) << heard().front();
}

// The program's tooltip window shows the owner's hint of the row under the mouse.
TEST_F(PlaylistInProgram, ARowsTooltipIsTheOwnersHint)
{
    open("");
    ASSERT_FALSE(HasFatalFailure());
    PlaylistItemComponent* second = row(1);
    ASSERT_NE(second, nullptr);
    auto* window = dynamic_cast<kiv::patcherview::HintTooltipWindow*>(kiv::patcherview::tooltip_window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTipFor(*second), "row 1");
}

// An owner that rebuilds its rows when one is selected, with a press through the tree's own
// mouse handling (which selects the row and then tells it of the click): the rows are rebuilt
// once the press is over.
TEST_F(PlaylistInProgram, AnOwnerMayRebuildTheRowsWhenOneIsSelected)
{
    open(" @refreshonselect 1");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(row(1), nullptr);
    const juce::TreeViewItem* before = list->getRoot()->getSubItem(1);
    juce::Component* rows = list->getTree()->getViewport()->getViewedComponent();
    ASSERT_NE(rows, nullptr);
    rows->mouseDown(mouse_at(*rows, 100, 45));
    EXPECT_EQ(heard(), (std::vector<std::string>{"selected 1"}));
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return list->getRoot()->getSubItem(1) != before; }));
    EXPECT_EQ(list->getRoot()->getNumSubItems(), 3);
}

// Files and drags dropped on the middle of a row go onto it; between rows or below them, to the
// list at the insert position. The owner's change rebuilds the rows (the row dropped on goes).
TEST_F(PlaylistInProgram, DropsGoOntoARowOrBetweenRows)
{
    open("");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(row(2), nullptr);
    juce::TreeView& tree = *list->getTree();
    struct Case {
        int y;
        const char* told;
    };
    int rows = 3;
    for (const bool files : {true, false})
        for (const Case& k : {Case{45, "1 1"}, Case{58, "2 0"}, Case{400, "end 0"}}) {
            heard().clear();
            const std::string told =
                std::string(files ? "files " : "drag ") +
                (std::string(k.told).rfind("end", 0) == 0 ? std::to_string(rows) + " 0" : std::string(k.told));
            if (files) {
                tree.filesDropped({"/no/such/file.wav"}, 100, k.y);
            } else {
                const juce::String description(jdrag_tostring(jdrag_new()));
                tree.itemDropped(juce::DragAndDropTarget::SourceDetails(description, nullptr, {100, k.y}));
            }
            ++rows;
            EXPECT_EQ(heard(), std::vector<std::string>{told}) << k.y;
            EXPECT_EQ(list->getRoot()->getNumSubItems(), rows) << k.y;
            ASSERT_TRUE(kiv::toolkit::test::run_until([&] {
                return list->getRoot()->getSubItem(rows - 1)->getItemPosition(false).getY() == 30 * (rows - 1);
            })) << "the rebuilt rows are not laid out";
        }
}

// Each refresh rebuilds the photos, one per item; a press moves the highlight frame.
TEST_F(PlaylistInProgram, PhotosAreLaidOutRefreshedAndHighlighted)
{
    open(" @count 6 @source " + whitePhoto());
    ASSERT_FALSE(HasFatalFailure());
    showGrid(250);
    auto& content = grid->getContent();
    ASSERT_EQ(content.getNumPhotos(), 6);
    EXPECT_EQ(content.getColumns(), 3);
    EXPECT_EQ(content.getPhoto(4)->getBounds(), juce::Rectangle<int>(83, 83, 83, 83));
    EXPECT_TRUE(content.getPhoto(0)->hasImage());
    object_method(owner, gensym("refresh"));
    ASSERT_EQ(content.getNumPhotos(), 6) << "a second refresh added photos";
    grid->setSize(239, 100);
    EXPECT_EQ(content.getColumns(), 2);

    PhotoComponent* five = content.getPhoto(5);
    PhotoComponent* two = content.getPhoto(2);
    five->mouseDown(mouse_at(*five, 10, 10));
    EXPECT_EQ(content.getHighlighted(), 5);
    two->mouseDown(mouse_at(*two, 10, 10));
    EXPECT_EQ(content.getHighlighted(), 2);
    EXPECT_EQ(heard(), (std::vector<std::string>{"photo 5", "photo 2"}));
    // The frame: black at alpha 0.4 over the white photo, on the highlighted one only.
    EXPECT_LT(painted(*two).getPixelAt(1, 10).getBrightness(), 0.8f);
    EXPECT_GT(painted(*five).getPixelAt(1, 10).getBrightness(), 0.95f);
}

// An owner that manages its photos leaves them blank until it paints them; a photo whose owner
// gives no source is empty rather than read from nowhere.
TEST_F(PlaylistInProgram, ManagedPhotosAreThePaintOfTheOwner)
{
    open(" @managed 1 @count 2");
    ASSERT_FALSE(HasFatalFailure());
    showGrid(250);
    auto& content = grid->getContent();
    ASSERT_EQ(content.getNumPhotos(), 2);
    EXPECT_FALSE(content.getPhoto(0)->hasImage());
    const juce::Image first = painted(*content.getPhoto(0));
    EXPECT_GT(first.getPixelAt(40, 40).getRed(), 200) << "the owner's paint is missing";
    EXPECT_EQ(first.getPixelAt(0, 0).getAlpha(), 0) << "painted outside the owner's rectangle";
    object_attr_setlong(owner, gensym("managed"), 0);
    object_method(owner, gensym("refresh"));
    ASSERT_EQ(content.getNumPhotos(), 2);
    EXPECT_EQ(content.getPhoto(1)->getPathId(), 0);
    EXPECT_FALSE(content.getPhoto(1)->hasImage());
}

// A tip wider than the area is shrunk to it and put at its left edge; a narrow one is centred
// under the photo, half its height below it.
TEST_F(PlaylistInProgram, PhotoTooltipsAreCentredUnderThePhotoAndKeptInTheArea)
{
    open(" @managed 1 @count 1");
    ASSERT_FALSE(HasFatalFailure());
    showGrid(250);
    PhotoComponent* photo = grid->getContent().getPhoto(0);
    const juce::Rectangle<int> screen = photo->getScreenBounds();
    juce::Rectangle<int> bounds(0, 0, 500, 20);
    photo->updateTooltipBounds("wide", {}, {screen.getX() + 10, 0, 300, 2000}, bounds);
    EXPECT_EQ(bounds, juce::Rectangle<int>(screen.getX() + 10, screen.getBottom() + 10, 300, 20));
    bounds = {0, 0, 40, 20};
    photo->updateTooltipBounds("tip", {}, {0, 0, 4000, 4000}, bounds);
    EXPECT_EQ(bounds, juce::Rectangle<int>(screen.getCentreX() - 20, screen.getBottom() + 10, 40, 20));
}

// The program's tooltip window shows a photo's file name and lets the photo place it.
TEST_F(PlaylistInProgram, TheTooltipWindowShowsAPhotosNameWhereThePhotoPlacesIt)
{
    open(" @count 1 @source " + whitePhoto());
    ASSERT_FALSE(HasFatalFailure());
    showGrid(250);
    PhotoComponent* photo = grid->getContent().getPhoto(0);
    auto* window = dynamic_cast<kiv::patcherview::HintTooltipWindow*>(kiv::patcherview::tooltip_window());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->getTipFor(*photo), "photo.png");
    window->displayTip({5, 5}, "photo.png");
    const juce::Rectangle<int> shown = window->getBounds();
    window->hideTip();
    const juce::Rectangle<int> screen = photo->getScreenBounds();
    EXPECT_EQ(shown.getCentreX(), screen.getCentreX()) << shown.toString();
    EXPECT_EQ(shown.getY(), screen.getBottom() + shown.getHeight() / 2) << shown.toString();
}

}  // namespace
}  // namespace kiv::test::playlist
