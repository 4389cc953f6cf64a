// Guided tours: the tour file's keys and defaults, the moves between stops, the commands a stop's
// buttons disable, the masks' holes in the overlay and their clicks, the cord reports of a stop's
// listener, and the first stop shown at once while later ones slide in.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/console_rows_support.h"
#include "app/search_folder_support.h"
#include "app/started_app_fixture.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"
#include "tours/tour_holder_component.h"
#include "tours/tourguide.h"

namespace {

using kiv::app::tours::TourHolderComponent;

// Keeps the main thread working while it waits: each turn empties the scheduler's queue of
// deferred calls, then gives JUCE's message loop 5 ms for its timers and posted messages. A plain
// sleep would hold up both, and the awaited change could not come.
bool tourtest_run_until(const std::function<bool()>& done)
{
    // A steady clock, so a change of the system's time neither shortens nor stretches the ten
    // seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        sched_dequeue();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    // Asked once more after the loop, so a condition met in the last turn still counts; done()
    // must therefore bear being called repeatedly.
    return done();
}

// The text in extra is spliced in right after the rectangle's closing bracket, so it must be empty
// or begin with a comma, as ", \"clickenabled\" : 1" does. Nothing is escaped here: quotes inside
// an argument must already be written for JSON.
std::string tourtest_box(const std::string& id, const std::string& cls, const std::string& extra, double x, double y,
                         double w, double h)
{
    // std::to_string writes a double with six decimals, so 10 becomes 10.000000.
    return "{ \"box\" : { \"id\" : \"" + id + "\", \"kivclass\" : \"" + cls + "\", \"patching_rect\" : [ " +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) +
           " ]" + extra + " } }";
}

// The caller puts the commas between several boxes or lines. Two empty strings give two empty
// arrays, which is a patcher with nothing in it.
std::string tourtest_patcher(const std::string& boxes, const std::string& lines = "")
{
    return "{ \"patcher\" : { \"fileversion\" : 1, \"classnamespace\" : \"box\", \"rect\" : [ 0.0, 0.0, 400.0, 300.0 ], \"boxes\" : [ " + boxes +
           " ], \"lines\" : [ " + lines + " ] } }";
}

// Counts the notices of one message each sender sent it.
struct t_tourtest_notes {
    // Comes first, so that a pointer to the struct is also a pointer to its object header.
    object ob;
    symbol* message;
    // Borrowed from the test, where it is a local variable; the notes object must be freed before
    // the map goes out of scope.
    std::map<void*, int>* heard;
};

// Symbols are interned, so comparing pointers compares names. The sender's address serves only as
// a key and is not followed, so a count can still be looked up after the sender is freed.
t_kiv_err tourtest_notes_notify(t_tourtest_notes* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == x->message)
        ++(*x->heard)[sender];
    return 0;
}

