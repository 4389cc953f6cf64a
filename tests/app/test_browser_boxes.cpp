// The browser boxes made in a patcher and shown in a stand-in view, painted into images and
// clicked with made mouse events: the play circle and its box on a scheduler of the test's
// time, the results list with a recording client, the objects-by-category list over an object
// list of the test's own, and the object search's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "browser/obc.h"
#include "browser/playcircle.h"
#include "browser/results.h"
#include "console/kivwindow.h"
#include "console/postrow.h"
#include "docs/objdata.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics.h"
#include "kiv/jnewobject.h"
#include "kiv/json.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/startup.h"
// The view helpers bring the X headers, whose KeyPress macro would hide the toolkit's class.
#include <X11/Xlib.h>
#include "app/view_support.h"
#undef KeyPress

namespace {

using kiv::app::browser::ObcCategory;
using kiv::app::browser::ObjectsByCategory;
using kiv::app::browser::PlayCircleComponent;
using kiv::app::browser::ResultsComponent;
using kiv::app::browser::ResultsRowComponent;
using kiv::app::browser::t_obc;
using kiv::app::browser::t_playcircle;
using kiv::app::browser::t_results;

// The cast goes through void (*)() because method has its own signature and a function pointer may
// be cast to another function type and back. No argument types survive it, so each function
// registered this way must take just what its message is sent with.
template <typename F>
method browser_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A class is made only the first time its name is asked for. Later calls find it in the nobox
// registry and return before methods runs, so two structs must not share a name: the second would
// get objects of the first one's size and methods.
kivclass* browser_test_class(const char* name, long size, const std::function<void(kivclass*)>& methods)
{
    if (kivclass* c = class_findbyname(gensym("nobox"), gensym(name)))
        return c;
    kivclass* c = class_new(name, nullptr, nullptr, size, nullptr, 0);
    methods(c);
    class_register(gensym("nobox"), c);
    return c;
}

// A patcher view as the boxes see it: asked for its component, handed the box's.
struct BrowserTestView {
    // The object head has to stay the first member, since the same pointer is used both as the
    // struct and as a plain object.
    object ob;
    int asked;
    juce::Component* contained;
};

// The view never has a component to give: it counts the request and answers null through out. A
// caller that passes no out is still counted.
void browserview_getcomponent(BrowserTestView* v, void** out)
{
    ++v->asked;
    if (out)
        *out = nullptr;
}

// Only the pointer is kept and no ownership is taken. show() reads it straight after it has sent
// newpatcherview, so the box has to hand its component over during that message.
void browserview_setcontained(BrowserTestView* v, object*, juce::Component* c)
{
    v->contained = c;
}

BrowserTestView* browser_view()
{
    kivclass* c = browser_test_class("browsertestview", sizeof(BrowserTestView), [](kivclass* k) {
        class_addmethod(k, browser_method(&browserview_getcomponent), "getcomponent", atomtype_cant, 0);
        class_addmethod(k, browser_method(&browserview_setcontained), "setcontainedcomponent", atomtype_cant, 0);
    });
    // The class was made with a size but no constructor, so the fields are given their start
    // values by hand.
    auto* v = static_cast<BrowserTestView*>(object_alloc(c));
    v->asked = 0;
    v->contained = nullptr;
    return v;
}

// Every message a client, owner or listener heard, as words.
using BrowserLog = std::vector<std::string>;

// A results client answering under the prefix "results" (and "other_getitem"), and the owner
// of play circles.
struct BrowserClient {
    object ob;
    // Borrowed from the fixture, which frees the client in TearDown while the log is still there.
    BrowserLog* log;
    t_atom_long rows;
    // The one row that reports submenu items, and below it the one row that gives a drag source.
    // Rows count from 0, so -1 in either field means no row does.
    t_atom_long submenurow;
    t_atom_long dragrow;
    double borderalpha;
    // Borrowed as well: the array belongs to the test that sets it, and the client passes the same
    // pointer on without copying it.
    symbol** menu;
    t_atom_long menucount;
    object* goesbox;   // a box whose view (goesview) goes while the submenu is up
    object* goesview;
};

void client_log(BrowserClient* x, const std::string& text)
{
    x->log->push_back(text);
}

// Each request is logged, so tests that compare the whole log either expect "count" entries or
// clear the log after the list has been laid out.
void client_count(BrowserClient* x, t_atom_long* n)
{
    client_log(x, "count");
    *n = x->rows;
}

// The text sits in a static array so that the pointer is still good after the return. The three
// other outputs are left as the caller set them.
void client_getitem(BrowserClient* x, t_atom_long row, t_atom_long, char** text, char**, char**, char*)
{
    client_log(x, "getitem " + std::to_string(row));
    static char item[] = "item";
    *text = item;
}

// Has a prefix of its own so that a test can tell by the log which name the list used. It fills in
// no output.
void client_other_getitem(BrowserClient* x, t_atom_long row, t_atom_long, char**, char**, char**, char*)
{
    client_log(x, "other_getitem " + std::to_string(row));
}

// An opaque white background under a red border whose alpha the test picks. Painted red lowers the
// green channel, which is how the frame test finds it.
void client_itemcolors(BrowserClient* x, t_atom_long row, t_atom_long, t_jrgba* bg, t_jrgba* border, t_jrgba* text)
{
    client_log(x, "itemcolors " + std::to_string(row));
    *bg = t_jrgba{1, 1, 1, 1};
    *border = t_jrgba{1, 0, 0, x->borderalpha};
    *text = t_jrgba{0, 0, 0, 1};
}

// Not logged, so the expected logs need no entry for it, however often a list asks.
void client_submenucount(BrowserClient* x, t_atom_long row, t_atom_long* n)
{
    *n = row == x->submenurow ? 3 : 0;
}

// The rectangle is logged in whole pixels so that it can be compared with the toolkit's integer
// screen coordinates.
void client_submenupopup(BrowserClient* x, t_atom_long row, t_rect* r)
{
    client_log(x, "itemsubmenupopup " + std::to_string(row) + " " + std::to_string(int(r->x)) + " " +
                      std::to_string(int(r->y)) + " " + std::to_string(int(r->width)) + " " +
                      std::to_string(int(r->height)));
    // The view is let go from inside the client's own callback, so the row and list that sent this
    // message may be deleted before the call returns to them.
    if (x->goesbox)
        object_method(x->goesbox, gensym("freepatcherview"), x->goesview);
}

void client_itemselected(BrowserClient* x, t_atom_long row)
{
    client_log(x, "itemselected " + std::to_string(row));
}

// Also unlogged. With the starting values, a count of 0 and a null array, the client offers no
// menu.
void client_getcontextmenu(BrowserClient* x, t_atom_long, t_atom_long* count, symbol*** items)
{
    *count = x->menucount;
    *items = x->menu;
}

void client_contextmenu(BrowserClient* x, t_atom_long row, t_atom_long choice)
{
    client_log(x, "contextmenu " + std::to_string(row) + " " + std::to_string(choice));
}

// Writes a source for dragrow only. For the other rows *source keeps the value the caller gave it,
// so the caller must start it at null to see that there is none.
void client_getdrag(BrowserClient* x, t_atom_long row, object** source)
{
    client_log(x, "getdrag " + std::to_string(row));
    if (row == x->dragrow)
        *source = &x->ob;
}

// The word " control" is added only if the sender passed its component along, so the log shows
// both arguments.
void client_resume(BrowserClient* x, symbol* name, PlayCircleComponent* control)
{
    client_log(x, std::string("resume '") + name->name + "'" + (control ? " control" : ""));
}

void client_pause(BrowserClient* x)
{
    client_log(x, "pause");
}

// What data points at depends on the message: for attr_modified an attribute object that is asked
// for its name, for iconaltclicked a symbol. For other messages data is not touched and the bare
// message name is logged.
t_kiv_err client_notify(BrowserClient* x, symbol*, symbol* msg, void*, void* data)
{
    if (msg == gensym("attr_modified"))
        client_log(x, "attr " + std::string(static_cast<symbol*>(object_method(data, gensym("getname")))->name));
    else if (msg == gensym("iconaltclicked"))
        client_log(x, "iconaltclicked " + std::string(static_cast<symbol*>(data)->name));
    else
        client_log(x, msg->name);
    return 0;
}

BrowserClient* browser_client(BrowserLog& log)
{
    kivclass* c = browser_test_class("browsertestclient", sizeof(BrowserClient), [](kivclass* k) {
        // The part before the underscore is the prefix a results list puts in front of its
        // messages. resume, pause and notify carry none.
        const std::pair<const char*, method> methods[] = {
            {"results_count", browser_method(&client_count)},
            {"results_getitem", browser_method(&client_getitem)},
            {"other_getitem", browser_method(&client_other_getitem)},
            {"results_itemcolors", browser_method(&client_itemcolors)},
            {"results_itemsubmenucount", browser_method(&client_submenucount)},
            {"results_itemsubmenupopup", browser_method(&client_submenupopup)},
            {"results_itemselected", browser_method(&client_itemselected)},
            {"results_getcontextmenu", browser_method(&client_getcontextmenu)},
            {"results_contextmenu", browser_method(&client_contextmenu)},
            {"results_getdrag", browser_method(&client_getdrag)},
            {"resume", browser_method(&client_resume)},
            {"pause", browser_method(&client_pause)},
            {"notify", browser_method(&client_notify)},
        };
        for (const auto& [name, fn] : methods)
            class_addmethod(k, fn, name, atomtype_cant, 0);
    });
    auto* x = static_cast<BrowserClient*>(object_alloc(c));
    x->log = &log;
    x->rows = 0;
    x->submenurow = -1;
    x->dragrow = -1;
    x->borderalpha = 0;
    x->menu = nullptr;
    x->menucount = 0;
    x->goesbox = nullptr;
    x->goesview = nullptr;
    return x;
}

// Press and current position, and both times, are the same, so the event reads as a click without
// movement. The position is in c's own coordinates. With the default modifiers no button or key is
// marked as held.
juce::MouseEvent browser_click(juce::Component& c, float x, float y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, mods, 0, 0, 0, 0, 0, &c, &c,
                            now, {x, y}, now, clicks, false);
}

