// The console data as the program makes it: lines posted by objects become rows, drained in
// chunks on the main thread, merged, counted and announced to the console's clients.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/kivwindow.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/errorsub.h"
#include "log/logger.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/console.h"
#include "shell/kernel_interfaces.h"
#include "shell/startup.h"

namespace {

using kiv::app::Postrow;
using kiv::app::t_kivwindow;

// A source of posts that may answer "postname", and a client that counts notifications.
struct Source {
    // Must stay the first member: the object's address and the Source's address are used for one
    // another in casts, allocation and freeing.
    object ob;
    // Null makes the console fall back to the class name, as in "tconsolesource: kept".
    symbol* postname;
    long adds;
    long clears;
    // Points to a vector owned by the test; null means update notices are ignored.
    std::vector<t_atom_long>* updates;
    std::atomic<bool>* held;  // set: the next "postname" waits for the console's shutdown
    std::vector<std::string>* heard;  // the words of the error lines it subscribed to
};

// Joins the atoms of one error line with single spaces and stores the result as one string.
// Sources without a heard list ignore the message.
void source_error(Source* x, symbol*, long ac, atom* av)
{
    if (!x->heard)
        return;
    std::string words;
    for (long i = 0; i < ac; ++i)
        words += (i ? " " : "") + std::string(atom_getsym(av + i)->name);
    x->heard->push_back(words);
}

// Keeps the text of each log record.
struct LogLines : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view with a length and need not end in a zero, so the size is passed
        // along.
        lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
    bool has(const std::string& line)
    {
        // spdlog holds this same mutex while it calls sink_it_, so the list can be searched while
        // another thread logs.
        std::lock_guard<std::mutex> hold(mutex_);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Waits for the condition, at most ten seconds.
template <typename Condition>
bool wait_until(Condition done)
{
    for (int i = 0; i < 10000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more after the last sleep, so a condition met during that sleep still counts.
    return done();
}

void* source_postname(Source* x)
{
    // Taking the flag out with the exchange makes the wait happen once; later posts from this
    // source answer at once.
    if (std::atomic<bool>* held = std::exchange(x->held, nullptr)) {
        held->store(true);
        // Keeps the post unfinished until shutdown has withdrawn the global console. Shutdown
        // therefore has to withdraw it before waiting for posts, or this wait would run to its
        // time limit.
        wait_until([] { return kiv::app::kivwindow_global() == nullptr; });
    }
    return x->postname;
}

t_kiv_err source_notify(Source* x, symbol*, symbol* msg, void*, void* data)
{
    if (msg == gensym("add"))
        ++x->adds;
    else if (msg == gensym("clear"))
        ++x->clears;
    else if (msg == gensym("kivwindow_updated") && x->updates)
        x->updates->push_back(reinterpret_cast<t_atom_long>(data));
    // For "kivwindow_updated" the data pointer is itself the number, not an address; a clear sends
    // 0.
    return 0;
}

// Gives each test a private console, filled by the post helpers and drained by hand, next to the
// program's global one that start_layers makes. Sources are objects of a small class registered
// here, so that tests can follow names, counts and notices.
class ConsoleData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // The class has no constructor or destructor; source() allocates the objects directly and
        // fills in the name.
        source_class = class_new("tconsolesource", nullptr, nullptr, sizeof(Source), nullptr, 0);
        // Going through void (*)() first is the usual way to cast between unlike function types
        // without a compiler warning.
        class_addmethod(source_class, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&source_postname)),
                        "postname", atomtype_cant, 0);
        class_addmethod(source_class, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&source_notify)),
                        "notify", atomtype_cant, 0);
        class_addmethod(source_class, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&source_error)),
                        "error", atomtype_gimme, 0);
        class_register(gensym("nobox"), source_class);
        w = kiv::app::kivwindow_new_private();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        // The console goes while its sources still exist, and the kernel layers stop last because
        // freeing objects needs them.
        object_free(w);
        for (Source* s : sources)
            object_free(s);
        kiv::app::stop_layers();
    }

    // Sets postname alone, so the tests rely on the other fields starting at zero. The fixture
    // frees what it lists; a test that frees a source itself must take it off the list.
    Source* source(const char* postname = nullptr)
    {
        auto* s = static_cast<Source*>(object_alloc(source_class));
        s->postname = postname ? gensym(postname) : nullptr;
        sources.push_back(s);
        return s;
    }
    void post(object* from, long type, long flags, const char* text)
    {
        kiv::app::kivwindow_poststring(w, from, type, flags, text);
    }
    void post(Source* from, long type, long flags, const char* text) { post(&from->ob, type, flags, text); }
    // Drains pass by pass until the queue is empty.
    void drain()
    {
        // One pass takes a limited chunk, 128 lines by default, so a single call would leave a
        // longer queue partly filled.
        while (kiv::app::kivwindow_pending(w) > 0)
            kiv::app::kivwindow_drain(w);
    }
    const std::vector<Postrow*>& rows() { return kiv::app::kivwindow_rows(w); }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const Postrow* r : rows())
            out.emplace_back(r->text);
        return out;
    }

    kivclass* source_class = nullptr;
    t_kivwindow* w = nullptr;
    std::vector<Source*> sources;
};