// The kept pointer is used only as long as the registry finds that same class under the name;
// otherwise a new class is made and registered. The namespace in the lookup and in the
// registration must agree, or each call would make another class.
kivclass* tourtest_notes_class()
{
    static kivclass* c = nullptr;
    if (!c || class_findbyname(gensym("nobox"), gensym("tourtest_notes")) != c) {
        c = class_new("tourtest_notes", nullptr, nullptr, sizeof(t_tourtest_notes), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&tourtest_notes_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

// A box that keeps each message it hears as "selector atoms...", and "made" when it is made.
struct t_tourtest_sink {
    // No state of its own: what a sink hears goes to one shared list, so a test can read it
    // without finding the sink's box inside the stop's patcher.
    object ob;
};

// Shared by all sinks and outliving each test, which is why the fixture's set-up empties it.
std::vector<std::string>& tourtest_sink_heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Takes every message without a method of its own. Symbols are written by name and other atoms as
// "?", so "lineconnected" with the symbols a and + is kept as "lineconnected a +", and a number in
// place of a would give "lineconnected ? +".
void tourtest_sink_anything(t_tourtest_sink*, symbol* s, long ac, atom* av)
{
    std::string line = s->name;
    for (long i = 0; i < ac; ++i)
        line += std::string(" ") + (atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "?");
    tourtest_sink_heard().push_back(line);
}

// Declared ahead because the class needs this function's address, while the function itself asks
// for the class.
void* tourtest_sink_new(symbol*, long, atom*);

// Registered under "box", unlike the notes class, so that a newobj box with the text
// "tourtest_sink" can make one.
kivclass* tourtest_sink_class()
{
    static kivclass* c = nullptr;
    if (!c || class_findbyname(gensym("box"), gensym("tourtest_sink")) != c) {
        c = class_new("tourtest_sink", kiv::objects::as_method(&tourtest_sink_new), nullptr, sizeof(t_tourtest_sink),
                      nullptr, atomtype_gimme, 0);
        class_addmethod(c, kiv::objects::as_method(&tourtest_sink_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("box"), c);
    }
    return c;
}

// The patcher the last sink was made in.
object*& tourtest_sink_patcher()
{
    // Not owned, and not reset between tests: it means something only after a sink was made in the
    // same test.
    static object* p = nullptr;
    return p;
}

void* tourtest_sink_new(symbol*, long, atom*)
{
    // The symbol #P is bound to the patcher being loaded, so it has to be read here, while the box
    // is being made.
    tourtest_sink_patcher() = static_cast<object*>(gensym("#P")->binding);
    tourtest_sink_heard().push_back("made");
    return object_alloc(tourtest_sink_class());
}

// The program started headless, a folder of tour files and stop patchers on the search path.
class Tours : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        // Must come before any tour opens: stop a holds a sink box, which can only be made once
        // its class is registered.
        tourtest_sink_class();
        tourtest_sink_heard().clear();
        // Stop a: a presentation button, two overlapping masks, a mask over no toolbar item, and a
        // listener that reports to a sink.
        write("stop_a.kivpat",
              tourtest_patcher(
                  tourtest_box("obj-1", "tourbutton", ", \"identifier\" : \"pv_presentation\"", 10, 10, 40, 20) + "," +
                      tourtest_box("obj-2", "tourmask", ", \"clickenabled\" : 1", 100, 100, 60, 60) + "," +
                      tourtest_box("obj-3", "tourmask", ", \"clickenabled\" : 1", 130, 130, 60, 60) + "," +
                      tourtest_box("obj-4", "tourmask", ", \"command\" : \"tourtest_no_item\"", 250, 20, 40, 40) +
                      "," + tourtest_box("obj-5", "newobj", ", \"text\" : \"tourlistener\"", 10, 240, 80, 22) + "," +
                      tourtest_box("obj-6", "newobj", ", \"text\" : \"tourtest_sink\"", 10, 270, 100, 22) + "," +
                      tourtest_box("obj-7", "newobj", ", \"text\" : \"t b\", \"varname\" : \"a\"", 200, 240, 80,
                                   22) +
                      "," + tourtest_box("obj-8", "newobj", ", \"text\" : \"+ 1\"", 300, 240, 80, 22) + "," +
                      tourtest_box("obj-9", "newobj", ", \"text\" : \"tourpatcher\"", 300, 270, 80, 22),
                  "{ \"patchline\" : { \"source\" : [ \"obj-5\", 0 ], \"destination\" : [ \"obj-6\", 0 ] } }"));
        // Stops b and c are empty, so moving to them brings no masks, no disabled commands and no
        // new line in the sink's list.
        write("stop_b.kivpat", tourtest_patcher(""));
        write("stop_c.kivpat", tourtest_patcher(""));
        // The ids a, b and c stand at positions 0, 1 and 2, the values the tests expect in the
        // guide's current stop. No size or title colours are given, so the window takes the
        // default 800 by 600.
        write("three.kivtour", "{ \"title\" : \"Three Stops\", \"stops\" : [ { \"id\" : \"a\", \"patcher\" : "
                               "\"stop_a.kivpat\" }, { \"id\" : \"b\", \"patcher\" : \"stop_b.kivpat\" }, { \"id\" : "
                               "\"c\", \"patcher\" : \"stop_c.kivpat\", \"opaque\" : 1 } ] }");
    }
    void TearDown() override
    {
        // A guide is held in one of the two pointers at a time. With its tour open it must be
        // ended by message, since freeing it here as well would free it twice; with no tour open,
        // nothing else frees it.
        if (guide_)
            tourguide_doselector(guide_, gensym("end"));  // the window's end frees the guide
        else if (idle_)
            object_free(idle_);
        guide_ = nullptr;
        idle_ = nullptr;
        folder_.forget();
        StartedApp::TearDown();
    }
    void write(const std::string& name, const std::string& text) { folder_.write(name, text); }
    // A guide for the tour file, not yet banged; the fixture frees it.
    t_tourguide* guide_for(const std::string& name)
    {
        // Overwrites the pointer without freeing what it held, so a test making several guides
        // frees each one and clears idle_ first.
        idle_ = static_cast<object*>(object_new(gensym("box"), gensym("tourguide"), gensym(name.c_str())));
        return reinterpret_cast<t_tourguide*>(idle_);
    }
    // The three-stop tour, at its first stop.
    t_tourguide* start_tour()
    {
        t_tourguide* g = guide_for("three.kivtour");
        object_method(g, gensym("bang"));
        // Only an opened tour moves the guide from idle_ to guide_. If the bang opened nothing,
        // idle_ keeps it for the tear-down and the null result stops the test at its first
        // assertion.
        if (g->tourpatcher) {
            guide_ = g;
            idle_ = nullptr;
        }
        return guide_;
    }
    // Goes from the guide's holder view to its patcher component, and from there to the parent. A
    // missing view, a missing component or a parent of another type gives null. The tests ask
    // again after each move, as the answer belongs to the stop now shown.
    static TourHolderComponent* holder_of(t_tourguide* g)
    {
        void* pc = nullptr;
        if (g->holderview)
            object_method(g->holderview, gensym("patchercomponent"), &pc);
        // The address is taken to be that of a juce::Component; a void pointer carries no type, so
        // the cast to the holder can be checked only from here on.
        auto* c = static_cast<juce::Component*>(pc);
        return c ? dynamic_cast<TourHolderComponent*>(c->getParentComponent()) : nullptr;
    }

    kiv::test::SearchFolder folder_{"tours"};
    // A guide with no tour open, freed directly.
    object* idle_ = nullptr;
    // A guide whose tour is open. A test that ends the tour in another way sets this to null, so
    // that the tear-down does not touch a freed guide.
    t_tourguide* guide_ = nullptr;
};

TEST_F(Tours, TourFilesGiveTheirKeysAndDefaultsForTheRest)
{
    write("plain.kivtour", "{ }");
    // One number is not a size: both width and height are expected to stay at their defaults, not
    // just the height.
    write("onesize.kivtour", "{ \"size\" : [ 640 ], \"stops\" : [ { \"id\" : \"x\", \"patcher\" : \"stop_b.kivpat\" } ] }");
    // After JSON unescaping the title is Hello " @noedit 0. The quote and the word that looks like
    // an attribute must both come through as plain title text.
    write("own.kivtour", "{ \"size\" : [ 640, 480 ], \"title\" : \"Hello \\\" @noedit 0\", \"locked\" : 0, "
                         "\"overlaycolor\" : [ 1, 0, 0, 0.5 ], \"bgcolor\" : [ 0, 0, 1, 1 ] }");
    // A name longer than the path buffer is refused, not cut to a name that finds another file.
    const std::string longest(247, 'n');  // with ".kivtour" the longest name a folder holds
    // 247 letters and the 8 of ".kivtour" make 255. The last case asks for 258 characters whose
    // first 255 are exactly this name, so a cut name would find this file and give one stop; the
    // expected count of 0 shows that it did not.
    write(longest + ".kivtour", "{ \"stops\" : [ { \"id\" : \"x\", \"patcher\" : \"stop_b.kivpat\" } ] }");
    struct Case {
        std::string file;
        long width, height;
        const char* title;
        long locked;
        t_jrgba overlay, bg;
        long stops;
    } const cases[] = {
        {"plain.kivtour", 800, 600, "Welcome", 1, {0, 0, 0, 0.4}, {0.33, 0.33, 0.31, 1}, 0},
        {"absent.kivtour", 800, 600, "Welcome", 1, {0, 0, 0, 0.4}, {0.33, 0.33, 0.31, 1}, 0},
        {"onesize.kivtour", 800, 600, "Welcome", 1, {0, 0, 0, 0.4}, {0.33, 0.33, 0.31, 1}, 1},
        {"own.kivtour", 640, 480, "Hello \" @noedit 0", 0, {1, 0, 0, 0.5}, {0, 0, 1, 1}, 0},
        {longest + ".kivtour", 800, 600, "Welcome", 1, {0, 0, 0, 0.4}, {0.33, 0.33, 0.31, 1}, 1},
        {longest + ".kivtourxyz", 800, 600, "Welcome", 1, {0, 0, 0, 0.4}, {0.33, 0.33, 0.31, 1}, 0},
    };
    for (const Case& c : cases) {
        t_tourguide* g = guide_for(c.file);
        ASSERT_NE(g, nullptr) << c.file;
        EXPECT_EQ(g->width, c.width) << c.file;
        EXPECT_EQ(g->height, c.height) << c.file;
        EXPECT_STREQ(g->title->name, c.title) << c.file;
        EXPECT_EQ(g->locked, c.locked) << c.file;
        // The compared components are ones that differ between the rows: red is 1 against 0 and
        // alpha 0.5 against 0.4, while the background's green is 0 against 0.33 and its blue 1
        // against 0.31.
        EXPECT_DOUBLE_EQ(g->overlaycolor.red, c.overlay.red) << c.file;
        EXPECT_DOUBLE_EQ(g->overlaycolor.alpha, c.overlay.alpha) << c.file;
        EXPECT_DOUBLE_EQ(g->bgcolor.green, c.bg.green) << c.file;
        EXPECT_DOUBLE_EQ(g->bgcolor.blue, c.bg.blue) << c.file;
        EXPECT_EQ(g->stopcount, c.stops) << c.file;
        // Freed and cleared in each round, so the next guide does not overwrite a live one and the
        // tear-down does not free this one again.
        object_free(idle_);
        idle_ = nullptr;
    }
}

TEST_F(Tours, BangOpensTheWindowOnlyForStopsAndClearsTheStartupTour)
{
    write("plain.kivtour", "{ \"title\" : \"None\" }");
    t_tourguide* none = guide_for("plain.kivtour");
    object_method(none, gensym("bang"));
    // With no stops there is no window whose end would free the guide, so it is still the test's
    // to free.
    EXPECT_EQ(none->tourpatcher, nullptr);
    object_free(idle_);
    idle_ = nullptr;
    // The application's "showtour" lets go of a guide that opened nothing (the leak check tells).
    atom name;
    atom_setsym(&name, gensym("plain.kivtour"));
    send_atoms("showtour", {name});

    // Set to 1 first, so that the 0 read after the bang can only come from the tour's opening.
    preferences_setlong("startuptour", 1);
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(preferences_getlong("startuptour"), 0);
    EXPECT_STREQ(object_attr_getsym(g->tourpatcher, gensym("title"))->name, "Three Stops");
    t_rect r{};
    object_attr_get_rect(g->tourpatcher, gensym("defrect"), &r);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);
    EXPECT_EQ(g->current, 0);
    // No move has been made yet, hence 0.
    EXPECT_EQ(g->direction, 0);
    ASSERT_NE(g->contentpatcher, nullptr);
    EXPECT_EQ(tourguide_of_patcher(g->contentpatcher), g);
}

TEST_F(Tours, TheStartupTourShowsWhenItsPreferenceIsOnOrWhenForced)
{
    write("kiv_startuptour.kivtour",
          "{ \"stops\" : [ { \"id\" : \"a\", \"patcher\" : \"stop_a.kivpat\" } ] }");
    // Reads and empties the list in one go, so each call tells only of tours opened since the one
    // before.
    auto shown = [&] {
        const bool made = !tourtest_sink_heard().empty();
        tourtest_sink_heard().clear();
        return made;
    };
    preferences_setlong("startuptour", 0);
    send_atoms("startuptour");
    EXPECT_FALSE(shown());
    send_atoms("forcestartuptour");
    ASSERT_TRUE(shown());
    // The program made this guide, not the test, so it is reached through the patcher in which the
    // sink was made.
    t_tourguide* forced = tourguide_of_patcher(tourtest_sink_patcher());
    ASSERT_NE(forced, nullptr);
    tourguide_doselector(forced, gensym("end"));
    preferences_setlong("startuptour", 1);
    send_atoms("startuptour");
    ASSERT_TRUE(shown());
    EXPECT_EQ(preferences_getlong("startuptour"), 0);  // shown once
    // Handed to the fixture, whose tear-down then ends the tour.
    guide_ = tourguide_of_patcher(tourtest_sink_patcher());
    EXPECT_NE(guide_, nullptr);
}

TEST_F(Tours, MovesStopAtTheEndsAndGoingBackTwoStopsGivesDirectionTwo)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    // At the first stop there is nothing before, so the position stays at 0.
    tourguide_doselector(g, gensym("prev"));
    EXPECT_EQ(g->current, 0);
    tourguide_doselector(g, gensym("next"));
    EXPECT_EQ(g->current, 1);
    // The direction is the old position minus the new one: 0 - 1 gives -1 here, and the jump from
    // c back to a below gives 2 - 0 = 2.
    EXPECT_EQ(g->direction, -1);
    tourguide_doselector(g, gensym("next"));
    // The first of these two moves reaches stop 2, the last; this one has nowhere to go and leaves
    // the position there.
    tourguide_doselector(g, gensym("next"));
    EXPECT_EQ(g->current, 2);
    // Besides "next", "prev" and "end", the selector may be a stop's id.
    tourguide_doselector(g, gensym("a"));
    EXPECT_EQ(g->current, 0);
    EXPECT_EQ(g->direction, 2);

    tourguide_gotostop(g, gensym("tourtest_nowhere"));
    EXPECT_EQ(g->current, 0);
    EXPECT_EQ(kiv::test::console_count("no tour stop tourtest_nowhere"), 1);
}