juce::Image browser_paint(juce::Component& c)
{
    // The image starts out cleared to transparent, so a pixel with alpha 0 afterwards is one that
    // nothing was painted on.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Allows 12 steps per channel, alpha included, for smoothing and rounding: 160 against 172 is
// near, 160 against 173 is not.
bool browser_near(juce::Colour a, juce::Colour b)
{
    const auto close = [](juce::uint8 p, juce::uint8 q) { return std::abs(int(p) - int(q)) <= 12; };
    return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue()) &&
           close(a.getAlpha(), b.getAlpha());
}

// The rows of the global console that hold the text, once the posted rows have been drained.
int browser_console_rows(const std::string& part)
{
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    // Without a global console the answer is 0. A row counts once even if it holds the text
    // several times.
    auto* global = reinterpret_cast<kiv::app::t_kivwindow*>(kiv::app::kivwindow_global());
    int n = 0;
    if (global)
        for (const kiv::app::Postrow* r : kiv::app::kivwindow_rows(global))
            n += std::string(r->text).find(part) != std::string::npos;
    return n;
}

// Each test gets a program folder, running program layers, one patcher and one recording client.
// Boxes are made in the patcher with make() and given a component with show(), and whatever they
// tell the client ends up in log_. A test that frees the patcher itself must set patcher_ to null,
// or TearDown frees it again.
class BrowserBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is in place before the layers start and is given up only after they have
        // stopped, so they run wholly within its life.
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(folder_.path(), kiv::app::CommandLine{});
        // A failed assertion here skips the test body, but TearDown still runs. That is why the
        // pointers start at null and are checked before they are freed.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        client_ = browser_client(log_);
    }

    void TearDown() override
    {
        // The patcher goes first and takes its boxes along while the views and the client they
        // know are still alive. The views and the client follow.
        if (patcher_)
            object_free(patcher_);
        for (BrowserTestView* v : views_)
            object_free(v);
        if (client_)
            object_free(client_);
        // The symbol outlasts the client, so its binding is cleared, or the name would lead to a
        // freed object.
        gensym("browsertest_client")->binding = nullptr;
        kiv::app::stop_layers();
        own_.reset();
    }

    template <typename T>
    T* make(const char* text)
    {
        // The text is passed as an argument to "%s", so a percent sign in it is not read as a
        // format. The cast to T is unchecked: T must fit the class the text names. The answer is
        // null if no box was made.
        object* box = static_cast<object*>(newobject_sprintf(patcher_, "%s", text));
        return box ? reinterpret_cast<T*>(jbox_get_object(box)) : nullptr;
    }

    // The box's component in a new view, at that size.
    template <typename C>
    C* show(void* box, int width, int height)
    {
        // The view is kept in views_ until TearDown, since the box goes on knowing it after this
        // returns. The answer is null if the box handed over nothing or a component of another
        // type.
        BrowserTestView* v = browser_view();
        views_.push_back(v);
        object_method(box, gensym("newpatcherview"), v);
        auto* c = dynamic_cast<C*>(v->contained);
        if (c)
            c->setSize(width, height);
        return c;
    }

    void drain()
    {
        // Several passes, so that work queued by one pass is run by a later one.
        for (int i = 0; i < 5; ++i)
            sched_dequeue();
    }

    // Declared before own_, so it is destroyed after it and the folder's path stays good as long
    // as it is in use.
    kiv::test::TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    object* patcher_ = nullptr;
    BrowserClient* client_ = nullptr;
    BrowserLog log_;
    std::vector<BrowserTestView*> views_;
};

