// The error bar: one record per text, where a record is listed and whether the window rises,
// dismissal, reading records, and "kiv:" links.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kiv/jerrorbar.h"
#include "kiv/outlet.h"
#include "objects/app_patcher_interface.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// Window views have a frame.
void fview_frame(fview* v, void** out)
{
    *out = v->ownswindow ? v : nullptr;
}

// Hears "errordismissed" and the application object's commands.
struct listener {
    // The header comes first, so a listener can be passed wherever an object is expected.
    object ob;
};

// One log for all listeners, in order of arrival, so a test can check the sequence of different
// messages. SetUp empties it for each test.
std::vector<std::string>& said()
{
    static std::vector<std::string> s;
    return s;
}

void listener_dismissed(listener*, void* param)
{
    // The param arrives as a pointer-sized value that holds the number itself, so it is turned
    // back into an integer and never followed.
    said().push_back("errordismissed " + std::to_string(reinterpret_cast<t_atom_long>(param)));
}

void listener_notify(listener*, symbol*, symbol* msg, void*, void*)
{
    said().push_back(std::string("notify ") + msg->name);
}

void listener_command(listener*, symbol* s, t_atom_long ac, atom* av)
{
    std::string line = s->name;
    // Symbols are written out and any other type becomes "#", so a word sent as a number would not
    // match the expected text.
    for (t_atom_long i = 0; i < ac; ++i)
        line += atom_gettype(av + i) == atomtype_symbol ? std::string(" ") + atom_getsym(av + i)->name : " #";
    said().push_back(line);
}

kivclass* listener_class()
{
    // The static builds and registers the class once, on first use, and later tests get the same
    // one.
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("errorlistener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, as_method(&listener_dismissed), "errordismissed", atomtype_cant, 0);
        class_addmethod(k, as_method(&listener_notify), "notify", atomtype_cant, 0);
        // These two receive their selector and atoms, so one function can log both by name. The
        // two methods above take raw C arguments.
        for (const char* m : {"savesingletonspref", "openpref"})
            class_addmethod(k, as_method(&listener_command), m, atomtype_gimme, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

class ErrorBarTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // Once per process: a method added again to a registered class leaves the one it replaces.
        static const t_kiv_err added = class_addmethod(fview_class(), kiv::objects::as_method(&fview_frame),
                                                       "getframecomponent_nosearch", atomtype_cant, 0);
        // The result is kept in the static, so if the single attempt failed, every test of the
        // fixture stops here and not just the first.
        ASSERT_EQ(added, 0);
        said().clear();
        who = static_cast<listener*>(object_alloc(listener_class()));
    }
    void TearDown() override
    {
        object_free(who);
        ViewTest::TearDown();
    }

    // Reports with the listener as the object but with no owner, so dismissing such a record sends
    // it nothing.
    void report(t_jpatcher* at, const char* text, char quiet = 0, const char* link = nullptr)
    {
        jpatcher_error_obtrusive_owner_options(at, &who->ob, text, nullptr, 0, link, nullptr, nullptr, quiet);
    }

    // Counts the logged view messages about visibility; tests clear that log first when only later
    // ones matter.
    size_t raised() { return heard_matching(" vis").size(); }

    listener* who = nullptr;
};

TEST_F(ErrorBarTest, TheSameTextIsListedOnce)
{
    // Without a window there would be nothing to raise for the count at the end.
    new_view(p);
    report(p, "missing external");
    report(p, "missing external");
    report(p, "device problem");
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 2);
    const char* message = nullptr;
    // Index 1 holds the second distinct text, so the repeated report took no place of its own.
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 1, nullptr, &message, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(message, "device problem");
    // Cleared and reported again: a new record, and the window rises again.
    heard().clear();
    jpatcher_clear_obtrusiveerror(p, 0);
    report(p, "missing external");
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 2);
    // Removing a record also forgets its text: the same words then count as new and raise the
    // window once.
    EXPECT_EQ(raised(), 1u);
}

