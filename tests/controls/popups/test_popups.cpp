// Popups beside a box from any thread, the caption object and its container, and the message
// bar's check box and link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/caption.h"
#include "kiv/class.h"
#include "kiv/jwind_window.h"
#include "kiv/message_bar.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/popup.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "popup/popper.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::controls::Popper;
using kiv::objects::as_method;

// One class stands for the object, its box, the box's patcher and the patcher's view: "#B" leads
// to the box, "patcher" and "firstview" to the next, and the view answers its components.
struct t_double {
    // First, so that a t_double pointer and an object pointer to it hold the same address, which
    // the casts from object_alloc rely on.
    object ob;
    void* obex;
    object* patcher;
    object* firstview;
    // Neither component is owned: the fixture sets and keeps both, and a null pointer is how the
    // view says that it has no such component.
    juce::Component* patcherComponent;
    juce::Component* boxComponent;
};

void double_patchercomponent(t_double* x, void** out)
{
    *out = x->patcherComponent;
}

void double_boxcomponent(t_double* x, object*, void** out)
{
    *out = x->boxComponent;
}

kivclass* double_class()
{
    static kivclass* c = nullptr;
    // The cached pointer counts only while the registry still holds this very class under its
    // name; when it does not, the class is built and registered again.
    if (c && class_getifloaded(gensym("nobox"), gensym("tpopdouble")) == c)
        return c;
    c = class_new("tpopdouble", nullptr, nullptr, sizeof(t_double), nullptr, 0);
    class_obexoffset_set(c, offsetof(t_double, obex));
    class_addattr(c, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr, offsetof(t_double, patcher)));
    class_addattr(c, attr_offset_new("firstview", gensym("object"), 0, nullptr, nullptr, offsetof(t_double, firstview)));
    class_addmethod(c, as_method(&double_patchercomponent), "patchercomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&double_boxcomponent), "boxcomponent", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// The place for a popup is found by following client to box by #B, box to patcher and patcher to
// view, and asking the view for its components. SetUp builds that chain from four doubles, and a
// test below breaks its links.
class Popups : public tt::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        for (auto** d : {&client, &box, &patcher, &view})
            *d = static_cast<t_double*>(object_alloc(double_class()));
        object_obex_store(client, gensym("#B"), box);
        box->patcher = &patcher->ob;
        patcher->firstview = &view->ob;
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{200, 200, 300, 200});
        boxComponent.setBounds(40, 60, 80, 22);
        window->addAndMakeVisible(boxComponent);
        view->patcherComponent = window.get();
        view->boxComponent = &boxComponent;
    }
    void TearDown() override
    {
        // The popper goes first, while the box component its bubble points at still exists; a test
        // that freed it itself leaves null here. The component is a member of the fixture, so it
        // is taken out of the window before the window goes, and the objects are freed before the
        // kernel's own TearDown.
        if (popper)
            popup_free(popper);
        window->removeChildComponent(&boxComponent);
        window.reset();
        for (t_double* d : {client, box, patcher, view})
            object_free(d);
        KernelTest::TearDown();
    }
    Popper& the_popper() { return *static_cast<Popper*>(popper); }
    // Waits for the main thread to take the texts given so far.
    bool taken(int updates)
    {
        // The count is a running total of updates, not of texts: ten texts taken in one cycle add
        // one. A test therefore passes the total it expects so far, not the number of new updates.
        return tt::run_until([&] { return the_popper().getUpdateCount() >= updates; });
    }

    t_double *client = nullptr, *box = nullptr, *patcher = nullptr, *view = nullptr;
    std::unique_ptr<tt::TestWindow> window;
    juce::Component boxComponent;
    void* popper = popup_new();
    tt::TestDisplay display = tt::open_test_display();
};

// A clock of the timer thread (overdrive) that gives the popper ten texts in one run.
struct TenTexts {
    void* popper;
    object* client;
    std::atomic<long> ranOnTimer{-1};
};

void give_ten_texts(TenTexts* t)
{
    // The string dies with the statement, before the main thread takes the text, so popup_show has
    // to keep a copy.
    for (int i = 1; i <= 10; ++i)
        popup_show(t->popper, t->client, ("text " + std::to_string(i)).c_str());
    // Stored last, so a main thread that sees it knows that all ten texts were given.
    t->ranOnTimer = systhread_istimerthread();
}