// ---- play circle ----

TEST_F(BrowserBoxes, PlayCircleRingFillsClockwiseFromTheTopAndTheGlyphFollowsPlaying)
{
    juce::Colour on = juce::Colours::black;
    ASSERT_TRUE(jcolor_getjucecolor(gensym("toolbar_enabled_off"), on));
    const juce::Colour grey(160, 160, 160);
    // Were the two colours near each other, the lit and unlit checks below would pass for any
    // ring.
    ASSERT_FALSE(browser_near(on, grey));
    // The lit part is progress times 360 degrees. 0.25 reaches 90, past the sample at 45 but not
    // the one at 135; 0.6 reaches 216, past 45 and 135 but not 225. At 0 the ring is whole, just
    // as at 1.
    struct Case {
        double progress;
        bool playing;
        bool lit[4];   // the ring at 45, 135, 225 and 315 degrees from the top, clockwise
        bool middle;   // the glyph's middle: the triangle's inside, the gap between the bars
    } const cases[] = {
        {0, false, {true, true, true, true}, true},
        {0.25, false, {true, false, false, false}, true},
        {0.6, true, {true, true, false, false}, false},
        {1, false, {true, true, true, true}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.progress);
        PlayCircleComponent c(nullptr);
        c.setSize(100, 100);
        c.setProgress(k.progress);
        c.setPlaying(k.playing);
        const juce::Image image = browser_paint(c);
        for (int i = 0; i < 4; ++i) {
            // Sine for x and minus cosine for y start the angle at the top and turn it clockwise.
            // A radius of 48.5 in a box of 100 falls within the ring: 45 degrees gives pixel (84,
            // 15), 135 degrees gives (84, 84).
            const double a = (45 + 90 * i) * juce::MathConstants<double>::pi / 180;
            const int x = int(50 + 48.5 * std::sin(a));
            const int y = int(50 - 48.5 * std::cos(a));
            EXPECT_TRUE(browser_near(image.getPixelAt(x, y), k.lit[i] ? on : grey)) << "at " << 45 + 90 * i;
        }
        const juce::Colour middle = image.getPixelAt(50, 50);
        // While playing, the middle lies between the two bars and must be left unpainted, not just
        // have another colour.
        EXPECT_TRUE(k.middle ? browser_near(middle, on) : middle.getAlpha() == 0);
        if (k.playing)
            EXPECT_TRUE(browser_near(image.getPixelAt(37, 50), on)) << "the left bar";
    }
}

TEST_F(BrowserBoxes, PlayCircleClicksToggleAndTellTheOwnerWithTheComponentId)
{
    struct Case {
        const char* id;
        BrowserLog heard;
    } const cases[] = {
        {"", {"resume '' control", "pause", "resume '' control"}},
        {"loop.wav", {"resume 'loop.wav' control", "pause", "resume 'loop.wav' control"}},
    };
    for (const Case& k : cases) {
        // The log belongs to the fixture and is shared by the cases, so each one starts it afresh.
        log_.clear();
        PlayCircleComponent c(&client_->ob);
        c.setSize(22, 22);
        c.setComponentID(k.id);
        for (int i = 0; i < 3; ++i) {
            // The state changes on the press, not on the release: playing after the first, paused
            // after the second, playing after the third, hence i != 1.
            c.mouseDown(browser_click(c, 10, 10));
            EXPECT_TRUE(c.isPressed());
            EXPECT_EQ(c.isPlaying(), i != 1);
            c.mouseUp(browser_click(c, 10, 10));
            EXPECT_FALSE(c.isPressed());
        }
        EXPECT_EQ(log_, k.heard) << k.id;
        // Three clicks leave the circle playing, so the reset has something to undo.
        c.initializePreview();
        EXPECT_FALSE(c.isPlaying());
        EXPECT_EQ(c.getProgress(), 0);
    }
}

