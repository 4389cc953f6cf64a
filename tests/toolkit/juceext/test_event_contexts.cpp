// The message manager's event contexts: its listeners, and the contexts the message loop, the
// timers, the asynchronous updaters and the window peers open.
#include <gtest/gtest.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <poll.h>

#include <vector>

#include "support/gui_window.h"

namespace kiv::toolkit {
namespace {

using test::run_until;
using test::TestWindow;
using Type = juce::EventContextListener::EventContextType;

// Checks how the message manager reports event contexts: in what order listeners are told, at what
// depth, with which context pointer and with what nesting. Three recorders append to one shared
// log, which keeps the order of calls across listeners, and each also holds its own stack of open
// types. The first two tests open contexts by hand. The later ones let posted messages, timers,
// paints and drops open them while the message loop runs, and several copy the stack from inside
// the callback to see what encloses it.
struct Entry {
    char who;
    bool begin;
    int type;  // -1 for an end
    int depth;
    void* context;
    bool operator==(const Entry&) const = default;
};

// Logs what it is told, keeps the stack of open context types, and can remove itself when a
// context begins.
class Recorder : public juce::EventContextListener {
public:
    Recorder(char who, std::vector<Entry>& log) : who_(who), log_(log) {}

    void eventContextBegin(EventContextType type, void* context, int depth) override
    {
        // The log and the stack are updated before the hooks run, so on_begin already finds the
        // new context on top of open. Removal comes last and happens while the manager is still
        // walking its listeners.
        log_.push_back({who_, true, type, depth, context});
        open.push_back(type);
        if (on_begin)
            on_begin(type, context);
        if (remove_self_on_begin)
            juce::MessageManager::getInstance()->removeEventContextListener(this);
    }
    void eventContextEnd(int depth) override
    {
        log_.push_back({who_, false, -1, depth, nullptr});
        // A recorder registered while a context is open hears its end without having heard its
        // begin, so the stack can be empty here.
        if (!open.empty())
            open.pop_back();
    }

    // Stays set after the removal, so a recorder registered again removes itself again. It hears
    // no end for that context, and open keeps the type.
    bool remove_self_on_begin = false;
    std::vector<int> open;
    std::function<void(EventContextType, void*)> on_begin;

private:
    char who_;
    std::vector<Entry>& log_;
};

class EventContexts : public ::testing::Test {
protected:
    // The manager holds plain pointers to the recorders, so they must be unregistered before the
    // fixture destroys them. This also runs for recorders a test did not add.
    void TearDown() override
    {
        for (Recorder* r : {&a, &b, &c})
            mm->removeEventContextListener(r);
    }

    static bool have_display() { return test::open_test_display() != nullptr; }

    // Condenses the log to one letter per notice, lower case for a begin and upper case for an
    // end: b told of a begin and then of its end gives "bB".
    std::string callers() const
    {
        std::string s;
        for (const Entry& e : log)
            s += e.begin ? e.who : static_cast<char>(std::toupper(e.who));
        return s;
    }

    int count_begins(int type) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Entry& e) { return e.begin && e.type == type; }));
    }
    int count_ends() const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [](const Entry& e) { return !e.begin; }));
    }

    juce::MessageManager* mm = juce::MessageManager::getInstance();
    std::vector<Entry> log;
    // Declared after log because the recorders keep a reference to it; in this order the log also
    // outlives them.
    Recorder a{'a', log}, b{'b', log}, c{'c', log};
};

TEST_F(EventContexts, ListenersAddedOnceAreToldLastAddedFirstWithTheNewDepth)
{
    mm->addEventContextListener(&a);
    mm->addEventContextListener(&a);
    mm->addEventContextListener(nullptr);
    mm->addEventContextListener(&b);
    // Depths are compared with this starting value, so the test does not depend on its being zero.
    const int base = mm->getEventContextDepth();
    int marker = 0;

    mm->notifyBeginEventContext(juce::EventContextListener::window, &marker);
    EXPECT_EQ(mm->getEventContextDepth(), base + 1);
    mm->notifyEndEventContext();

    // A begin carries the depth with the new context counted, an end the depth left after closing:
    // from a base of 0 that is 1, then 0. Ends go out in the same listener order as begins, not
    // mirrored. The second add of a and the null add leave no trace.
    const std::vector<Entry> want = {{'b', true, Type::window, base + 1, &marker},
                                     {'a', true, Type::window, base + 1, &marker},
                                     {'b', false, -1, base, nullptr},
                                     {'a', false, -1, base, nullptr}};
    EXPECT_EQ(log, want);
    EXPECT_EQ(mm->getEventContextDepth(), base);

    // Removing takes the one entry out.
    log.clear();
    mm->removeEventContextListener(&a);
    { const juce::MessageManager::ScopedEventContext scope(juce::EventContextListener::timer); }
    EXPECT_EQ(callers(), "bB");
}

