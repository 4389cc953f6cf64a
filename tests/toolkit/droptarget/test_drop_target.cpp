// The drop target with real windows and input: toolkit drags made with the pointer, files
// dropped from another X client, and what the receiving kernel object hears.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "droptarget/display_fixture.h"
#include "dragdrop/jdrag_internal.h"
#include "kiv/dragdata.h"
#include "kiv/dragrecipient.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "support/gui_window.h"
#include "support/xdnd_source.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;
using kiv::toolkit::test::run_for;
using kiv::toolkit::test::run_until;
using kiv::toolkit::test::TestWindow;
using kiv::toolkit::test::XdndSource;

class Target : public juce::Component, public kiv::toolkit::DragRecipient {
public:
    explicit Target(object* receiver) : DragRecipient(this), receiver_(receiver) {}
    object* getDragReceiver() override { return receiver_; }
    void* getDragReference() override { return this; }

private:
    object* receiver_;
};

// Starts a toolkit drag of the payload when the mouse drags it.
class Source : public juce::Component {
public:
    juce::String payload;
    void mouseDrag(const juce::MouseEvent&) override
    {
        if (auto* c = juce::DragAndDropContainer::findParentDragContainerFor(this); c && !c->isDragAndDropActive())
            c->startDragging(payload, this);
    }
};

// A window with a drag source on its left and a drop target on its right.
class Window : public TestWindow, public juce::DragAndDropContainer {
public:
    explicit Window(object* receiver) : TestWindow({100, 100, 400, 200}), target(receiver)
    {
        addAndMakeVisible(source);
        addAndMakeVisible(target);
        source.setBounds(0, 0, 200, 200);
        target.setBounds(200, 0, 200, 200);
    }
    Source source;
    Target target;
};

// The pointer and its first button over a window, through the X server as a user moves them;
// each step waits until the toolkit has handled it.
class Pointer : private juce::MouseListener {
public:
    Pointer(Display* d, juce::Component& window) : d_(d), window_(window) { window_.addMouseListener(this, true); }
    ~Pointer() override
    {
        if (down_)
            release();
        window_.removeMouseListener(this);
    }
    void move_to(juce::Point<int> p)
    {
        const bool moves = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() != p;
        XTestFakeMotionEvent(d_, -1, p.x, p.y, CurrentTime);
        XFlush(d_);
        if (moves) {
            EXPECT_TRUE(run_until([&] { return handled_ == p; })) << p.toString();
        }
    }
    // Moves in small steps, as a hand does.
    void glide_to(juce::Point<int> from, juce::Point<int> to)
    {
        for (int i = 1; i <= 20; ++i)
            move_to(from + (to - from) * i / 20);
    }
    void press()
    {
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XFlush(d_);
        down_ = true;
        EXPECT_TRUE(kiv::toolkit::test::run_until_button(true));
    }
    void release()
    {
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XFlush(d_);
        down_ = false;
        EXPECT_TRUE(kiv::toolkit::test::run_until_button(false));
    }

private:
    // Where the toolkit last handled the pointer over the window.
    void mouseMove(const juce::MouseEvent& e) override { handled_ = e.getScreenPosition(); }
    void mouseDrag(const juce::MouseEvent& e) override { handled_ = e.getScreenPosition(); }
    void mouseEnter(const juce::MouseEvent& e) override { handled_ = e.getScreenPosition(); }

    Display* d_;
    juce::Component& window_;
    juce::Point<int> handled_{-1, -1};
    bool down_ = false;
};

std::vector<std::string> starting_with(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& line : drag_journal())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

bool heard(const std::string& line)
{
    return std::find(drag_journal().begin(), drag_journal().end(), line) != drag_journal().end();
}

using DropTarget = DragOnDisplay;

// Drags the payload from the window's source to the target's centre; the button stays down.
juce::Point<int> drag_over(Window& w, Pointer& pointer)
{
    const auto from = w.source.getScreenBounds().getCentre();
    const auto to = w.target.getScreenBounds().getCentre();
    pointer.move_to(from);
    pointer.press();
    pointer.glide_to(from, to);
    return to;
}

TEST_F(DropTarget, AcceptedDragsWithoutActionsFailAtTheDrop)
{
    static const std::vector<Action> one = {{"act_a", false}};
    struct Case {
        const char* name;
        const std::vector<Action>* actions;
        std::vector<std::string> last;
    };
    for (const Case& c : {Case{"no actions", nullptr, {"dragfail"}},
                          Case{"one action", &one, {"dragdrop 100 100", "act_a 0"}}}) {
        SCOPED_TRACE(c.name);
        drag_journal().clear();
        treceiver* r = receiver(c.actions);
        r->run_drop = true;
        Window w(&r->ob);
        ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), w.xwindow()));
        t_jdrag* d = drag_of({dragged("a")});
        w.source.payload = jdrag_tostring(d);
        Pointer pointer(display.get(), w);
        const auto at = drag_over(w, pointer);
        pointer.release();
        ASSERT_TRUE(run_until([&] { return heard("dragfail") || !starting_with("dragdrop").empty(); }));
        ASSERT_GE(drag_journal().size(), c.last.size());
        EXPECT_EQ(std::vector<std::string>(drag_journal().end() - static_cast<long>(c.last.size()), drag_journal().end()),
                  c.last);
        EXPECT_EQ(drag_journal().front(), "acceptsdrag");
        EXPECT_EQ(starting_with("dragenter").size(), 1u);
        EXPECT_FALSE(heard(c.actions ? "dragfail" : "dragdrop 100 100"));
        if (c.actions) {
            // The drop's screen position is where a drop menu would open.
            EXPECT_EQ(juce::Point<int>(d->screen_x, d->screen_y), at);
        }
    }
}