TEST_F(BrowserBoxes, PlayCircleBoxTurnsOnceInFifteenSecondsOfItsSchedulerAndRestartsAfterTheEnd)
{
    t_scheduler* s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);
    // Its time starts past 0: a scheduler at time 0 takes the global scheduler's time, which
    // earlier tests of the process may have moved on.
    const double base = 1000;
    // Brings the scheduler to its base time before the box exists, so the box's clock never sees
    // it at 0.
    scheduler_run(s, base);
    // The patcher's own scheduler gives way to the test's for the box made next.
    void* own = nullptr;
    // The patcher's scheduler is remembered so that it can be put back before the patcher is
    // freed.
    object_obex_lookup(patcher_, gensym("#S"), &own);
    object_obex_storeflags(patcher_, gensym("#S"), s, 2);
    auto* x = make<t_playcircle>("@kivclass playcircle");
    ASSERT_NE(x, nullptr);
    // Everything below depends on this: on any other scheduler the steps of at() would not move
    // the ring.
    EXPECT_EQ(x->tick->scheduler, s);
    auto* c = show<PlayCircleComponent>(x, 22, 22);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(views_.back()->asked, 1);
    EXPECT_EQ(x->controls->current(), c);
    // The scheduler's time passes in steps of 100 ms up to the time given.
    double now = 0;
    // Steps of 100 ms let a clock that sets itself again fire at each step; the last step lands
    // exactly on ms. From 100 to 1000 it runs 200, 300 and so on to 900, then 1000. The queue is
    // drained before the progress is read. Times must not go backwards.
    const auto at = [&](double ms) {
        for (; now + 100 < ms; now += 100)
            scheduler_run(s, base + now + 100);
        scheduler_run(s, base + ms);
        now = ms;
        drain();
        return c->getProgress();
    };
    object_method(x, gensym("int"), t_atom_long(1));
    EXPECT_TRUE(c->isPlaying());
    // The first tick comes 100 ms after the start, so nothing has moved at 99. Each tick adds
    // 1/150, as 15 s hold 150 ticks of 100 ms.
    EXPECT_EQ(at(99), 0);
    EXPECT_DOUBLE_EQ(at(100), 1.0 / 150);
    // Stopped, the progress stays; started again it goes on from there.
    object_method(x, gensym("int"), t_atom_long(0));
    EXPECT_FALSE(c->isPlaying());
    // 900 ms pass while stopped and add nothing.
    EXPECT_DOUBLE_EQ(at(1000), 1.0 / 150);
    object_method(x, gensym("int"), t_atom_long(1));
    EXPECT_DOUBLE_EQ(at(1100), 2.0 / 150);
    // 148 more ticks end the turn at 15.9 s (it began at 0.9 s of paused time).
    EXPECT_LT(at(15899), 1);
    EXPECT_TRUE(c->isPlaying());
    // Compared exactly, unlike the steps before: the turn must end on 1 itself and not on a
    // rounding error beside it.
    EXPECT_EQ(at(15900), 1);
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(clock_isset_nolock(x->tick), 0);
    // A click toggles the glyph only.
    c->mouseDown(browser_click(*c, 10, 10));
    EXPECT_TRUE(c->isPlaying());
    EXPECT_EQ(x->progress, 1);
    EXPECT_EQ(clock_isset_nolock(x->tick), 0);
    // A second click puts the glyph back to not playing, so the restart below begins from a
    // stopped circle.
    c->mouseDown(browser_click(*c, 10, 10));
    // After the end "int" 1 restarts at 0.
    object_method(x, gensym("int"), t_atom_long(1));
    EXPECT_EQ(x->progress, 0);
    EXPECT_DOUBLE_EQ(at(16000), 1.0 / 150);
    // Order matters from here on. The ring is stopped, the patcher gets its own scheduler back,
    // and the box with its clock is freed along with the patcher. Only then can the test's
    // scheduler go, which is why this is not left to TearDown.
    object_method(x, gensym("int"), t_atom_long(0));
    object_obex_storeflags(patcher_, gensym("#S"), own, 2);
    object_free(patcher_);
    patcher_ = nullptr;
    object_free(s);
}

// ---- results list ----

class BrowserResults : public BrowserBoxes {
protected:
    t_results* results(const char* attributes = "")
    {
        // The symbol is bound before the box that names it is made, so the name already leads to
        // the client while the attributes are read.
        gensym("browsertest_client")->binding = client_;
        return make<t_results>((std::string("@kivclass results @controllername browsertest_client ") + attributes).c_str());
    }

    // Null if the list has no component for that row, or if it is of another type.
    ResultsRowComponent* row(ResultsComponent& c, int n)
    {
        return dynamic_cast<ResultsRowComponent*>(c.list().getComponentForRowNumber(n));
    }

    // Every row component made, laid out in a list of 200 x 110.
    ResultsComponent* shown(t_results* x)
    {
        ResultsComponent* c = show<ResultsComponent>(x, 200, 110);
        if (c) {
            // The list is told directly to count its rows again and lay them out, so the row
            // components exist without the message loop having run. This asks the client
            // questions, and most tests clear the log afterwards.
            c->list().updateContent();
            c->list().resized();
        }
        return c;
    }
};

TEST_F(BrowserResults, AClientOfNoRowsIsAskedOnlyItsCount)
{
    t_results* x = results();
    ASSERT_NE(x, nullptr);
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    browser_paint(*c);
    // Without this an empty log would pass the loop below without checking anything.
    ASSERT_FALSE(log_.empty());
    for (const std::string& heard : log_)
        EXPECT_EQ(heard, "count");
}

TEST_F(BrowserResults, NamesFormedBeforeAPrefixChangeKeepTheirOldPrefix)
{
    t_results* x = results();
    ASSERT_NE(x, nullptr);
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    // This makes the list form and use its count message while the prefix is still "results".
    EXPECT_EQ(c->model().getNumRows(), 0);
    object_attr_setsym(x, gensym("prefix"), gensym("other"));
    log_.clear();
    c->model().getNumRows();
    c->model().getItem(2, false);
    // The client has no other_count, so "count" shows that the old name is still in use. The item
    // message is first needed after the change and is formed with the new prefix.
    EXPECT_EQ(log_, (BrowserLog{"count", "other_getitem 2"}));
}

TEST_F(BrowserResults, ASubmenuRowClickedInItsFirstFourteenPixelsShowsTheSubmenuWithoutSelecting)
{
    client_->rows = 3;
    client_->submenurow = 1;
    t_results* x = results();
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    ResultsRowComponent* r = row(*c, 1);
    ASSERT_NE(r, nullptr);
    juce::ListBox& list = c->list();
    // The list passes the row's rectangle in screen coordinates, so the expected text is worked
    // out from the same row rather than written as fixed numbers.
    const juce::Rectangle<int> screen = list.localAreaToGlobal(list.getRowPosition(1, true));
    struct Case {
        float x;
        BrowserLog heard;
    } const cases[] = {
        {10, {"itemsubmenupopup 1 " + std::to_string(screen.getX()) + " " + std::to_string(screen.getY()) + " " +
              std::to_string(screen.getWidth()) + " " + std::to_string(screen.getHeight())}},
        {15, {"itemselected 1"}},
    };
    for (const Case& k : cases) {
        // Deselecting comes before the log is cleared, so whatever it may tell the client is not
        // taken for an effect of the click.
        list.deselectAllRows();
        log_.clear();
        r->mouseDown(browser_click(*r, k.x, 5));
        EXPECT_EQ(log_, k.heard) << k.x;
        // In both cases the row is marked as selected in the list. The difference lies in what the
        // client hears: at 10 only the popup, at 15 only itemselected.
        EXPECT_TRUE(list.isRowSelected(1)) << k.x;
    }
}