TEST_F(Popups, TenTextsFromTheTimerThreadShowOnlyTheLastBesideTheBox)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    const char overdrive = g_kiv_preempt;
    // With overdrive on, the clock runs on the timer thread, not the main one. The old value is
    // put back right after the wait, before an assertion can end the test.
    g_kiv_preempt = 1;
    TenTexts ten{popper, &client->ob};
    t_clock* clock = clock_new(&ten, as_method(&give_ten_texts));
    clock_fdelay(clock, 1);
    // The main thread's loop does not run meanwhile: all ten wait for one cycle of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeping instead of calling run_until keeps the popper from taking the texts one by one.
    // After ten seconds the wait gives up, and a value still at -1 fails the assertion below.
    while (ten.ranOnTimer < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_kiv_preempt = overdrive;
    // The clock holds the address of ten, a local, so it must go before a failing assertion can
    // leave the function.
    object_free(clock);
    ASSERT_EQ(ten.ranOnTimer, 1);
    // Taken slightly after the last text, so the text's real age is a little more than measured;
    // the limit of 150 ms leaves 25 ms for that.
    const auto given = std::chrono::steady_clock::now();
    ASSERT_TRUE(tt::run_until([&] { return the_popper().getPopup() && the_popper().getPopup()->isVisible(); }));
    auto* popup = the_popper().getPopup();
    // The light stays on 175 ms after the text came; on a slow run it may be off already.
    if (std::chrono::steady_clock::now() - given < std::chrono::milliseconds(150))
        EXPECT_TRUE(popup->isLit());
    EXPECT_EQ(the_popper().getUpdateCount(), 1);
    EXPECT_EQ(popup->getText(), "text 10");
    EXPECT_EQ(popup->getTarget(), &boxComponent);
    EXPECT_TRUE(popup->isLifetimeRunning());
    // Its body beside the box, the arrow's tip one pixel off the box's edge.
    const auto boxBounds = boxComponent.getScreenBounds();
    EXPECT_FALSE(popup->getBodyScreenBounds().intersects(boxBounds));
    // A point that constraining leaves alone lies within the box grown by one pixel, and the next
    // check puts it outside the box itself, so the tip is in the ring between them.
    EXPECT_EQ(boxBounds.expanded(1).getConstrainedPoint(popup->getTipPosition()), popup->getTipPosition());
    EXPECT_FALSE(boxBounds.contains(popup->getTipPosition()));

    // A later text goes into the same bubble, which keeps its place and size.
    const auto bounds = popup->getBounds();
    popup_show(popper, &client->ob, "a much longer text than the first one was");
    ASSERT_TRUE(taken(2));
    EXPECT_EQ(the_popper().getPopup(), popup);
    EXPECT_EQ(popup->getText(), "a much longer text than the first one was");
    EXPECT_EQ(popup->getBounds(), bounds);

    // Freed while it shows: the bubble goes with it.
    juce::Component::SafePointer<juce::Component> shown(popup);
    // On the main thread the bubble is deleted before popup_free returns: the safe pointer is null
    // with no loop run in between. popper is cleared so that TearDown does not free it again.
    popup_free(popper);
    popper = nullptr;
    EXPECT_EQ(shown.getComponent(), nullptr);
}

// Records on which thread a bubble goes.
struct GoneWatcher : juce::ComponentListener {
    void componentBeingDeleted(juce::Component&) override
    {
        // Set before gone, which the test waits for, so onMainThread is settled when it is read.
        onMainThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        gone = true;
    }
    std::atomic<bool> gone{false}, onMainThread{false};
};

TEST_F(Popups, FreedOnAnotherThreadItsBubbleGoesOnTheMainThread)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    popup_show(popper, &client->ob, "shown");
    ASSERT_TRUE(tt::run_until([&] { return the_popper().getPopup() && the_popper().getPopup()->isVisible(); }));
    GoneWatcher watcher;
    the_popper().getPopup()->addComponentListener(&watcher);
    // The free follows at once, so the text late may still be waiting when its popper goes. The
    // main thread is blocked in join meanwhile: popup_free must not wait for it, and the bubble
    // can go only when run_until lets the loop run.
    std::thread other([p = popper, x = &client->ob] {
        popup_show(p, x, "late");
        popup_free(p);
    });
    other.join();
    popper = nullptr;
    ASSERT_TRUE(tt::run_until([&] { return watcher.gone.load(); }));
    EXPECT_TRUE(watcher.onMainThread);
}