TEST_F(Tours, APresentationButtonDisablesPresentationWhileItsStopIsShown)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    // Clears the answer before asking, so a 1 left by an earlier question cannot be mistaken for a
    // new one.
    auto ask = [&](const char* command, t_atom_long* handled) {
        *handled = 0;
        return object_method(g, gensym("updatecommand"), gensym(command), handled);
    };
    t_atom_long handled = 0;
    ask("presentation", &handled);
    EXPECT_EQ(handled, 1);  // disabled by the guide
    // The tour window's menus ask its view, which asks the guide.
    t_atom_long checked = 0;
    EXPECT_EQ(object_method(g->tourview, gensym("updatecommand"), gensym("presentation"), &checked), nullptr);
    EXPECT_EQ(checked, 1);
    ask("lock", &handled);
    EXPECT_EQ(handled, 0);  // left to the view
    // Stop b has no button, so the command is free again: the disabling lasts only as long as the
    // stop that asked for it.
    tourguide_doselector(g, gensym("next"));
    ask("presentation", &handled);
    EXPECT_EQ(handled, 0);
}

TEST_F(Tours, MasksMakeHolesWhereTheyHaveARectangleAndOverlappingOnesBothTakeAClick)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    // The mask over a toolbar item the window lacks makes no hole.
    ASSERT_EQ(linklist_getsize(g->maskrects), 2);
    auto* first = static_cast<t_tourrect*>(linklist_getindex(g->maskrects, 0));
    auto* second = static_cast<t_tourrect*>(linklist_getindex(g->maskrects, 1));
    // Sorted by x, 100 before 130, so the checks do not depend on the order in which the list
    // holds the masks.
    if (first->x > second->x)
        std::swap(first, second);
    // A hole is the mask's patching rectangle moved by the content's origin, which puts it in the
    // holder's coordinates.
    EXPECT_EQ(first->x, 100 + g->originx);
    EXPECT_EQ(second->y, 130 + g->originy);
    EXPECT_EQ(first->width, 60);

    TourHolderComponent* holder = holder_of(g);
    ASSERT_NE(holder, nullptr);
    ASSERT_GT(holder->getWidth(), 0);
    std::map<void*, int> heard;
    auto* notes = static_cast<t_tourtest_notes*>(object_alloc(tourtest_notes_class()));
    notes->message = gensym("tourmask_mousedown");
    notes->heard = &heard;
    // Listens to the mask boxes rather than the guide, so each notice names the box that was
    // clicked.
    for (t_atom_long i = 0; i < 2; ++i)
        object_attach_byptr_register(notes, linklist_getindex(g->maskboxes, i), gensym("nobox"));
    // Ten pixels into the second mask is 140, 140 before the origin is added: inside the first
    // mask, which spans 100 to 160, and the second, which spans 130 to 190.
    const juce::Point<float> both(float(second->x + 10), float(second->y + 10));
    // A hundred pixels past the first mask's right edge, at 260 before the origin is added, which
    // is also beyond the second mask's edge at 190.
    const juce::Point<float> outside(float(first->x + first->width + 100), float(first->y));
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    for (auto at : {both, outside}) {
        // Built by hand and given straight to the holder. The holder is named as both event and
        // original component, so the position is read in its own coordinates.
        const juce::MouseEvent e(mouse, at, {}, 0, 0, 0, 0, 0, holder, holder, juce::Time::getCurrentTime(), at,
                                 juce::Time::getCurrentTime(), 1, false);
        holder->mouseDown(e);
    }
    // Both clicks have been made by now, so a count of 1 also shows that the one outside reached
    // no mask.
    EXPECT_EQ(heard[linklist_getindex(g->maskboxes, 0)], 1);
    EXPECT_EQ(heard[linklist_getindex(g->maskboxes, 1)], 1);
    // Detached before the notes are freed, so the boxes are not left with a listener that no
    // longer exists.
    for (t_atom_long i = 0; i < 2; ++i)
        object_detach_byptr(notes, linklist_getindex(g->maskboxes, i));
    object_free(notes);

    // The overlay covers all but the holes.
    const juce::Image shot = holder->createComponentSnapshot(holder->getLocalBounds(), true, 1.0f);
    const auto hole = shot.getPixelAt(int(first->x) + 5, int(first->y) + 5);
    const auto dimmed = shot.getPixelAt(int(first->x) - 20, int(first->y) + 5);
    EXPECT_EQ(hole.getAlpha(), 0);
    // The default overlay is black at alpha 0.4, and 0.4 * 255 = 102; the margin of 2 allows for
    // rounding.
    EXPECT_NEAR(dimmed.getAlpha(), 102, 2);
}