// The client's submenu may take the list's view away before the click would select the row.
TEST_F(BrowserResults, AListWhoseViewGoesWhileItsSubmenuIsUpSelectsNothing)
{
    client_->rows = 3;
    client_->submenurow = 1;
    t_results* x = results();
    // A SafePointer turns null when its component is deleted, so it can be asked after the click
    // whether the list is gone. The plain row pointer r must not be used after that click.
    juce::Component::SafePointer<ResultsComponent> c(shown(x));
    ASSERT_NE(c.getComponent(), nullptr);
    ResultsRowComponent* r = row(*c, 1);
    ASSERT_NE(r, nullptr);
    // Set only once the list is shown, as the view to let go is the one that show() has just
    // added.
    client_->goesbox = &x->b.b_ob;
    client_->goesview = &views_.back()->ob;
    log_.clear();
    r->mouseDown(browser_click(*r, 10, 5));
    EXPECT_EQ(c.getComponent(), nullptr);
    ASSERT_EQ(log_.size(), 1u);
    // Only the beginning is compared, since the screen coordinates after it do not matter here.
    // The size check above already rules out an itemselected that follows.
    EXPECT_EQ(log_[0].rfind("itemsubmenupopup 1 ", 0), 0u) << log_[0];
}

TEST_F(BrowserResults, TheContextMenuTellsTheChoiceAndNothingWhenDismissed)
{
    client_->rows = 2;
    // Lives on the test's stack and is only lent to the client, so it has to outlast both clicks.
    symbol* items[] = {gensym("Reveal"), gensym("Remove")};
    client_->menu = items;
    client_->menucount = 2;
    t_results* x = results();
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    ResultsRowComponent* r = row(*c, 0);
    ASSERT_NE(r, nullptr);
    struct Case {
        bool choose;
        BrowserLog heard;
    } const cases[] = {{false, {}}, {true, {"contextmenu 0 1"}}};
    for (const Case& k : cases) {
        log_.clear();
        // Once the menu is up (or after 200 tries), the first item is chosen or the menu dismissed.
        std::function<void(int)> act = [&act, &k](int tries) {
            juce::Component* menu = juce::Component::getCurrentlyModalComponent();
            if (!menu && tries < 200) {
                juce::MessageManager::callAsync([&act, tries] { act(tries + 1); });
                return;
            }
            if (menu && k.choose) {
                // The down key highlights the first item and return picks it.
                menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
                menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                return;
            }
            juce::PopupMenu::dismissAllActiveMenus();
        };
        // Posted before the click: once the menu is up, mouseDown does not return until it has
        // been answered.
        juce::MessageManager::callAsync([&act] { act(0); });
        r->mouseDown(browser_click(*r, 30, 5, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
        EXPECT_EQ(log_, k.heard) << k.choose;
    }
}

TEST_F(BrowserResults, ADragOverThreeSelectedRowsCarriesTheOneSourceTheClientGives)
{
    client_->rows = 3;
    client_->dragrow = 1;
    t_results* x = results("@multiselect 1");
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    atom rows[3];
    for (int i = 0; i < 3; ++i)
        atom_setlong(rows + i, i);
    object_attr_setvalueof(x, gensym("selected"), 3, rows);
    log_.clear();
    // All three selected rows are asked in order, but only row 1 gives a source, so the drag holds
    // one item.
    const juce::String description = c->model().getDragSourceDescription(c->list().getSelectedRows()).toString();
    EXPECT_EQ(log_, (BrowserLog{"getdrag 0", "getdrag 1", "getdrag 2"}));
    t_jdrag* drag = jdrag_fromstring(description.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_itemcount(drag), 1);
    client_->dragrow = -1;
    // With no source at all the description is empty, which tells the toolkit's list box that
    // there is nothing to drag.
    EXPECT_TRUE(c->model().getDragSourceDescription(c->list().getSelectedRows()).toString().isEmpty());
}

TEST_F(BrowserResults, ARowGetsATwoPixelFrameOnlyWhenItsBorderColourIsNotTransparent)
{
    client_->rows = 1;
    t_results* x = results();
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    for (double alpha : {0.0, 0.5, 1.0}) {
        client_->borderalpha = alpha;
        // Painted through the model straight into an image of one row's size, so no row component
        // takes part.
        juce::Image image(juce::Image::ARGB, 200, 22, true);
        juce::Graphics g(image);
        c->model().paintListBoxItem(0, g, 200, 22, false);
        for (int edge : {0, 1}) {
            const juce::Colour pixel = image.getPixelAt(100, edge);
            // White has green 255. Red at alpha 0.5 over it leaves about 127 and opaque red leaves
            // 0, both under 250; at alpha 0 the green stays at 255.
            EXPECT_EQ(pixel.getGreen() < 250, alpha != 0) << alpha << " at " << edge;
        }
        EXPECT_EQ(image.getPixelAt(100, 2), juce::Colours::white) << alpha;
    }
}

TEST_F(BrowserResults, RefreshTellsTheAttachedClientsWithOrWithoutAList)
{
    t_results* x = results();
    ASSERT_NE(x, nullptr);
    object_attach_byptr_register(client_, x, gensym("box"));
    // The first refresh is sent before any view exists, the second with a list shown. The client
    // must hear both.
    object_method(x, gensym("refresh"));
    shown(x);
    object_method(x, gensym("refresh"));
    int refreshed = 0;
    // Showing the list also puts "count" entries in the log, so only the refresh messages are
    // counted.
    for (const std::string& heard : log_)
        refreshed += heard == "results_refreshed";
    EXPECT_EQ(refreshed, 2);
    object_detach_byptr(client_, x);
}

TEST_F(BrowserResults, SelectedKeepsOnlyRowsThatExistAndTellsTheLastOne)
{
    client_->rows = 3;
    t_results* x = results("@multiselect 1");
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    atom rows[4];
    atom_setlong(rows, 1);
    // With three rows only 0 to 2 exist: 5 and -1 are dropped, 1 and 2 are kept.
    atom_setlong(rows + 1, 5);
    atom_setlong(rows + 2, 2);
    atom_setlong(rows + 3, -1);
    log_.clear();
    object_attr_setvalueof(x, gensym("selected"), 4, rows);
    // The list's last selected row is the first of a selection set at once.
    EXPECT_EQ(log_, (BrowserLog{"count", "itemselected 1"}));
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x, gensym("selected"), &ac, &av);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av), 1);
    EXPECT_EQ(atom_getlong(av + 1), 2);
    // The getter was given a count of 0 and a null pointer and made the array itself, so the
    // caller frees it.
    sysmem_freeptr(av);
}