TEST_F(ConsoleData, RowsCarryTheSourcesNameAndTheTextWithoutLineEnds)
{
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    const char readonly[] = "kept\r\n";  // the caller's text is never written
    post(source(), 0, 7, readonly);
    post(source("custom"), 0, 7, "named\n\n");
    post(static_cast<object*>(nullptr), 0, 7, "\n");
    post(patcher, 0, 7, "from the patcher");
    drain();
    EXPECT_STREQ(readonly, "kept\r\n");
    // Four ways to name a row: the class name, the answer to "postname", no prefix at all for a
    // null source, and "patcher" for a jpatcher. The null source's text was a bare line end, which
    // leaves an empty line.
    EXPECT_EQ(kiv::app::kivwindow_gettext(rows()),
              "tconsolesource: kept\ncustom: named\n\npatcher: from the patcher\n");

    object* console = reinterpret_cast<object*>(w);
    EXPECT_EQ(kiv::app::kivwindow_size(console), 4);
    // The text of the whole console is the same as the text of its rows in order.
    EXPECT_EQ(kiv::app::kivwindow_alltext(console), kiv::app::kivwindow_gettext(rows()));
    object_method(console, gensym("clear"));
    EXPECT_EQ(kiv::app::kivwindow_size(console), 0);
    // An empty console's text is one terminator.
    t_handle all = sysmem_newhandle(0);
    object_method(console, gensym("getalltext"), all);
    EXPECT_EQ(sysmem_handlesize(all), 1) << "an empty console gives one terminator";
    EXPECT_EQ((*all)[0], 0);
    sysmem_freehandle(all);
    object_free(patcher);
}