TEST_F(Tours, AListenerReportsConnectedCordsByScriptingOrClassName)
{
    auto& heard = tourtest_sink_heard();
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    heard.clear();  // the sink's making
    auto* p = reinterpret_cast<t_jpatcher*>(g->contentpatcher);
    // This box has the scripting name a, which the report uses in place of its class name.
    t_jbox* a = jpatcher_getnamedbox(p, gensym("a"));
    t_jbox* b = nullptr;
    // The other box has no scripting name, so it is searched for by class, and the report is
    // expected to call it "+".
    for (object* box = jpatcher_get_firstobject(g->contentpatcher); box; box = jbox_get_nextobject(box))
        if (box != reinterpret_cast<object*>(a) && object_classname(jbox_get_object(box)) == gensym("+"))
            b = reinterpret_cast<t_jbox*>(box);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(jpatcher_doconnectobj(p, a, 0, b, 0), nullptr);
    EXPECT_TRUE(heard.empty());  // deferred
    // The report waits in a queue, so the loops have to run before the sink hears it.
    ASSERT_TRUE(tourtest_run_until([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.front(), "lineconnected a +");
}

TEST_F(Tours, ATourPatcherBoxSendsWindowMessagesToTheTourWindow)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    object* tp = nullptr;
    // Compares the class of the object inside each box, not of the box itself, and keeps that
    // object, since it is the one that takes window messages.
    for (object* box = jpatcher_get_firstobject(g->contentpatcher); box; box = jbox_get_nextobject(box))
        if (object_classname(jbox_get_object(box)) == gensym("tourpatcher"))
            tp = jbox_get_object(box);
    ASSERT_NE(tp, nullptr);
    atom title;
    atom_setsym(&title, gensym("Renamed"));
    object_method_typed(tp, gensym("title"), 1, &title, nullptr);
    EXPECT_TRUE(tourtest_run_until(
        [&] { return object_attr_getsym(g->tourpatcher, gensym("title")) == gensym("Renamed"); }));
}

TEST_F(Tours, TheFirstStopShowsAtOnceAndTheNextSlidesIn)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    // One animator serves the whole desktop, so the checks ask about a particular holder.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    TourHolderComponent* first = holder_of(g);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(animator.isAnimating(first));
    tourguide_doselector(g, gensym("next"));
    TourHolderComponent* next = holder_of(g);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(animator.isAnimating(next));
    // The slide begins with the holder one pixel wide, so its left side lies one pixel inside the
    // frame's right edge.
    EXPECT_EQ(next->getX(), next->boundsInFrame().getRight() - 1);  // moving forward: from the right edge

    // Back at the first stop, sliding in from the left: its content origin and holes are where
    // the stop rests once the slide ends, not where the slide begins.
    tourguide_doselector(g, gensym("prev"));
    TourHolderComponent* back = holder_of(g);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getX(), 0);
    EXPECT_EQ(back->getWidth(), 1);
    const auto frame = back->boundsInFrame();
    const int width = back->patcherComponent->getWidth(), height = back->patcherComponent->getHeight();
    // The content rests centred in the frame: 400 wide in a frame of 800, it would start at 200.
    // It is compared while the holder is still one pixel wide, so an origin worked out from the
    // holder's present width would fail here.
    EXPECT_EQ(g->originx, (frame.getWidth() - width) / 2);
    EXPECT_EQ(g->originy, (frame.getHeight() - height) / 2);
    // Only once the slide is over can the component's real position be compared with the origin
    // worked out in advance.
    ASSERT_TRUE(tourtest_run_until([&] { return !animator.isAnimating(back); }));
    EXPECT_EQ(back->patcherComponent->getX(), g->originx);
}