// The list of a view that goes is deleted with it; the box's messages then reach no list.
TEST_F(BrowserResults, AfterItsViewGoesTheBoxActsOnNoList)
{
    client_->rows = 3;
    t_results* x = results();
    juce::Component::SafePointer<ResultsComponent> c(shown(x));
    ASSERT_NE(c.getComponent(), nullptr);
    // Only the box is told that the view goes. The view object itself stays until TearDown frees
    // it.
    object_method(x, gensym("freepatcherview"), views_.back());
    EXPECT_EQ(c.getComponent(), nullptr);
    EXPECT_EQ(x->components->current(), nullptr);
    log_.clear();
    object_method(x, gensym("refresh"));
    object_method(x, gensym("repaintrow"), t_atom_long(1));
    object_method(x, gensym("popup"), gensym("results_itemsubmenupopup"), t_atom_long(1));
    atom one;
    atom_setlong(&one, 1);
    object_attr_setvalueof(x, gensym("selected"), 1, &one);
    // Starts at 5 so that a getter that leaves the count alone would be noticed.
    t_atom_long ac = 5;
    atom* av = nullptr;
    object_attr_getvalueof(x, gensym("selected"), &ac, &av);
    EXPECT_EQ(ac, 0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(BrowserResults, ObjectSearchAnswersThreeRowsOfItsSearchText)
{
    object* search = static_cast<object*>(object_new_list(gensym("nobox"), gensym("objectsearch"), 0, nullptr));
    ASSERT_NE(search, nullptr);
    // The search text is sent by hand in the form of a notification, with the new text as its
    // data. Each row's name then ends in "_x".
    object_method(search, gensym("notify"), gensym("sender"), gensym("searchtext"), client_, gensym("x"));
    gensym("browsertest_search")->binding = search;
    auto* x = make<t_results>("@kivclass results @controllername browsertest_search");
    // The binding can go once the box is made: the rows below still come from the search, so the
    // box has found its client by then.
    gensym("browsertest_search")->binding = nullptr;
    ResultsComponent* c = shown(x);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->model().getNumRows(), 3);
    const char* const rows[] = {"huey_x", "dewey_x", "louie_x", "quack_x"};
    // Row 3 lies beyond the count of three and still has an answer of its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c->model().getItem(i, false), rows[i]);
    // The box refers to the search object, so the patcher that holds the box is freed first.
    object_free(patcher_);
    patcher_ = nullptr;
    object_free(search);
}

// ---- objects by category ----

// Objects whose names begin with one of the prefixes.
t_atom_long browser_prefix_filter(void* data, symbol* name, symbol*, t_atom_long, symbol*)
{
    // rfind from position 0 can match only at the very start of the name, so "bas_" takes "bas_a"
    // but not a name with "bas_" further in. One matching prefix is enough.
    for (const std::string& p : *static_cast<std::vector<std::string>*>(data))
        if (std::string(name->name).rfind(p, 0) == 0)
            return 1;
    return 0;
}

class BrowserObc : public BrowserBoxes {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the reader and the object data need the running
        // layers.
        BrowserBoxes::SetUp();
        std::string text = R"({"bas_a": {"category": ["Basic"], "digest": "a basic one"}, "bas_b": {"category": ["Basic"]},
          "alp_a": {"category": ["Alpha"]}, "dis_1": {"category": ["DiscloseOne"]}, "dis_2": {"category": ["DiscloseTwo"]},
          "dis_3": {"category": ["DiscloseThree"]})";
        // Names mid_101 to mid_123: 23 objects in one category, more than the ten rows a section
        // lists when it does not show all.
        for (int i = 1; i <= 23; ++i)
            text += ", \"mid_" + std::to_string(100 + i) + "\": {\"category\": [\"Middle\"]}";
        text += "}";
        t_jsonreader* reader = jsonreader_new();
        atom parsed;
        ASSERT_EQ(jsonreader_parse(reader, text.c_str(), &parsed), 0);
        object_free(reader);
        // The object list loaded so far is dropped, so the sections hold only the test's own
        // objects.
        objdata_shutdown();
        objdata_load(reinterpret_cast<t_dictionary*>(atom_getobj(&parsed)));
    }

    void filter(t_obc* x, std::vector<std::string> prefixes)
    {
        // The message carries no types, so the zeros and the null are cast to the exact width the
        // method reads. The prefixes are good only for the length of this call.
        object_method(x, gensym("performfilter"), &browser_prefix_filter, &prefixes, t_atom_long(0), t_atom_long(0),
                      static_cast<object**>(nullptr));
    }

    static std::vector<std::string> names(t_obc* x)
    {
        std::vector<std::string> out;
        for (ObcCategory* c : *x->categories)
            out.emplace_back(c->name->name);
        return out;
    }

    static ObcCategory* named(t_obc* x, const char* name)
    {
        // Symbols of the same text are one and the same pointer, so comparing pointers is enough.
        // The answer is null if there is no such section.
        for (ObcCategory* c : *x->categories)
            if (c->name == gensym(name))
                return c;
        return nullptr;
    }

    static ObjectsByCategory& model(kiv::app::browser::ObjectsByCategoryComponent& c)
    {
        return *static_cast<ObjectsByCategory*>(c.list().getSectionModel());
    }
};