TEST_F(DropTarget, ARefusedDragThatCouldBeAcceptedHoversWithMovesEveryHalfSecond)
{
    static const std::vector<Action> one = {{"act_a", false}};
    treceiver* r = receiver(nullptr, 0);
    r->could_accept = 1;
    Window w(&r->ob);
    ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), w.xwindow()));
    w.source.payload = jdrag_tostring(drag_of({dragged("a")}));
    Pointer pointer(display.get(), w);
    drag_over(w, pointer);
    ASSERT_TRUE(heard("acceptsdrag") && heard("couldacceptdrag"));
    ASSERT_FALSE(starting_with("dragenter").empty());

    // The pointer rests: only the repeat sends moves, at the pointer's place in the target. The
    // timer's phase depends on when the drag entered, so the gaps are measured, not a count.
    drag_journal().clear();
    std::vector<std::chrono::steady_clock::time_point> times;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (times.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        run_for(5);
        while (times.size() < drag_journal().size())
            times.push_back(std::chrono::steady_clock::now());
    }
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(starting_with("dragmove"), std::vector<std::string>(3, "dragmove 100 100"));
    for (size_t i = 1; i < times.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
        EXPECT_GT(gap, 350) << i;
        EXPECT_LT(gap, 5000) << i;  // the margin is for a loaded machine
    }

    // The receiver asks again and now offers an action: the drop runs it.
    r->actions = &one;
    r->ask_again = true;
    r->run_drop = true;
    ASSERT_TRUE(run_until([&] { return heard("acceptsdrag"); }));
    pointer.release();
    ASSERT_TRUE(run_until([&] { return heard("act_a 0"); }));
    EXPECT_FALSE(heard("dragfail"));
}

// Folders of files dropped from the operating system: one on the search path, one not.
class FileDrop : public DropTarget {
protected:
    void SetUp() override
    {
        DropTarget::SetUp();
        if (IsSkipped())
            return;
        // Folders of this run's own: the kernel keeps what it learnt of earlier ones.
        static int runs = 0;
        root = fs::path(::testing::TempDir()) /
               ("kiv_filedrop_" + std::to_string(getpid()) + "_" + std::to_string(++runs));
        fs::create_directories(root / "found");
        fs::create_directories(root / "elsewhere");
        for (const char* f : {"found/loop.txt", "elsewhere/notes.txt", "elsewhere/third.txt"})
            std::ofstream(root / f) << "x";
        char kernel_form[MAX_PATH_CHARS];
        path_nameconform((root / "found").c_str(), kernel_form, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
        path_addnamed(1, kernel_form, 0);
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_frompathname(kernel_form, &found, name), 0);
    }
    void TearDown() override
    {
        // The search path goes back to what it was.
        if (found)
            path_removepath(found);
        DropTarget::TearDown();
        if (!root.empty())
            fs::remove_all(root);
    }
    std::string uri(const char* f) const { return "file://" + (root / f).string() + "\r\n"; }
    std::string kernel(const char* f) const
    {
        char out[MAX_PATH_CHARS];
        path_nameconform((root / f).c_str(), out, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
        return out;
    }
    fs::path root;
    short found = 0;
};

TEST_F(FileDrop, ItemsAreMadeOnceAndFoundFilesGetTheirBareNames)
{
    static const std::vector<Action> one = {{"act_a", false}};
    for (bool freed_at_drop : {false, true}) {
        SCOPED_TRACE(freed_at_drop ? "receiver freed by its drop" : "receiver stays");
        drag_journal().clear();
        jdrag_new();  // another drag in between: the same files make new items
        treceiver* r = receiver(&one);
        if (freed_at_drop)
            made.pop_back();  // frees itself
        r->note_items = true;
        r->mark_last = true;
        r->free_at_drop = freed_at_drop;
        Window w(&r->ob);
        ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), w.xwindow()));
        XdndSource source(display.get());
        // The gesture leaves the target for the source and comes back: a second interest test.
        const auto centre = w.target.getScreenBounds().getCentre();
        const auto outcome = source.drop(w.xwindow(), centre, "text/uri-list",
                                         uri("found/loop.txt") + uri("elsewhere/notes.txt") + uri("elsewhere/third.txt"), 8,
                                         {w.source.getScreenBounds().getCentre(), centre});
        EXPECT_TRUE(outcome.accepted);
        ASSERT_TRUE(run_until([&] { return !starting_with("dragdrop").empty(); }));
        const auto exited_after_drop = [] {
            const auto& j = drag_journal();
            const auto d = std::find(j.begin(), j.end(), "dragdrop 100 100");
            return d != j.end() && std::find(d, j.end(), "dragexit") != j.end();
        };
        if (freed_at_drop)  // a "dragexit" would be on a message posted before this one
            EXPECT_TRUE(kiv::toolkit::test::run_posted());
        else
            EXPECT_TRUE(run_until(exited_after_drop));
        const auto accepts = starting_with("items");
        // Every interest test but the first finds the items it made, the last one renamed.
        ASSERT_GE(accepts.size(), 3u);
        EXPECT_EQ(accepts[0], "items " + kernel("found/loop.txt") + " " + kernel("elsewhere/notes.txt") + " " +
                                  kernel("elsewhere/third.txt"));
        for (size_t i = 1; i + 1 < accepts.size(); ++i)
            EXPECT_EQ(accepts[i], "items " + kernel("found/loop.txt") + " " + kernel("elsewhere/notes.txt") + " marked");
        // At the drop: the file found in its own folder on the search path by its bare name.
        EXPECT_EQ(accepts.back(), "items loop.txt " + kernel("elsewhere/notes.txt") + " marked");
        // "dragexit" follows the drop unless the drop freed the receiver.
        const auto dropped = std::find(drag_journal().begin(), drag_journal().end(), "dragdrop 100 100");
        ASSERT_NE(dropped, drag_journal().end());
        EXPECT_EQ(std::find(dropped, drag_journal().end(), "dragexit") != drag_journal().end(), !freed_at_drop);
    }
}