// The user closing the tour window, while a stop slides in, ends the tour: the guide goes.
TEST_F(Tours, ClosingTheTourWindowEndsTheTour)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    // Starts a slide, so that the window closes with an animation still running.
    tourguide_doselector(g, gensym("next"));
    std::map<void*, int> heard;
    auto* notes = static_cast<t_tourtest_notes*>(object_alloc(tourtest_notes_class()));
    notes->message = gensym("free");
    notes->heard = &heard;
    object_attach_byptr_register(notes, g, gensym("nobox"));
    object_method(g->tourview, gensym("close"));
    // The guide is about to go by itself, so the fixture must let go of it now.
    guide_ = nullptr;
    // The closing takes effect later, so the loops run until the guide's "free" notice has come.
    EXPECT_TRUE(tourtest_run_until([&] { return heard[g] == 1; }));
    // The animation must come to an end too, though the stop it was moving has gone with the tour.
    EXPECT_TRUE(tourtest_run_until([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    object_free(notes);
}

// The tour patcher freed from outside, as the program frees every shown patcher when it quits:
// the guide goes first, and the tour window's view, freed after it, no longer names it.
TEST_F(Tours, TheTourPatcherFreedWhileShownTakesTheGuideAlong)
{
    t_tourguide* g = start_tour();
    ASSERT_NE(g, nullptr);
    std::map<void*, int> heard;
    auto* notes = static_cast<t_tourtest_notes*>(object_alloc(tourtest_notes_class()));
    notes->message = gensym("free");
    notes->heard = &heard;
    object_attach_byptr_register(notes, g, gensym("nobox"));
    object* view = g->tourview;
    ASSERT_NE(view, nullptr);
    // Shows that the view names the guide beforehand; otherwise the case would not cover a view
    // that has to forget its owner.
    EXPECT_EQ(object_attr_getobj(view, gensym("owner")), reinterpret_cast<object*>(g));
    guide_ = nullptr;
    object_free(g->tourpatcher);
    // Checked without running any loop: the guide must be gone by the time the call that freed the
    // patcher returns.
    EXPECT_EQ(heard[g], 1);
    object_free(notes);
}

// A guide made as a box belongs to its box: ending its tour leaves it, a "bang" opens the tour
// again, and the box's patcher closing with the tour open ends the tour.
TEST_F(Tours, AGuideInABoxOutlivesItsTour)
{
    t_jpatcher* p = jpatcher_newdefault();
    ASSERT_NE(p, nullptr);
    auto* box = static_cast<object*>(newobject_sprintf(
        reinterpret_cast<object*>(p), "@kivclass newobj @text \"tourguide three.kivtour\" @patching_rect 10 10 120 22"));
    ASSERT_NE(box, nullptr);
    auto* g = reinterpret_cast<t_tourguide*>(jbox_get_object(box));
    ASSERT_NE(g, nullptr);
    // The first round ends the tour and reads the guide afterwards, which works only if the guide
    // outlived it. The second opens the tour again and leaves it open for the patcher's freeing
    // below.
    for (int round = 0; round < 2; ++round) {
        object_method(g, gensym("bang"));
        ASSERT_NE(g->tourpatcher, nullptr) << round;
        EXPECT_NE(g->contentpatcher, nullptr) << round;
        if (round == 0)
            tourguide_doselector(g, gensym("end"));
        // Both sides are true in round 0, where the tour has ended, and false in round 1, where it
        // is still open.
        EXPECT_EQ(g->tourpatcher == nullptr, round == 0);
        EXPECT_EQ(g->contentpatcher == nullptr, round == 0);
    }
    // Frees the box and with it the guide, which is why neither of the fixture's pointers was set
    // in this test.
    object_free(p);
}

}  // namespace
