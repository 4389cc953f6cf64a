// The toolkit's table header, tree view and drag image as the program extends them: column
// flags replaced without notices, tree drag highlights one at a time, and drop targets that
// snap the drag image, the last with a real pointer drag on the X display.
#include <gtest/gtest.h>

#include <vector>

#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::toolkit {
namespace {

using test::run_until;

struct HeaderNotices : juce::TableHeaderComponent::Listener {
    void tableColumnsChanged(juce::TableHeaderComponent*) override { ++changed; }
    void tableColumnsResized(juce::TableHeaderComponent*) override {}
    void tableSortOrderChanged(juce::TableHeaderComponent*) override { ++sorted; }
    int changed = 0;
    int sorted = 0;
};

juce::Image snapshot(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

bool same_pixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST(TableHeaderFlags, ReplacingFlagsDropsTheSortArrowWithoutNotices)
{
    constexpr int plain = juce::TableHeaderComponent::defaultFlags;
    juce::TableHeaderComponent header;
    juce::TableHeaderComponent unsorted;
    for (auto* h : {&header, &unsorted}) {
        for (int id = 1; id <= 3; ++id)
            h->addColumn("c" + juce::String(id), id, 80, 30, -1, plain);
        h->setBounds(0, 0, 240, 20);
    }
    HeaderNotices notices;
    header.addListener(&notices);
    header.setSortColumnId(2, true);
    // The header tells its listeners on a posted message.
    ASSERT_TRUE(test::run_posted());
    ASSERT_EQ(header.getSortColumnId(), 2);
    const juce::Image sortedImage = snapshot(header);
    ASSERT_FALSE(same_pixels(sortedImage, snapshot(unsorted)));
    notices = {};

    // An unknown id changes nothing.
    header.setColumnPropertyFlags(7, plain);
    EXPECT_EQ(header.getSortColumnId(), 2);
    EXPECT_TRUE(same_pixels(snapshot(header), sortedImage));

    header.setColumnPropertyFlags(2, plain | juce::TableHeaderComponent::draggable);
    ASSERT_TRUE(test::run_posted());
    EXPECT_EQ(header.getSortColumnId(), 0);
    EXPECT_TRUE(same_pixels(snapshot(header), snapshot(unsorted)));
    EXPECT_EQ(notices.changed, 0);
    EXPECT_EQ(notices.sorted, 0);
    EXPECT_EQ(header.getColumnWidth(2), 80);
    EXPECT_TRUE(header.isColumnVisible(2));

    // Sorted bits given back bring the arrow back, again without a notice.
    header.setColumnPropertyFlags(2, plain | juce::TableHeaderComponent::sortedForwards);
    ASSERT_TRUE(test::run_posted());
    EXPECT_EQ(header.getSortColumnId(), 2);
    EXPECT_TRUE(same_pixels(snapshot(header), sortedImage));
    EXPECT_EQ(notices.sorted, 0);
    header.removeListener(&notices);
}

// A tree item that takes any drag; "folder" items may hold others.
class DropItem : public juce::TreeViewItem {
public:
    explicit DropItem(bool folder) : folder_(folder) {}
    bool mightContainSubItems() override { return folder_; }
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override { return true; }

private:
    bool folder_;
};

// Rows of 20 pixels below a hidden root: a folder, then two plain items.
class TreeHighlights : public ::testing::Test {
protected:
    TreeHighlights()
    {
        root.addSubItem(new DropItem(true));
        root.addSubItem(new DropItem(false));
        root.addSubItem(new DropItem(false));
        root.setOpen(true);
        tree.setRootItemVisible(false);
        tree.setRootItem(&root);
        tree.setBounds(0, 0, 200, 200);
        // The tree lays out its rows on a posted message.
        EXPECT_TRUE(test::run_posted());
    }
    ~TreeHighlights() override
    {
        tree.itemDragExit(details(0));
        tree.setRootItem(nullptr);
    }

    juce::DragAndDropTarget::SourceDetails details(int y) { return {"payload", &source, {50, y}}; }

    // What shows after a drag move to y: "box" (the group box, an item tall) and "line" (the
    // insertion line, 12 pixels tall).
    std::vector<std::string> shown_at(int y)
    {
        tree.itemDragMove(details(y));
        std::vector<std::string> out;
        for (auto* child : tree.getChildren())
            if (child->isAlwaysOnTop() && child->isVisible())
                out.push_back(child->getHeight() == 12 ? "line" : "box");
        std::sort(out.begin(), out.end());
        return out;
    }

    juce::Component source;
    DropItem root{true};
    juce::TreeView tree;
};

TEST_F(TreeHighlights, ExclusiveModeShowsTheBoxIntoAnItemAndTheLineBetweenItems)
{
    using Shown = std::vector<std::string>;
    struct Case {
        bool exclusive;
        int y;
        Shown shown;
    };
    // y 10: the middle of the folder (a drop into it); y 22: just below the gap between the
    // folder and the next item (a drop into the root between them).
    const Case cases[] = {
        {false, 10, {"box", "line"}},
        {false, 22, {"box", "line"}},
        {true, 10, {"box"}},
        {true, 22, {"line"}},
        {true, 10, {"box"}},
    };
    EXPECT_FALSE(tree.isMutuallyExclusiveDragHighlighting());
    tree.itemDragEnter(details(10));
    for (const Case& c : cases) {
        tree.setMutuallyExclusiveDragHighlighting(c.exclusive);
        tree.itemDragExit(details(0));
        tree.itemDragEnter(details(c.y));
        EXPECT_EQ(shown_at(c.y), c.shown) << c.exclusive << " y " << c.y;
    }
}

// A target that puts the drag image's corner on a 10-pixel grid (or leaves it, unsnapped).
class GridTarget : public juce::Component, public juce::DragAndDropTarget {
public:
    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDropped(const SourceDetails&) override {}
    void itemSnapDragPosition(const SourceDetails& details, juce::Point<int>& position) override
    {
        offset = details.imageOffset;
        if (snap)
            position = {position.x / 10 * 10, position.y / 10 * 10};
    }
    bool snap = true;
    juce::Point<int> offset;
};

// Starts a drag of a 16-pixel image whose corner is 4 pixels left of and above the mouse.
class DragSource : public juce::Component {
public:
    void mouseDrag(const juce::MouseEvent&) override
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
            if (!container->isDragAndDropActive()) {
                juce::Image image(juce::Image::ARGB, 16, 16, true);
                const juce::Point<int> hold(-4, -4);
                container->startDragging("payload", this, juce::ScaledImage(image), false, &hold);
            }
    }
};

class DragWindow : public test::TestWindow, public juce::DragAndDropContainer {
public:
    DragWindow() : TestWindow({300, 300, 300, 100})
    {
        addAndMakeVisible(source);
        addAndMakeVisible(target);
        source.setBounds(0, 0, 50, 100);
        target.setBounds(100, 0, 200, 100);
    }
    // The drag image: the child that is neither source nor target.
    juce::Component* image()
    {
        for (auto* child : getChildren())
            if (child != &source && child != &target)
                return child;
        return nullptr;
    }
    DragSource source;
    GridTarget target;
};

// Where the toolkit last handled the pointer over a window.
struct HandledPointer : juce::MouseListener {
    void mouseMove(const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    void mouseDrag(const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    juce::Point<int> at{-1, -1};
};

class DragImageSnap : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display)
            GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(test::run_until_viewable(display.get(), window.xwindow()));
        ASSERT_TRUE(test::settle_window(window));
        window.addMouseListener(&handled, true);
    }
    void TearDown() override
    {
        window.removeMouseListener(&handled);
        if (!display)
            return;
        test::set_button(display.get(), 1, false);
        EXPECT_TRUE(test::run_until_button(false));
        test::warp_pointer(display.get(), 20, 20);
    }