TEST_F(ConsoleData, PartialLinesJoinTheOpenRowOrAreDropped)
{
    struct Post {
        int source;
        long flags;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Post> posts;
        std::vector<std::string> rows;
    };
    // Pieces are joined with one space: "a" with flags 2 leaves a row open and "b" with flags 1
    // completes it, giving "a b". An empty last piece adds no space, so "x", "y" and "" give "x
    // y". A row that was never shown disappears when another source posts.
    const Case cases[] = {
        {"continued then shown", {{0, 2, "first"}, {0, 6, "second"}}, {"first second"}},
        {"an open row never shown goes", {{0, 2, "open"}, {1, 7, "other"}}, {"other"}},
        {"a complete line closes its source's open row", {{0, 2, "a"}, {0, 1, "b"}}, {"a b"}},
        {"same-source continuation", {{0, 2, "x"}, {0, 8, "y"}, {0, 4, ""}}, {"x y"}},
        {"another source's continuation is complete", {{0, 2, "x"}, {1, 8, "y"}}, {"y"}},
        {"a shown open row grows in place", {{0, 6, "one"}, {0, 2, "two"}, {0, 1, "three"}}, {"one two three"}},
        {"kernel lines are one row each", {{0, 7, "p"}, {0, 7, "q"}, {1, 23, "r"}}, {"p", "q", "r"}},
    };
    // The cases share these two sources, and a Post's source field is an index into this array.
    Source* from[] = {source(), source()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv::app::kivwindow_clear(w);
        for (const Post& p : c.posts)
            post(from[p.source], 0, p.flags, p.text);
        post(static_cast<object*>(nullptr), 0, 1, "end");  // closes whatever is left open
        drain();
        std::vector<std::string> expected = c.rows;
        // The closing line is always the last row, so the expected list ends with it too.
        expected.emplace_back("end");
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(ConsoleData, CountsFollowTheRowsAndAFreedSourceIsNoLongerReached)
{
    Source* a = source();
    symbol* cls = gensym("tconsolesource");
    for (const char* t : {"1", "2", "3"})
        post(a, 0, 7, t);
    drain();
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(kiv::app::kivwindow_objectcount(w, &a->ob), 3);
    EXPECT_EQ(kiv::app::kivwindow_classcount(w, cls), 3);
    // Removes the middle row, "2". Both the object's and the class's count must fall with it, from
    // 3 to 2.
    kiv::app::kivwindow_delete(w, {rows()[1]});
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(kiv::app::kivwindow_objectcount(w, &a->ob), 2);
    EXPECT_EQ(kiv::app::kivwindow_classcount(w, cls), 2);
    // The null at the end of the list shows that such an entry is skipped. The list is filled with
    // pointers before the deletion changes rows().
    kiv::app::kivwindow_delete(w, {rows()[0], rows()[1], nullptr});
    EXPECT_EQ(kiv::app::kivwindow_objectcount(w, &a->ob), 0);
    EXPECT_EQ(kiv::app::kivwindow_classcount(w, cls), 0);

    post(a, 0, 7, "last words");
    drain();
    object* console = reinterpret_cast<object*>(w);
    EXPECT_EQ(kiv::app::kivwindow_referent_at(console, 0), &a->ob);
    // As if the source were freed and a new object posted from its address: the old row
    // does not reach the newcomer, the newcomer's own row does.
    object_method(kiv::app::kivwindow_global(), gensym("notify"), gensym("nobox"), gensym("free"), &a->ob, nullptr);
    post(a, 0, 7, "newcomer at the same address");
    drain();
    ASSERT_EQ(rows().size(), 2u);
    // Both rows came from the same address, yet just the one posted after the free notice leads to
    // an object. The notice went to the global console while the rows are in the private one, so
    // it has to hold for both.
    EXPECT_EQ(kiv::app::kivwindow_referent_at(console, 0), nullptr);
    EXPECT_EQ(kiv::app::kivwindow_referent_at(console, 1), &a->ob);
    kiv::app::kivwindow_clear(w);
    post(a, 0, 7, "last words");
    drain();
    // The list holds just this source here; emptying it keeps TearDown from freeing the object a
    // second time.
    sources.clear();
    object_free(a);
    // Objects made now may take the freed one's address: none of them is the row's referent.
    for (int i = 0; i < 20; ++i) {
        Source* b = source();
        post(b, 0, 7, "newcomer");
        // These posts stay in the queue, so row 0 remains the one from the freed source.
        EXPECT_EQ(kiv::app::kivwindow_referent_at(console, 0), nullptr);
    }
    EXPECT_EQ(kiv::app::kivwindow_referent_at(console, 99), nullptr) << "an index past the end";
}

TEST_F(ConsoleData, EachPassTakesOneChunkAndViewsHearOfNewRowsErrorsAndWarnings)
{
    Source* client = source();
    std::vector<t_atom_long> updates;
    client->updates = &updates;
    // Registers the client for the console's notices, which arrive in source_notify.
    ASSERT_EQ(object_attach_byptr_register(client, w, gensym("nobox")), 0);
    Source* from = source();
    for (int i = 0; i < 500; ++i)
        post(from, 0, 7, "row");
    std::vector<size_t> sizes;
    for (int pass = 0; pass < 5; ++pass) {
        kiv::app::kivwindow_drain(w);
        sizes.push_back(rows().size());
    }
    // 500 lines are three chunks of 128 and a rest of 116. The fifth pass finds an empty queue,
    // adds no row and sends no "add", hence four notices.
    EXPECT_EQ(sizes, (std::vector<size_t>{128, 256, 384, 500, 500}));
    EXPECT_EQ(client->adds, 4);

    // Reports the 500 plain rows first, so that each later notice covers just the line posted
    // before it.
    kiv::app::kivwindow_update_notice(w);
    post(from, POST_KIND_WARNING, 7, "careful");
    drain();
    kiv::app::kivwindow_update_notice(w);
    post(from, POST_KIND_ERROR, 7, "wrong");
    drain();
    kiv::app::kivwindow_update_notice(w);
    kiv::app::kivwindow_update_notice(w);  // nothing new: no notice
    post(from, POST_KIND_POST, 7, "fine");
    drain();
    kiv::app::kivwindow_update_notice(w);
    // The number tells the kind of news: 1 for plain rows, -2 for a warning, -1 for an error. The
    // repeated call with nothing new leaves no entry.
    EXPECT_EQ(updates, (std::vector<t_atom_long>{1, -2, -1, 1}));
    EXPECT_EQ(kiv::app::kivwindow_errorcount(w), 1);
    EXPECT_EQ(kiv::app::kivwindow_warningcount(w), 1);

    kiv::app::kivwindow_clear(w);
    EXPECT_EQ(updates.back(), 0) << "clearing sends the update with no data";
    EXPECT_EQ(client->clears, 1);
    EXPECT_EQ(kiv::app::kivwindow_errorcount(w), 0);
    // The client points to the local updates vector, so it is detached while that vector still
    // exists.
    object_detach_byptr(client, w);
}

TEST_F(ConsoleData, SettingsRefuseValuesBelowTheirMinimum)
{
    struct Case {
        t_kiv_err (*set)(object*, void*, long, atom*);
        t_kiv_err (*get)(object*, void*, long*, atom**);
        t_atom_long value;
        t_kiv_err result;
        t_atom_long after;
    };
    // The order matters, because each case starts from the value the one before left. 5000 is
    // refused and 10000 stays, 20000 is taken, then 10000 is taken again, which shows that the
    // minimum itself is allowed. The chunk size goes the same way through 128, 200 and 128, so
    // both settings end where they began.
    const Case cases[] = {
        {kiv::app::kivwindowcontroller_attr_setqueuesize, kiv::app::kivwindowcontroller_attr_getqueuesize, 5000, -1,
         10000},
        {kiv::app::kivwindowcontroller_attr_setqueuesize, kiv::app::kivwindowcontroller_attr_getqueuesize, 20000, 0,
         20000},
        {kiv::app::kivwindowcontroller_attr_setqueuesize, kiv::app::kivwindowcontroller_attr_getqueuesize, 10000, 0,
         10000},
        {kiv::app::kivwindowcontroller_attr_setdequeuechunksize, kiv::app::kivwindowcontroller_attr_getdequeuechunksize,
         100, -1, 128},
        {kiv::app::kivwindowcontroller_attr_setdequeuechunksize, kiv::app::kivwindowcontroller_attr_getdequeuechunksize,
         200, 0, 200},
        {kiv::app::kivwindowcontroller_attr_setdequeuechunksize, kiv::app::kivwindowcontroller_attr_getdequeuechunksize,
         128, 0, 128},
    };
    auto* global = reinterpret_cast<t_kivwindow*>(kiv::app::kivwindow_global());
    ASSERT_NE(global, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        atom a;
        atom_setlong(&a, c.value);
        // Object and attribute are null: the setting belongs to the program and not to one
        // console.
        EXPECT_EQ(c.set(nullptr, nullptr, 1, &a), c.result);
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(c.get(nullptr, nullptr, &ac, &av), 0);
        EXPECT_EQ(atom_getlong(av), c.after);
        // The getter allocates the atom it returns, and the caller has to free it.
        sysmem_freeptr(av);
    }
    EXPECT_EQ(kiv::app::kivwindow_queuesize(global), 10000) << "the global queue follows the setting";
}

// A flood from one thread before the main thread drains: the queue keeps what it holds, and
// the user is told once, with the queue's size.
TEST_F(ConsoleData, AFloodIsCutAndReportedOnce)
{
    kiv::app::ConsoleErrors errors;
    Source* from = source();
    std::thread poster([&] {
        for (int i = 0; i < 10000; ++i)
            post(from, 0, 7, "flood");
    });
    // Joining before the drain means nothing leaves the queue during the flood, which makes the
    // counts below exact.
    poster.join();
    drain();
    // A queue of size 10000 holds 9999 lines, so the last of the 10000 posts is the one dropped.
    EXPECT_EQ(rows().size(), 9999u);
    EXPECT_EQ(kiv::app::kivwindow_droppedcount(w), 1);
    // The notice is looked for only after the scheduler has run, which gives queued work the
    // chance to deliver it.
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    const std::string notice =
        "Too many lines (more than 10000) were posted to the Kiv Console at once; output truncated.";
    long notices = 0;
    for (const std::string& line : errors.lines())
        notices += line == notice;
    EXPECT_EQ(notices, 1);
    // A drained queue takes lines again; the cut does not last.
    post(from, 0, 7, "after the flood");
    drain();
    EXPECT_EQ(rows().back()->text, std::string("after the flood"));
}

// Threads posting while the main thread drains: each thread's rows keep their order, none is
// doubled, and every post is either a row or counted as dropped.
TEST_F(ConsoleData, PostsFromManyThreadsWhileDrainingAreRowsOrCountedDrops)
{
    constexpr int kThreads = 4;
    constexpr int kPosts = 6000;
    Source* from = source();
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop changes t while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            char text[32];
            for (int i = 0; i < kPosts; ++i) {
                std::snprintf(text, sizeof text, "%d %d", t, i);
                post(from, 0, 7, text);
            }
            // Counted down after the thread's last post, so zero means that no more lines can
            // come.
            --running;
        });
    // The running count is read before the queue. Once it is zero every post has been made, so an
    // empty queue then really is the end; read the other way round, a late line could slip between
    // the two checks.
    while (running.load() > 0 || kiv::app::kivwindow_pending(w) > 0)
        kiv::app::kivwindow_drain(w);
    for (std::thread& t : threads)
        t.join();
    drain();
    // Starts at -1 so that a thread's first line, number 0, counts as greater.
    std::vector<int> last(kThreads, -1);
    for (const Postrow* r : rows()) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(r->text, "%d %d", &t, &i), 2) << r->text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Gaps are allowed, since a full queue drops lines; a repeated or smaller number fails.
        EXPECT_GT(i, last[size_t(t)]) << "thread " << t << " out of order or doubled";
        last[size_t(t)] = i;
    }
    // The 24000 posts must be fully accounted for, whatever share of them was dropped.
    EXPECT_EQ(int64_t(rows().size()) + kiv::app::kivwindow_droppedcount(w), int64_t(kThreads) * kPosts);
}