TEST_F(Popups, NothingShowsForAnObjectWithoutABoxOrViewAndALaterTextStillCan)
{
    ASSERT_TRUE(tt::focus_window(display.get(), *window));
    struct Case {
        const char* what;
        bool withBox;
        bool withView;
        bool withComponent;
        bool covered;  // another window over the box
    };
    const Case cases[] = {{"no box", false, true, true, false},
                          {"no view", true, false, true, false},
                          {"neither", false, false, true, false},
                          {"no box component in the view", true, true, false, false},
                          {"box covered by another window", true, true, true, true}};
    int updates = 0;
    for (const Case& c : cases) {
        // The chain is set whole for each case, so a link broken by the case before is mended. The
        // cover is local to the loop body and goes at its end.
        object_obex_store(client, gensym("#B"), c.withBox ? &box->ob : nullptr);
        patcher->firstview = c.withView ? &view->ob : nullptr;
        view->boxComponent = c.withComponent ? &boxComponent : nullptr;
        std::unique_ptr<tt::TestWindow> cover;
        if (c.covered) {
            cover = std::make_unique<tt::TestWindow>(boxComponent.getScreenBounds().expanded(10));
            ASSERT_TRUE(tt::run_until_viewable(display.get(), cover->xwindow()));
        }
        popup_show(popper, &client->ob, "hidden");
        // An update counts even when nothing shows, which gives the wait something to end on;
        // without it a missing popup could just be one not yet made.
        ASSERT_TRUE(taken(++updates)) << c.what;
        EXPECT_EQ(the_popper().getPopup(), nullptr) << c.what;
    }
    // A null object and a null popper are ignored too.
    popup_show(popper, nullptr, "none");
    ASSERT_TRUE(taken(++updates));
    EXPECT_EQ(the_popper().getPopup(), nullptr);
    popup_show(nullptr, &client->ob, "none");
    popup_free(nullptr);

    // Nothing unshown is kept: once the box is in view, the next text shows.
    object_obex_store(client, gensym("#B"), box);
    patcher->firstview = &view->ob;
    view->boxComponent = &boxComponent;
    popup_show(popper, &client->ob, "shown");
    ASSERT_TRUE(tt::run_until([&] { return the_popper().getPopup() && the_popper().getPopup()->isVisible(); }));
    EXPECT_EQ(the_popper().getPopup()->getText(), "shown");
}

// A caption bubble that records its showing and its end.
struct Recorded {
    std::vector<std::string> events;
    kiv::controls::CaptionRequest last;
};
// The maker is a plain function and cannot hold the fixture, so it and the captions reach the
// record through this pointer.
Recorded* s_recorded = nullptr;

class RecordingCaption : public kiv::controls::CaptionBubble {
public:
    explicit RecordingCaption(std::string text) : text_(std::move(text)) {}
    ~RecordingCaption() override { s_recorded->events.push_back("deleted " + text_); }
    void show(bool now) override { s_recorded->events.push_back(std::string(now ? "now " : "later ") + text_); }

private:
    std::string text_;
};

std::unique_ptr<kiv::controls::CaptionBubble> make_recording(kiv::controls::ToolbarCaptionContainer*,
                                                             const kiv::controls::CaptionRequest& r)
{
    s_recorded->last = r;
    return std::make_unique<RecordingCaption>(r.text.toStdString());
}

class Captions : public tt::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
        // 0.2, 0.4, 0.6 and 0.8 of 255 are 51, 102, 153 and 204 exactly, so the colours expected
        // later do not hang on rounding.
        define_colour("toolbar_enabled_off", {0.2, 0.4, 0.6, 1});
        define_colour("toolbar_background_active", {0.8, 0.6, 0.4, 1});
        caption_initclass();
        s_recorded = &recorded;
        kiv::controls::set_caption_maker(&make_recording);
        caption = static_cast<object*>(object_new(gensym("nobox"), gensym("caption")));
    }
    void TearDown() override
    {
        // Freeing the caption object may delete a bubble, whose destructor writes to s_recorded,
        // so that pointer is cleared afterwards.
        if (caption)
            object_free(caption);
        kiv::controls::set_caption_maker(nullptr);
        s_recorded = nullptr;
        KernelTest::TearDown();
    }
    void show(const char* text, const t_jrgba* colour, const t_jrgba* background)
    {
        // Fractions are cut, position and size separately: 10.7, 20.2 and 30.9 arrive as 10, 20
        // and 30. The numbers passed last are the side, 2, and the edges flag, where the 5 counts
        // as true; the casts pass them through the untyped call at the width of a pointer.
        const t_rect r{10.7, 20.2, 30.9, 40};
        object_method(caption, gensym("show"), nullptr, &r, text, colour, background, reinterpret_cast<void*>(2),
                      reinterpret_cast<void*>(5));
    }

    Recorded recorded;
    object* caption = nullptr;
};