TEST_F(ErrorBarTest, WhereTheRecordGoesAndWhetherTheWindowRises)
{
    t_jpatcher* bare = new_patcher();      // no view at all, nor a parent
    // With the parent link cut, the search for a window to show the error in finds nothing.
    bare->creationparent = nullptr;
    t_jpatcher* inner = new_patcher();     // shown inside p's window
    tbox* holder = box({});
    // The inner patcher has no window of its own, but its box lies in p, so its errors belong to
    // p's window.
    inner->box = reinterpret_cast<object*>(holder);
    new_view(p);
    struct Case {
        const char* what;
        t_jpatcher* reported;
        char quiet;
        t_jpatcher* listed;
        size_t raised;
    };
    // A patcher without a window lists its own errors and raises nothing. One shown inside another
    // lists them at the outer patcher, and there the quiet flag has no effect.
    const Case cases[] = {
        {"own window", p, 0, p, 1},
        {"own window, quiet", p, 1, p, 0},
        {"no window", bare, 0, bare, 0},
        {"inside another window", inner, 0, p, 1},
        {"inside another window, quiet is ignored", inner, 1, p, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        heard().clear();
        // Each row needs a text of its own, because a repeated one would not be listed again.
        const std::string text = "error " + std::to_string(n++);
        // Several rows list their record at p, so growth by one is checked and not a total.
        const t_atom_long before = jpatcher_obtrusiveerror_count(c.listed);
        report(c.reported, text.c_str(), c.quiet);
        EXPECT_EQ(jpatcher_obtrusiveerror_count(c.listed), before + 1) << c.what;
        EXPECT_EQ(raised(), c.raised) << c.what;
    }
    EXPECT_EQ(jpatcher_obtrusiveerror_count(inner), 0);
    // The box link is cut before the free, as the box belongs to the other patcher.
    inner->box = nullptr;
    object_free(inner);
    object_free(bare);
}

TEST_F(ErrorBarTest, ClearingTellsTheOwnerOnceWithItsParam)
{
    jpatcher_error_obtrusive_owner(p, nullptr, "overflow", &who->ob, 42, nullptr, nullptr, sym("overflow_id"));
    jpatcher_error_obtrusive_owner(p, nullptr, "no owner", nullptr, 7, nullptr, nullptr, nullptr);
    // Attaching makes the listener hear the patcher's notifications, which are separate from the
    // message sent to a record's owner.
    ASSERT_EQ(object_attach_byptr(who, p), 0);
    said().clear();
    // Records move up when one is removed, so clearing index 0 twice takes both.
    jpatcher_clear_obtrusiveerror(p, 0);
    jpatcher_clear_obtrusiveerror(p, 0);  // the owner-less record
    jpatcher_clear_obtrusiveerror(p, 5);  // nothing there: still refreshed
    // The owner is told before the notification goes out. The record without an owner and the
    // index with nothing behind it give a notification only.
    EXPECT_EQ(said(), (std::vector<std::string>{"errordismissed 42", "notify obtrusiveerror", "notify obtrusiveerror",
                                                "notify obtrusiveerror"}));
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    object_detach_byptr(who, p);
}

TEST_F(ErrorBarTest, ClearingByIdentifier)
{
    jpatcher_error_obtrusive_owner(p, nullptr, "a", &who->ob, 1, nullptr, nullptr, sym("first"));
    jpatcher_error_obtrusive_owner(p, nullptr, "b", nullptr, 2, nullptr, nullptr, sym("second"));
    // Clearing removes the record, so the same identifier fails the second time.
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(p, sym("second")), 0);
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(p, sym("second")), -1);
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(p, sym("none")), -1);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    // The cleared record had no owner, and the listener is not attached to the patcher, so nothing
    // is heard.
    EXPECT_TRUE(said().empty());
    t_jpatcher* empty = new_patcher();
    EXPECT_EQ(jpatcher_clear_obtrusiveerror_matching_dontshowid(empty, sym("first")), -1);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(nullptr), 0);
    object_free(empty);
}