TEST_F(BrowserObc, AFilterGivesBasicFirstAndClosedSectionsStayClosedInEveryList)
{
    // The console may already hold such rows, so the count is taken before and compared after
    // instead of being expected to be 0.
    const int bad = browser_console_rows("bad object") + browser_console_rows("its constructor takes");
    auto* x = make<t_obc>("@kivclass obc");
    ASSERT_NE(x, nullptr);
    auto* c = show<kiv::app::browser::ObjectsByCategoryComponent>(x, 200, 300);
    ASSERT_NE(c, nullptr);
    filter(x, {"bas_", "alp_"});
    // Rows and sections are made and freed without a word to the console.
    EXPECT_EQ(browser_console_rows("bad object") + browser_console_rows("its constructor takes"), bad);
    EXPECT_EQ(names(x), (std::vector<std::string>{"Basic", "Alpha"}));
    long count = 0;
    symbol** got = nullptr;
    object_method(x, gensym("getcategories"), &count, &got);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(got[0], gensym("Basic"));
    // getcategories makes the array for the caller, who has to free it.
    sysmem_freeptr(got);
    // The user closes Alpha; the next filter keeps it closed, and a new section starts open.
    c->list().setHeaderOpen(named(x, "Alpha"), false);
    filter(x, {"bas_", "alp_", "mid_"});
    EXPECT_EQ(names(x), (std::vector<std::string>{"Basic", "Alpha", "Middle"}));
    EXPECT_FALSE(named(x, "Alpha")->open);
    EXPECT_TRUE(named(x, "Basic")->open);
    EXPECT_TRUE(named(x, "Middle")->open && named(x, "Middle")->showsall);
    // Another palette list shows Alpha closed too.
    auto* other = make<t_obc>("@kivclass obc");
    auto* otherc = show<kiv::app::browser::ObjectsByCategoryComponent>(other, 200, 300);
    ASSERT_NE(otherc, nullptr);
    filter(other, {"alp_", "mid_"});
    ASSERT_NE(named(other, "Alpha"), nullptr);
    // This box never had its Alpha closed, so the closed state is shared between the boxes and not
    // kept in each.
    EXPECT_FALSE(named(other, "Alpha")->open);
    // Its list is laid out for the rows it shows, the closed section's left out.
    kiv::toolkit::HierarchicalListBox& otherlist = otherc->list();
    // The laid-out height must equal the rows listed times the row height; space kept for the
    // closed section's rows would make it larger.
    EXPECT_EQ(otherlist.getViewport()->getViewedComponent()->getHeight(),
              otherlist.getNumRows() * otherlist.getRowHeight());
    // A filter that finds nothing leaves no sections.
    filter(x, {"none_"});
    EXPECT_TRUE(names(x).empty());
}

TEST_F(BrowserObc, HeadersCountTheRowsShownAndCountAnswersTheRowsListed)
{
    auto* x = make<t_obc>("@kivclass obc");
    // The answer is a number returned as a pointer, hence the cast. No list has been shown yet, so
    // it is 0.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("count"))), 0);
    auto* c = show<kiv::app::browser::ObjectsByCategoryComponent>(x, 200, 300);
    filter(x, {"mid_"});
    ObcCategory* middle = named(x, "Middle");
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(model(*c).headerLabel(middle), "Middle (23)");
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("count"))), 23);
    model(*c).sectionSetShowsAll(middle, false);
    // Makes the list ask the model again for its rows before the label and the count are read. The
    // count drops from 23 to 10, while the label still names the 23.
    c->list().updateContent();
    EXPECT_EQ(model(*c).headerLabel(middle), "Middle (10 of 23)");
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(x, gensym("count"))), 10);
    // The header paints with the program's look.
    juce::Image header(juce::Image::ARGB, 200, 22, true);
    juce::Graphics g(header);
    EXPECT_TRUE(model(*c).paintSectionHeader(middle, g, 200, 22, false));
}

TEST_F(BrowserObc, DiscloseOpensAllOrExactlyTheNamedSectionScrolledTo)
{
    auto* x = make<t_obc>("@kivclass obc");
    // Only 44 pixels high, so the last section cannot be in sight without scrolling.
    auto* c = show<kiv::app::browser::ObjectsByCategoryComponent>(x, 200, 44);
    filter(x, {"dis_"});
    ASSERT_EQ(names(x).size(), 3u);
    // One digit per section in list order, 1 for open, so a single comparison also shows that the
    // other sections were closed.
    const auto open = [x] {
        std::string out;
        for (ObcCategory* s : *x->categories)
            out += s->open ? '1' : '0';
        return out;
    };
    object_method(x, gensym("disclosecategory"), gensym("DiscloseTwo"));
    EXPECT_EQ(open(), "001");  // One, Three, Two
    EXPECT_GT(c->list().getViewport()->getViewPositionY(), 0);
    // An unknown name leaves the sections as they were.
    object_method(x, gensym("disclosecategory"), gensym("NoSuchCategory"));
    EXPECT_EQ(open(), "001");
    object_method(x, gensym("disclosecategory"), gensym(""));
    EXPECT_EQ(open(), "111");
}