// A window whose drop target its receiver's drop may delete.
class DeletableTargetWindow : public TestWindow {
public:
    explicit DeletableTargetWindow(object* receiver) : TestWindow({100, 100, 400, 200}), target(std::make_unique<Target>(receiver))
    {
        addAndMakeVisible(*target);
        target->setBounds(200, 0, 200, 200);
    }
    static void delete_target(void* w) { static_cast<DeletableTargetWindow*>(w)->target.reset(); }
    std::unique_ptr<Target> target;
};

TEST_F(FileDrop, ARecipientDeletedByItsDropHearsNothingMore)
{
    static const std::vector<Action> one = {{"act_a", false}};
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "the drop deletes the recipient" : "the recipient stays");
        drag_journal().clear();
        treceiver* r = receiver(&one);
        DeletableTargetWindow w(&r->ob);
        if (deleted) {
            r->at_drop = &DeletableTargetWindow::delete_target;
            r->at_drop_arg = &w;
        }
        ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), w.xwindow()));
        XdndSource source(display.get());
        const auto centre = w.target->getScreenBounds().getCentre();
        EXPECT_TRUE(source.drop(w.xwindow(), centre, "text/uri-list", uri("found/loop.txt"), 8).accepted);
        ASSERT_TRUE(run_until([&] { return !starting_with("dragdrop").empty(); }));
        const auto exited_after_drop = [] {
            const auto& j = drag_journal();
            const auto d = std::find_if(j.begin(), j.end(), [](const std::string& l) { return l.rfind("dragdrop", 0) == 0; });
            return d != j.end() && std::find(d, j.end(), "dragexit") != j.end();
        };
        if (deleted) {
            EXPECT_TRUE(kiv::toolkit::test::run_posted());
            EXPECT_EQ(w.target, nullptr);
            EXPECT_FALSE(exited_after_drop());
        } else {
            EXPECT_TRUE(run_until(exited_after_drop));
        }
    }
}

TEST_F(DropTarget, AColourFromAnotherApplicationArrivesAsAColourDrag)
{
    static const std::vector<Action> one = {{"act_a", false}};
    kiv::toolkit::install_external_drag_reader();
    treceiver* r = receiver(&one);
    Window w(&r->ob);
    ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), w.xwindow()));
    XdndSource source(display.get());
    const uint16_t rgba[4] = {0x3333, 0x6666, 0x9999, 0xffff};
    const auto outcome = source.drop(w.xwindow(), w.target.getScreenBounds().getCentre(), "application/x-color",
                                     std::string(reinterpret_cast<const char*>(rgba), sizeof rgba), 16);
    EXPECT_TRUE(outcome.accepted);
    ASSERT_TRUE(run_until([&] { return heard("dragdrop 101 100"); })) << ::testing::PrintToString(drag_journal());
    t_jdrag* d = kiv::toolkit::drag::instance();
    ASSERT_EQ(jdrag_itemcount(d), 1);
    EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 0), 1);
    t_jrgba c{};
    ASSERT_EQ(object_attr_getjrgba(jdrag_getobject(d, 0), gensym("color"), &c), 0);
    EXPECT_EQ(juce_color_from_jrgba(&c), juce::Colour(0xff336699));
}

}  // namespace
}  // namespace kiv::test