TEST_F(ErrorBarTest, ReadingReportsOnlyLiveObjectsAndTouchesOnlyWhatIsAsked)
{
    // This listener is freed right after reporting, which leaves a record whose object and owner
    // no longer exist.
    auto gone = static_cast<listener*>(object_alloc(listener_class()));
    jpatcher_error_obtrusive_owner(p, &who->ob, "live", &who->ob, 9, "see", "kiv:openpref", sym("id"));
    jpatcher_error_obtrusive_owner(p, &gone->ob, "gone", &gone->ob, 3, nullptr, nullptr, nullptr);
    object_free(gone);

    object* o = nullptr;
    object* owner = nullptr;
    const char *message = nullptr, *linktext = nullptr, *hyperlink = nullptr;
    t_atom_long param = 0;
    symbol* id = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &o, &message, &owner, &param, &linktext, &hyperlink, &id), 0);
    EXPECT_EQ(o, &who->ob);
    EXPECT_EQ(owner, &who->ob);
    EXPECT_EQ(param, 9);
    EXPECT_STREQ(message, "live");
    EXPECT_STREQ(linktext, "see");
    EXPECT_STREQ(hyperlink, "kiv:openpref");
    EXPECT_EQ(id, sym("id"));

    // Freed objects are not reported; missing optional entries leave the outs as they were.
    owner = reinterpret_cast<object*>(1);
    linktext = "untouched";
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 1, &o, &message, &owner, &param, &linktext, nullptr, nullptr), 0);
    // The two are treated differently for a freed object: the object is reported as null, while
    // the owner's out value is left alone. The param is still given.
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(owner, reinterpret_cast<object*>(1));
    EXPECT_EQ(param, 3);
    EXPECT_STREQ(linktext, "untouched");

    // Owner and param only come with the object out pointer.
    param = -5;
    owner = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, nullptr, nullptr, &owner, &param, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(param, -5);

    // Two records are listed, so index 2 is the first one past the end.
    EXPECT_EQ(jpatcher_get_obtrusiveerror(p, 2, &o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(jpatcher_get_obtrusiveerror(nullptr, 0, &o, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    // Dismissing a record whose owner is gone tells nobody.
    jpatcher_clear_obtrusiveerror(p, 1);
    EXPECT_TRUE(said().empty());
}

TEST_F(ErrorBarTest, KivLinksSendOneCommandToTheApplicationObject)
{
    // The symbol is shared by the whole process, so its binding is kept here and put back at the
    // end.
    void* kept = sym("kiv")->binding;
    sym("kiv")->binding = who;
    struct Case {
        const char* link;
        bool listed;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"kiv:savesingletonspref now", true, {"savesingletonspref now"}},
        {"kiv:openpref", true, {"openpref"}},
        {"kiv:openpref 5", true, {"openpref 5"}},  // the word travels as a symbol
        {"kiv:", true, {}},
        {"kiv:openpref a b", true, {}},            // a link names one command, not a message
        {"https://example.org", true, {}},
        {"xyz:openpref", true, {}},                // only "kiv:" names the application
        {"KIV:openpref", true, {}},
        {"kiv:openpref planted", false, {}},       // no listed record carries it
    };
    int n = 0;
    for (const Case& c : cases) {
        said().clear();
        if (c.listed)
            report(p, ("with link " + std::to_string(n++)).c_str(), 1, c.link);
        // A link is acted on only if a listed record carries exactly that link, which the last row
        // tests with a command that would otherwise be sent.
        jpatcher_obtrusiveerror_linkclicked(p, nullptr, c.link);
        EXPECT_EQ(said(), c.sent) << c.link;
    }
    sym("kiv")->binding = nullptr;
    said().clear();
    // This link is still listed from an earlier row, so the silence is due to the missing
    // application object alone.
    jpatcher_obtrusiveerror_linkclicked(p, nullptr, "kiv:openpref");  // no application object
    EXPECT_TRUE(said().empty());
    sym("kiv")->binding = kept;
}

TEST_F(ErrorBarTest, KernelErrorsReachTheBarOfTheirPatcher)
{
    interface_jpatcher_error_obtrusive_owner(p, &who->ob, "stack overflow", &who->ob, 4, nullptr, nullptr, nullptr);
    ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    // Dismissing sends the owner its param, which shows that both came through the kernel's route
    // intact.
    jpatcher_clear_obtrusiveerror(p, 0);
    EXPECT_EQ(said(), std::vector<std::string>{"errordismissed 4"});
}

// A patcher freed while its overflow error waits to go up, or is shown and never dismissed:
// nothing later reaches the freed patcher.
TEST_F(ErrorBarTest, AStackOverflowErrorGoesWithItsPatcher)
{
    // The first round frees the patcher while the error is still queued, the second once it has
    // been listed.
    for (const bool shown_first : {false, true}) {
        SCOPED_TRACE(shown_first ? "error shown" : "error queued");
        object_patcher_disableoutlets(p);
        ASSERT_EQ(object_patcher_outletsdisabled(p), 1);
        if (shown_first) {
            // Delivers the queued report, so the record exists before the patcher is freed.
            pump();
            EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 1);
        }
        object_free(p);
        // A new patcher takes its place at once, because the rest of the test and TearDown both
        // use p.
        p = new_patcher();
        // Anything still queued for the freed patcher would be delivered here, and must not show
        // up on the new one either.
        pump();
        EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    }
}

TEST_F(ErrorBarTest, ReportsFromOtherThreadsAreListedOnTheMainThread)
{
    // The kernel's route may be taken from any thread; the texts die with the caller's stack.
    new_view(p);
    heard().clear();
    // The strings live inside the thread's function and are gone after the join, so the queue has
    // to hold copies of them.
    std::thread([this] {
        std::string text = "device lost";
        std::string link = "kiv:openpref";
        interface_jpatcher_error_obtrusive_owner(p, &who->ob, text.c_str(), &who->ob, 7, link.c_str(), nullptr,
                                                 nullptr);
        report(p, "device lost");
    }).join();
    // Nothing is listed and no window rises until the main thread handles its queue.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(p), 0);
    EXPECT_EQ(raised(), 0u);
    pump();
    // Both reports carry the same text, so they become one record, and the window rises once. The
    // first one wins, as its owner, param and link text below show.
    ASSERT_EQ(jpatcher_obtrusiveerror_count(p), 1);
    EXPECT_EQ(raised(), 1u);
    const char* message = nullptr;
    const char* linktext = nullptr;
    const char* hyperlink = "untouched";
    object* o = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(p, 0, &o, &message, nullptr, nullptr, &linktext, &hyperlink, nullptr), 0);
    EXPECT_EQ(o, &who->ob);
    EXPECT_STREQ(message, "device lost");
    // The string was passed as link text only, without a target, so the hyperlink out value keeps
    // its marker.
    EXPECT_STREQ(linktext, "kiv:openpref");
    EXPECT_STREQ(hyperlink, "untouched");
    jpatcher_clear_obtrusiveerror(p, 0);
    EXPECT_EQ(said(), std::vector<std::string>{"errordismissed 7"});
}

}  // namespace
}  // namespace kiv::test