TEST_F(BrowserObc, AnOptionClickSelectsTheNameAndThenTellsTheListeners)
{
    auto* x = make<t_obc>("@kivclass obc");
    auto* c = show<kiv::app::browser::ObjectsByCategoryComponent>(x, 200, 300);
    filter(x, {"bas_"});
    object_attach_byptr_register(client_, x, gensym("box"));
    ObcCategory* basic = named(x, "Basic");
    ASSERT_NE(basic, nullptr);
    log_.clear();
    model(*c).sectionItemClicked(basic, 1, browser_click(*c, 40, 5, juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    // The order counts: a listener that hears iconaltclicked can already read the new selected
    // name.
    EXPECT_EQ(log_, (BrowserLog{"attr selectedname", "iconaltclicked bas_b"}));
    symbol* name = nullptr;
    object_method(x, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("bas_b"));
    log_.clear();
    model(*c).sectionItemClicked(basic, 0, browser_click(*c, 40, 5));
    // A plain click changes the selection but sends no iconaltclicked.
    EXPECT_EQ(log_, (BrowserLog{"attr selectedname"}));
    // A drag carries the row's object-info record.
    t_jdrag* drag = jdrag_fromstring(model(*c).getSectionDragSourceDescription(basic, {}).toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_itemcount(drag), 1);
    object_detach_byptr(client_, x);
}

// A drag of a row is forgotten when the box lets go of its rows: a later drag of outside text,
// which looks at what the shared drag record holds, reads no freed record.
TEST_F(BrowserObc, ADragOfARowEndsWithTheRow)
{
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "box freed" : "filtered again");
        auto* x = make<t_obc>("@kivclass obc");
        ASSERT_NE(x, nullptr);
        auto* c = show<kiv::app::browser::ObjectsByCategoryComponent>(x, 200, 300);
        ASSERT_NE(c, nullptr);
        filter(x, {"bas_"});
        ObcCategory* basic = named(x, "Basic");
        ASSERT_NE(basic, nullptr);
        t_jdrag* drag = jdrag_fromstring(model(*c).getSectionDragSourceDescription(basic, {}).toRawUTF8());
        ASSERT_NE(drag, nullptr);
        ASSERT_EQ(jdrag_itemcount(drag), 1);
        // Both ways of letting go of the rows are tried: freeing the box, and a filter that
        // replaces its sections.
        if (freed)
            object_free(x);
        else
            filter(x, {"alp_"});
        // The same drag record is read again after the rows are gone. It must be empty by then,
        // not merely be replaced by the next drag.
        EXPECT_EQ(jdrag_itemcount(drag), 0);
        EXPECT_NE(jdrag_url_tostring("obc outside text"), nullptr);
    }
}

}  // namespace

namespace {

// The three boxes in a view of the program's patcher editor: each shows its component there,
// forgets it when the view goes, makes one for the next view, and goes while shown.
TEST_F(BrowserObc, InAProgramViewTheBoxesComponentsGoWithTheViewAndComeWithTheNext)
{
    gensym("browsertest_client")->binding = client_;
    client_->rows = 3;
    const std::string file = folder_.path() + "/browser_boxes.kivpat";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the view opens it.
    std::ofstream(file) << R"({ "patcher" : { "fileversion" : 1, "rect" : [ 40.0, 40.0, 420.0, 300.0 ], "boxes" : [
      { "box" : { "id" : "obj-1", "kivclass" : "playcircle", "patching_rect" : [ 40.0, 40.0, 60.0, 60.0 ] } },
      { "box" : { "id" : "obj-2", "kivclass" : "obc", "patching_rect" : [ 40.0, 140.0, 160.0, 100.0 ] } },
      { "box" : { "id" : "obj-3", "kivclass" : "results", "controllername" : "browsertest_client",
                  "patching_rect" : [ 220.0, 140.0, 160.0, 100.0 ] } } ], "lines" : [] } })";
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::test::open_in_view(file, patcher, view);
    // A fatal failure inside the helper only leaves the helper, so it has to be looked for here
    // before patcher and view are used.
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, object*> boxes;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b))
        boxes[object_classname(jbox_get_object(b))->name] = jbox_get_object(b);
    auto* pc = reinterpret_cast<t_playcircle*>(boxes["playcircle"]);
    auto* obc = reinterpret_cast<t_obc*>(boxes["obc"]);
    auto* res = reinterpret_cast<t_results*>(boxes["results"]);
    ASSERT_TRUE(pc && obc && res);
    // isShowing is true only for a component that is visible along with its parents in a window on
    // screen, so this asks for more than the component existing.
    const auto shown = [&] {
        return pc->controls->current() && pc->controls->current()->isShowing() && obc->components->current() &&
               obc->components->current()->isShowing() && res->components->current() &&
               res->components->current()->isShowing();
    };
    EXPECT_TRUE(shown());
    EXPECT_EQ(res->components->current()->model().getNumRows(), 3);
    filter(obc, {"bas_"});
    // Sets the ring turning, so the view goes away while the clock is running.
    object_method(pc, gensym("int"), t_atom_long(1));
    // The list's rows are painted with the program's look.
    juce::Image image(juce::Image::ARGB, 160, 22, true);
    juce::Graphics g(image);
    EXPECT_TRUE(model(*obc->components->current()).paintSectionRowItem((*obc->categories)[0], 0, g, 160, 22, false));
    object_free(view);
    // Both queues are run so that work put off when the view was freed is done before the pointers
    // are checked.
    sched_dequeue();
    sysqelem_dequeue();
    EXPECT_EQ(pc->controls->current(), nullptr);
    EXPECT_EQ(obc->components->current(), nullptr);
    EXPECT_EQ(res->components->current(), nullptr);
    // With no view there is no component to act on. These messages must pass without harm, and the
    // filter must still build sections for the next view to show.
    object_method(res, gensym("refresh"));
    object_method(res, gensym("popup"), gensym("results_itemsubmenupopup"), t_atom_long(1));
    filter(obc, {"bas_", "mid_"});
    object_method(obc, gensym("disclosecategory"), gensym(""));
    jpatcher_vis(patcher);
    sched_dequeue();
    sysqelem_dequeue();
    // The freed view's pointer is replaced by that of the view jpatcher_vis has just opened.
    view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(kiv::toolkit::test::settle_window(*view->component));
    EXPECT_TRUE(shown());
    // Deleted while shown, the ring still turning.
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b;) {
        // The next box is fetched first, since b is no longer there to be asked once it is
        // deleted.
        object* next = jbox_get_nextobject(b);
        object_method(patcher, gensym("deleteobj"), b);
        b = next;
    }
    sched_dequeue();
    sysqelem_dequeue();
    // Lets the window settle without its boxes while the view still exists, so a late repaint or
    // tick would show up here.
    EXPECT_TRUE(kiv::toolkit::test::settle_window(*view->component));
    // This patcher was opened from the file and is not the fixture's, so TearDown does not free
    // it.
    object_free(patcher);
}

}  // namespace