TEST_F(Captions, ShowReplacesTheCaptionAndHideOrFreeingDeletesIt)
{
    ASSERT_NE(caption, nullptr);
    object_method(caption, gensym("hide"));  // nothing to hide
    EXPECT_TRUE(recorded.events.empty());

    show("one", nullptr, nullptr);
    EXPECT_EQ(recorded.last.target, juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_EQ(recorded.last.side, 2);
    EXPECT_TRUE(recorded.last.edges);
    // Without colours, the theme's toolbar text on the toolbar's active background.
    EXPECT_EQ(recorded.last.textColour, juce::Colour(51, 102, 153));
    EXPECT_EQ(recorded.last.background, juce::Colour(204, 153, 102));

    const t_jrgba red{1, 0, 0, 1}, black{0, 0, 0, 1};
    show("two", &red, &black);
    EXPECT_EQ(recorded.last.textColour, juce::Colours::red);
    EXPECT_EQ(recorded.last.background, juce::Colours::black);
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"later one", "deleted one", "later two"}));

    object_method(caption, gensym("hide"));
    object_method(caption, gensym("hide"));
    show("three", nullptr, nullptr);
    object_free(caption);
    caption = nullptr;
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"later one", "deleted one", "later two", "deleted two",
                                                         "later three", "deleted three"}));
}

// The message bar's link and check box through successive messages.
class MessageBar : public tt::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
        // The hooks are static and shared by the program, so TearDown puts them back. As plain
        // function pointers they take lambdas without captures, which reach the map through
        // s_stored.
        saved = {kiv::controls::MessageBarComponent::isSuppressed, kiv::controls::MessageBarComponent::suppress};
        s_stored = &stored;
        kiv::controls::MessageBarComponent::isSuppressed = [](symbol* id) {
            const auto it = s_stored->find(id->name);
            return it != s_stored->end() && it->second != 0;
        };
        kiv::controls::MessageBarComponent::suppress = [](symbol* id, long on) { (*s_stored)[id->name] = on; };
        bar.setSize(600, kiv::controls::MessageBarComponent::barHeight);
    }
    void TearDown() override
    {
        kiv::controls::MessageBarComponent::isSuppressed = saved.first;
        kiv::controls::MessageBarComponent::suppress = saved.second;
        KernelTest::TearDown();
    }
    // Passes on the result of setMessage, which is false when there is something to show and true
    // for an empty message or an id stored as non-zero. The address goes along only with a link
    // text.
    bool set(const char* message, const char* link, symbol* id)
    {
        juce::String key;
        return bar.setMessage("trigger", message, link, link[0] ? "https://example.org/help" : "", id, key);
    }

    static inline std::map<std::string, long>* s_stored = nullptr;
    std::map<std::string, long> stored;
    std::pair<bool (*)(symbol*), void (*)(symbol*, long)> saved;
    kiv::controls::MessageBarComponent bar;
};

TEST_F(MessageBar, LinkAndCheckBoxFollowEachMessage)
{
    symbol* id = gensym("bar_test_id");
    EXPECT_FALSE(set("bad argument", "Help", id));
    ASSERT_NE(bar.getLinkButton(), nullptr);
    ASSERT_NE(bar.getDontShowButton(), nullptr);
    EXPECT_EQ(bar.getDontShowButton()->getButtonText(), "Don't show again");
    EXPECT_TRUE(bar.getDontShowButton()->isVisible());
    // The link follows the message text; the check box ends 12 pixels before the close button.
    EXPECT_GT(bar.getLinkButton()->getX(), bar.messageBox().getX());
    // With the bar 600 wide, 26 / 2 - 6 + 12 is 19, so the close button starts at 581 and the
    // check box ends at 569.
    EXPECT_EQ(bar.getDontShowButton()->getRight(), 600 - (26 / 2 - 6 + 12) - 12);

    // A message without a link leaves none; the check box stays the same one.
    juce::Button* checkBox = bar.getDontShowButton();
    EXPECT_FALSE(set("another", "", id));
    EXPECT_EQ(bar.getLinkButton(), nullptr);
    EXPECT_EQ(bar.getDontShowButton(), checkBox);

    // Ticking stores 1 under the id, unticking 0; the bar stays.
    checkBox->triggerClick();
    // triggerClick posts the click rather than making it, so the loop has to run before anything
    // is stored.
    ASSERT_TRUE(tt::run_until([&] { return stored.count("bar_test_id") != 0; }));
    EXPECT_EQ(stored["bar_test_id"], 1);
    EXPECT_EQ(bar.getMessage(), "another");
    // Stored as 1: a later message of that id has nothing to show, and link and box go.
    EXPECT_TRUE(set("again", "Help", id));
    EXPECT_EQ(bar.getLinkButton(), nullptr);
    EXPECT_EQ(bar.getDontShowButton(), nullptr);
    stored["bar_test_id"] = 0;

    // An empty message: nothing to show either.
    EXPECT_FALSE(set("with link", "Help", id));
    EXPECT_TRUE(set("", "Help", nullptr));
    EXPECT_EQ(bar.getLinkButton(), nullptr);
    EXPECT_EQ(bar.getDontShowButton(), nullptr);
    // Without an id, no check box.
    EXPECT_FALSE(set("plain", "", nullptr));
    EXPECT_EQ(bar.getDontShowButton(), nullptr);
}