// Lines the kernel posts reach the program's console data as rows, from any thread.
TEST_F(ConsoleData, TheProgramsLinesBecomeRowsOfTheGlobalConsole)
{
    auto* global = reinterpret_cast<t_kivwindow*>(kiv::app::kivwindow_global());
    ASSERT_NE(global, nullptr);
    // The global console is also reachable by name, through the symbol's binding.
    EXPECT_EQ(gensym("__kivwindow__")->binding, global);
    Source* from = source();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                object_post(&from->ob, "threaded %d", i);
        });
    for (std::thread& t : threads)
        t.join();
    object_error(&from->ob, "an error");
    // No drain by hand here: the scheduler must empty the global console's queue. With 201 lines
    // and chunks of 128, one chunk is not enough.
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    long threaded = 0;
    bool error_seen = false;
    for (const Postrow* r : kiv::app::kivwindow_rows(global)) {
        threaded += std::string(r->text).rfind("threaded ", 0) == 0;
        error_seen |= std::string(r->text) == "an error" && r->type == POST_KIND_ERROR;
    }
    // Four threads with 50 lines each; fewer would mean a lost line, more a doubled one.
    EXPECT_EQ(threaded, 200);
    EXPECT_TRUE(error_seen);
}

// The kernel's view of the application is installed before the kernel starts; a line posted
// from then on, before the console data exists (as the kernel's own start posts), becomes one of
// its rows once it is made.
TEST_F(ConsoleData, ALinePostedBeforeTheConsoleDataExistsBecomesOneOfItsRows)
{
    // Takes down what SetUp made, to get back to a program without console data.
    object_free(w);
    // Cleared at once, so that TearDown does not free the old console again if an assertion below
    // ends the test.
    w = nullptr;
    kiv::app::stop_layers();
    ASSERT_EQ(kiv::app::kivwindow_global(), nullptr);
    // Has to come before the post, since the line is kept through this interface until the console
    // exists.
    kiv::app::register_kivcore_interface();
    object_error(nullptr, "posted as the kernel starts");
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    // Gives TearDown a private console to free, as after a normal SetUp.
    w = kiv::app::kivwindow_new_private();
    auto* global = reinterpret_cast<t_kivwindow*>(kiv::app::kivwindow_global());
    ASSERT_NE(global, nullptr);
    for (int pass = 0; pass < 20 && kiv::app::kivwindow_pending(global) > 0; ++pass)
        sched_dequeue();
    long seen = 0;
    for (const Postrow* r : kiv::app::kivwindow_rows(global))
        seen += std::string(r->text) == "posted as the kernel starts" && r->type == POST_KIND_ERROR;
    // Exactly one row: the early line is neither lost nor handed over twice.
    EXPECT_EQ(seen, 1);
}