TEST_F(EventContexts, AListenerRemovingItselfMakesTheWalkNeitherSkipNorRepeat)
{
    // Listeners are told c, b, a; each position in turn removes itself when told.
    struct Case {
        Recorder* remover;
        const char* ends;          // the end that follows
        const char* next_context;  // a whole context after it
    };
    for (const Case& k : {Case{&c, "BA", "baBA"}, Case{&b, "CA", "caCA"}, Case{&a, "CB", "cbCB"}}) {
        SCOPED_TRACE(k.next_context);
        for (Recorder* r : {&a, &b, &c}) {
            // Removing before adding restores the order a, b, c. After the second round a and c
            // are still registered; adding b without this step would put it last, and the
            // listeners would be told b, c, a.
            mm->removeEventContextListener(r);
            r->remove_self_on_begin = r == k.remover;
            mm->addEventContextListener(r);
        }
        log.clear();
        mm->notifyBeginEventContext(juce::EventContextListener::mouse, nullptr);
        // The remover still hears the begin during which it leaves. A skipped listener would show
        // as a missing letter, a repeated one as a doubled letter.
        EXPECT_EQ(callers(), "cba");
        log.clear();
        mm->notifyEndEventContext();
        EXPECT_EQ(callers(), k.ends);
        log.clear();
        mm->notifyBeginEventContext(juce::EventContextListener::mouse, nullptr);
        mm->notifyEndEventContext();
        // The remover's flag is still set, but it is no longer registered, so this context leaves
        // the list as it is. With c gone, b and a hear the begin and then the end: "baBA".
        EXPECT_EQ(callers(), k.next_context);
    }
}

TEST_F(EventContexts, ACancelledAsyncUpdateStillOpensOneContextWithoutTheUpdate)
{
    struct Updater : juce::AsyncUpdater {
        int updates = 0;
        void handleAsyncUpdate() override { ++updates; }
    } updater;
    // Messages posted before this case are handled before it listens.
    ASSERT_TRUE(test::run_posted());
    mm->addEventContextListener(&a);

    updater.triggerAsyncUpdate();
    // Cancelling drops the update but not the message already posted for it, so the loop still
    // opens a context for that message.
    updater.cancelPendingUpdate();
    // The update could only run in the message whose context opened: it has been handled.
    EXPECT_TRUE(run_until([&] { return count_begins(Type::asyncMessage) == 1; }));

    EXPECT_EQ(updater.updates, 0);
    EXPECT_EQ(count_begins(Type::asyncMessage), 1);
    // Entries that are not ends are begins, so this equation says that both occur equally often.
    EXPECT_EQ(count_ends(), static_cast<int>(log.size()) - count_ends());

    // Not cancelled: the update runs inside its context.
    log.clear();
    updater.triggerAsyncUpdate();
    EXPECT_TRUE(run_until([&] { return updater.updates == 1; }));
    EXPECT_EQ(count_begins(Type::asyncMessage), 1);
}

TEST_F(EventContexts, PostedCallsRunInsideAnAsyncMessageContext)
{
    mm->addEventContextListener(&a);
    // Filled from inside the call, since the context is closed again by the time run_until
    // returns.
    std::vector<int> open_during_call;
    int depth_during_call = -1;
    bool called = false;
    juce::MessageManager::callAsync([&] {
        open_during_call = a.open;
        depth_during_call = mm->getEventContextDepth();
        called = true;
    });
    ASSERT_TRUE(run_until([&] { return called; }));
    EXPECT_EQ(open_during_call, std::vector<int>{Type::asyncMessage});
    // Depth 1 means that the message's own context is the outermost one.
    EXPECT_EQ(depth_during_call, 1);
    EXPECT_TRUE(a.open.empty());
}