// Records what the bar tells it, named.
struct BarListener : kiv::controls::MessageBarComponentListener {
    BarListener(std::vector<std::string>& l, const char* n) : log(l), name(n) {}
    void messageBarClicked(kiv::controls::MessageBarComponent*) override { log.push_back(name + " clicked"); }
    void messageBarClearButtonClicked(kiv::controls::MessageBarComponent*) override { log.push_back(name + " clear"); }
    void messageBarLinkButtonClicked(kiv::controls::MessageBarComponent*, juce::Button*) override
    {
        log.push_back(name + " link");
    }
    std::vector<std::string>& log;
    std::string name;
};

TEST_F(MessageBar, ALinkClickOpensTheWebPageAndTellsTheLastListenerFirst)
{
    static std::vector<std::vector<std::string>> launched;
    launched.clear();
    // Takes the place of starting a program: the words are kept, in a static list because the
    // lambda captures nothing.
    kiv::toolkit::set_workspace_launcher([](const std::vector<std::string>& words) { launched.push_back(words); });
    std::vector<std::string> log;
    BarListener first(log, "first"), second(log, "second");
    bar.addMessageBarListener(&first);
    bar.addMessageBarListener(&second);
    ASSERT_FALSE(set("see the page", "Help", nullptr));
    ASSERT_NE(bar.getLinkButton(), nullptr);
    bar.getLinkButton()->triggerClick();
    ASSERT_TRUE(tt::run_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"second link", "first link"}));
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/help"}}));
    kiv::toolkit::set_workspace_launcher({});
    // The listeners are locals and go before the fixture's bar, which would otherwise keep
    // pointers to them.
    bar.removeMessageBarListener(&first);
    bar.removeMessageBarListener(&second);
}

TEST_F(MessageBar, ANarrowBarHidesTheCheckBoxBeforeTheMessageReachesIt)
{
    symbol* id = gensym("bar_test_id");
    ASSERT_FALSE(set("a message of some length", "", id));
    juce::Button* checkBox = bar.getDontShowButton();
    ASSERT_NE(checkBox, nullptr);
    int lastShown = 0;
    // The check box moves left with the bar's right edge as the bar narrows. Shown, it must start
    // at or past the end of the text; hidden, it must start less than 8 pixels past it, so it goes
    // neither too late nor too early. The comparison needs its position to be updated while it is
    // hidden too.
    for (int w = 700; w >= 100; w -= 5) {
        bar.setSize(w, bar.getHeight());
        // The message's text in the bar's font (14 pixels) from where the message starts.
        const int textRight = bar.messageBox().getX() + juce::Font(14.0f).getStringWidth("a message of some length");
        if (checkBox->isVisible()) {
            lastShown = w;
            EXPECT_LE(textRight, checkBox->getX()) << w;
        } else {
            // Hidden only once the text comes near it.
            EXPECT_LT(checkBox->getX(), textRight + 8) << w;
        }
    }
    EXPECT_GT(lastShown, 100);
    EXPECT_FALSE(checkBox->isVisible());
    // The same button comes back: too narrow a bar hides it, whereas a message with nothing to
    // show removes it.
    bar.setSize(700, bar.getHeight());
    EXPECT_TRUE(checkBox->isVisible());
}

}  // namespace