    // Moves the pointer to the window's point and waits until the toolkit has handled the move
    // and the drag image has followed or snapped (its corner within 10 pixels left and above of
    // where the mouse puts it).
    juce::Point<int> drag_to(int x, int y)
    {
        const auto screen = window.localPointToGlobal(juce::Point<int>(x, y));
        const bool moves = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() != screen;
        test::warp_pointer(display.get(), screen.x, screen.y);
        if (moves) {
            EXPECT_TRUE(run_until([&] { return handled.at == screen; })) << screen.toString();
        }
        const juce::Point<int> free(x - 4, y - 4);
        run_until_moved(free);
        auto* img = window.image();
        return img ? img->getPosition() : juce::Point<int>(-1000, -1000);
    }
    void run_until_moved(juce::Point<int> free)
    {
        run_until([&] {
            auto* img = window.image();
            if (!img)
                return false;
            const auto d = free - img->getPosition();
            return d.x >= 0 && d.x < 10 && d.y >= 0 && d.y < 10;
        });
    }

    test::TestDisplay display = test::open_test_display();
    DragWindow window;
    HandledPointer handled;
};

TEST_F(DragImageSnap, ATargetOnATenPixelGridMovesTheImageInTenPixelSteps)
{
    const auto start = window.localPointToGlobal(juce::Point<int>(20, 50));
    // The server sends the press after the move: the toolkit handles them in that order.
    test::warp_pointer(display.get(), start.x, start.y);
    test::set_button(display.get(), 1, true);
    ASSERT_TRUE(test::run_until_button(true));
    drag_to(30, 50);
    ASSERT_TRUE(run_until([&] { return window.image() != nullptr; }));

    // Over the target the corner (mouse − 4) lands on the grid of the target's coordinates.
    std::vector<int> corners;
    for (int x = 153; x <= 177; x += 3) {
        const auto at = drag_to(x, 57);
        const auto inTarget = at - window.target.getPosition();
        EXPECT_EQ(inTarget.x % 10, 0) << x;
        EXPECT_EQ(inTarget.y, 50) << x;
        EXPECT_EQ(inTarget.x, (x - 100 - 4) / 10 * 10) << x;
        corners.push_back(inTarget.x);
    }
    EXPECT_EQ(corners.front(), 40);
    EXPECT_EQ(corners.back(), 70);
    EXPECT_EQ(window.target.offset, juce::Point<int>(4, 4));

    // A target that leaves the position alone: the image follows the mouse pixel by pixel.
    window.target.snap = false;
    EXPECT_EQ(drag_to(163, 57), juce::Point<int>(159, 53));
    EXPECT_EQ(drag_to(164, 58), juce::Point<int>(160, 54));
}

}  // namespace
}  // namespace kiv::toolkit