// A line ending in a carriage return and a line feed reaches the console's rows, the log and
// the error subscribers without them.
TEST_F(ConsoleData, LineEndsAreStoredLoggedAndDispatchedWithout)
{
    auto* global = reinterpret_cast<t_kivwindow*>(kiv::app::kivwindow_global());
    ASSERT_NE(global, nullptr);
    auto log = std::make_shared<LogLines>();
    kiv::log::add_sink(log);
    Source* subscriber = source();
    std::vector<std::string> heard;
    subscriber->heard = &heard;
    error_subscribe(&subscriber->ob);
    object_poststring(&source("ends")->ob, POST_KIND_ERROR, 7, "broken line\r\n");
    // The subscription spans just the one post, so error lines posted later cannot add to heard.
    error_unsubscribe(&subscriber->ob);
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    // Stops the test here if there are no rows, because back() on an empty vector is undefined.
    ASSERT_FALSE(kiv::app::kivwindow_rows(global).empty());
    EXPECT_STREQ(kiv::app::kivwindow_rows(global).back()->text, "broken line");
    // Waits because the log may write the record a little later, from another thread.
    EXPECT_TRUE(wait_until([&] { return log->has("broken line"); }));
    kiv::log::remove_sink(log);
    // A subscriber gets the source's name as part of the line, while the row's own text above is
    // without it.
    EXPECT_EQ(heard, (std::vector<std::string>{"ends: broken line"}));
}

// The console data goes at shutdown while another thread is in the middle of a post: the post
// ends before the console is freed, and later posts reach only the terminal and the log.
TEST_F(ConsoleData, ShutdownWaitsForAPostInProgress)
{
    Source* from = source();
    std::atomic<bool> posting{false};
    // Set before the thread starts, so its first question for the name is the one that waits.
    from->held = &posting;
    std::thread poster([&] { object_post(&from->ob, "last words"); });
    // Shutdown must not begin before the poster is inside its post, or the test would not cover
    // the overlap.
    ASSERT_TRUE(wait_until([&] { return posting.load(); }));
    // Returns after the held post has ended; that post goes on once the global console reads as
    // null.
    kiv::app::kivwindow_shutdown();
    poster.join();
    EXPECT_EQ(kiv::app::kivwindow_global(), nullptr);
    // With no global console left, posting must still work and not reach for the freed data.
    object_post(&from->ob, "after the end");
}

}  // namespace