TEST_F(EventContexts, AWindowEventHandledInsideATimerNestsInTheTimersContext)
{
    auto display = test::open_test_display();
    if (!display)
        GTEST_SKIP() << "needs an X display";
    TestWindow window;
    int marker = 0;
    // The address of marker serves purely as an identity: it lets the test tell this window's
    // contexts from others.
    window.peer().setEventContext(&marker);
    ASSERT_TRUE(test::run_until_viewable(display.get(), window.xwindow()));

    // The window's configure event from the X server is read and handled inside the timer.
    struct ResizeTimer : juce::Timer {
        std::function<void()> fire;
        bool fired = false;
        void timerCallback() override
        {
            // Stopping first makes this a single shot, and fired is set only after fire has
            // returned, so the waiting test sees complete results.
            stopTimer();
            fire();
            fired = true;
        }
    } timer;
    bool in_timer = false;
    std::vector<int> open_at_timer;
    int depth_at_timer = -1;
    timer.fire = [&] {
        in_timer = true;
        open_at_timer = a.open;
        depth_at_timer = mm->getEventContextDepth();
        XResizeWindow(display.get(), window.xwindow(), 260, 130);
        // XSync returns once the server has processed the resize, so the resulting event has been
        // sent before the poll below starts waiting.
        XSync(display.get(), False);
        std::vector<pollfd> fds;
        // Polling the toolkit's own descriptors and invoking their callbacks by hand handles the
        // event before the timer callback returns. Left to the message loop, it would be handled
        // after the timer's context had closed. A poll result of 0 means that the second ran out.
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back({fd, POLLIN, 0});
        ASSERT_GT(::poll(fds.data(), fds.size(), 1000), 0);
        for (const pollfd& p : fds)
            if (p.revents != 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(p.fd);
        in_timer = false;
    };
    std::vector<std::pair<std::vector<int>, int>> window_events;  // open types and depth
    a.on_begin = [&](Type type, void* context) {
        // The flag leaves out window events that the loop handles before or after the timer
        // callback, and the marker those of other windows.
        if (in_timer && type == Type::window && context == &marker)
            window_events.emplace_back(a.open, mm->getEventContextDepth());
    };
    mm->addEventContextListener(&a);
    timer.startTimer(1);
    ASSERT_TRUE(run_until([&] { return timer.fired; }));

    ASSERT_FALSE(window_events.empty());
    // The stack reads from the outermost context inwards: the timer at depth 1, the window event
    // at depth 2.
    EXPECT_EQ(window_events.front().first, (std::vector<int>{Type::timer, Type::window}));
    EXPECT_EQ(window_events.front().second, 2);
    EXPECT_EQ(open_at_timer, std::vector<int>{Type::timer});
    EXPECT_EQ(depth_at_timer, 1);
}

TEST_F(EventContexts, APaintIsReportedAsAPaintContextInsideTheRepaintTimer)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display";
    TestWindow window;
    int marker = 0;
    window.peer().setEventContext(&marker);
    // Settling the window before listening keeps the paints of its first appearance out of the
    // log.
    ASSERT_TRUE(test::settle_window(window));
    mm->addEventContextListener(&a);
    std::vector<int> open_during_paint;
    void* paint_context = nullptr;
    a.on_begin = [&](Type type, void* context) {
        if (type == Type::paint)
            paint_context = context;
    };
    window.on_paint = [&] { open_during_paint = a.open; };
    window.repaint();
    ASSERT_TRUE(run_until([&] { return !open_during_paint.empty(); }));

    EXPECT_EQ(open_during_paint.back(), Type::paint);
    EXPECT_EQ(paint_context, &marker);
    // The timer may be anywhere below the paint on the stack, so the test searches for it instead
    // of fixing the whole nesting.
    EXPECT_NE(std::find(open_during_paint.begin(), open_during_paint.end(), Type::timer), open_during_paint.end());
    // Every context opened was closed again.
    EXPECT_TRUE(a.open.empty());
    EXPECT_EQ(count_ends() * 2, static_cast<int>(log.size()));
}

TEST_F(EventContexts, APostedDropCarriesTheContextOfTheWindowItLandsIn)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display";
    struct Target : TestWindow, juce::FileDragAndDropTarget {
        explicit Target(int& drops) : drops_(drops) {}
        bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
        void filesDropped(const juce::StringArray&, int, int) override { ++drops_; }
        // Refers to a counter outside the window, which can still be read after the window has
        // been destroyed.
        int& drops_;
    };
    // Whether the window is closed between the drop and its delivery.
    struct Case {
        const char* name;
        bool window_closed;
        int drops;
    };
    for (const Case& k : {Case{"window stays", false, 1}, Case{"window closed first", true, 0}}) {
        SCOPED_TRACE(k.name);
        int drops = 0;
        auto window = std::make_unique<Target>(drops);
        ASSERT_TRUE(test::settle_window(*window));
        int marker = 0;
        window->peer().setEventContext(&marker);
        juce::ComponentPeer::DragInfo info;
        info.files.add("/tmp/dropped.kivpat");
        info.position = {20, 20};
        // Accepting the drop only posts its delivery, which is why a listener added further down
        // still hears its context.
        ASSERT_TRUE(window->peer().handleDragDrop(info));
        if (k.window_closed)
            window.reset();

        std::vector<void*> drop_contexts;
        a.on_begin = [&](Type type, void* context) {
            if (type == Type::mouse)
                drop_contexts.push_back(context);
        };
        mm->addEventContextListener(&a);
        EXPECT_TRUE(run_until([&] { return !drop_contexts.empty(); }));
        // Unregistering here stops on_begin from being called once this round's drop_contexts has
        // gone out of scope.
        mm->removeEventContextListener(&a);

        EXPECT_EQ(drops, k.drops);
        ASSERT_EQ(drop_contexts.size(), 1u);
        // The context is looked up at delivery, not stored with the drop: a window closed in
        // between gives a null context, though the context itself is still opened.
        EXPECT_EQ(drop_contexts.front(), k.window_closed ? nullptr : &marker);
    }
}

}  // namespace
}  // namespace kiv::toolkit
