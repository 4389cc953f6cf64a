/*
 * Posts through the kernel's functions and checks which lines reach the application, the log or
 * standard error. The Posting fixture installs a FakeCore as the application, and the tests read
 * back the lines it recorded. Symbols posted off the main thread wait on the main queue until
 * run_deferred makes a pass. Object dumps get names and text from reader functions that look at
 * globals here, so a test fills those before it dumps. The cpost switch is decided once per
 * process, so its cases run in child processes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/string.h"
#include "kiv/systhread.h"
#include "objects/app_interfaces.h"
#include "sched/qelem_queue.h"
#include "support/log_capture.h"
#include "text/post_values.h"
#include "kernel/symbols/owned_object.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The source is only compared, never followed, so it may be an address with no object behind it.
struct Line {
    object* source;
    long kind;
    long flags;
    std::string text;
};

// Records every line the kernel hands to the application.
class FakeCore : public kiv::CoreInterface {
public:
    // Copies the text, so the record does not depend on the caller's buffer. The lock is needed
    // because lines may arrive from several threads at once.
    void object_poststring(object* source, long kind, long flags, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back({source, kind, flags, text});
    }
    // Returns a copy made under the lock, so a test can walk it while other threads post.
    std::vector<Line> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // Takes no lock itself: lines() does, and locking the same std::mutex twice on one thread is
    // undefined and may hang.
    std::vector<std::string> texts()
    {
        std::vector<std::string> t;
        for (const Line& l : lines())
            t.push_back(l.text);
        return t;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<Line> lines_;
};

// A made-up address for calls that just pass the source on. A test where the kernel looks at the
// object needs a real one.
object* const kSource = reinterpret_cast<object*>(0x1234);

// Calls waiting on the main queue.
long deferred_pending()
{
    kiv::sched::queue_lock();
    const long n = kiv::sched::g_main_queue.count;
    kiv::sched::queue_unlock();
    return n;
}

// One pass of the main queue; the number of calls it ran.
long run_deferred()
{
    // The difference is right only while nothing else adds calls: 2 waiting before and 0 after
    // means 2 ran.
    const long before = deferred_pending();
    sched_dequeue();
    return before - deferred_pending();
}

// GoogleTest builds a new fixture for each test, so core starts without lines.
class Posting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must run on the thread that runs the test body, since post_sym acts at once only on the
        // main thread.
        systhread_init();  // this thread is the main thread
        kiv::set_core_interface(&core);
    }
    void TearDown() override
    {
        // core is destroyed with the fixture, so the kernel must let go of it first. The queue is
        // emptied last, so calls a failed test left behind neither reach the fake nor leak into
        // the next test.
        kiv::set_core_interface(nullptr);
        kiv::post::set_value_readers(nullptr);
        run_deferred();
    }

    // The one line posted since the test began.
    Line only_line()
    {
        // Uses EXPECT_EQ because an ASSERT cannot return from a function that has a result. The
        // empty case then gives a blank Line instead of reading past the end.
        std::vector<Line> l = core.lines();
        EXPECT_EQ(l.size(), 1u);
        return l.empty() ? Line{} : l[0];
    }

    FakeCore core;
};

// Turns variable arguments into the va_list that object_post_va takes, so it fits the same table
// as the other front ends.
void call_object_post_va(object* x, long kind, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    object_post_va(x, kind, fmt, ap);
    va_end(ap);
}

// The lambdas capture nothing, which lets them convert to a plain function pointer; kSource is a
// global and needs no capture.
struct FrontEndCase {
    const char* name;
    void (*call)();
    object* source;
    long kind;
};

const FrontEndCase kFrontEnds[] = {
    {"post", [] { post("n=%d", 7); }, nullptr, 0},
    {"error", [] { error("n=%d", 7); }, nullptr, 1},
    {"warn", [] { warn("n=%d", 7); }, nullptr, 2},
    {"bug", [] { bug("n=%d", 7); }, nullptr, 3},
    {"object_post", [] { object_post(kSource, "n=%d", 7); }, kSource, 0},
    {"object_error", [] { object_error(kSource, "n=%d", 7); }, kSource, 1},
    {"object_warn", [] { object_warn(kSource, "n=%d", 7); }, kSource, 2},
    {"object_bug", [] { object_bug(kSource, "n=%d", 7); }, kSource, 3},
    {"object_post_va", [] { call_object_post_va(kSource, 2, "n=%d", 7); }, kSource, 2},
    {"object_post null source", [] { object_post(nullptr, "n=%d", 7); }, nullptr, 0},
};

TEST_F(Posting, FormattedFrontEndsPassKindSourceAndFlags7)
{
    for (const FrontEndCase& c : kFrontEnds) {
        SCOPED_TRACE(c.name);
        // only_line counts everything since the last clear, so without this the second row would
        // already see two lines.
        core.clear();
        c.call();
        Line l = only_line();
        EXPECT_EQ(l.source, c.source);
        EXPECT_EQ(l.kind, c.kind);
        EXPECT_EQ(l.flags, 7);
        EXPECT_EQ(l.text, "n=7");
    }
}

TEST_F(Posting, LongTextIsCutTo2047Bytes)
{
    const std::string long_text(3000, 'x');
    post("%s", long_text.c_str());     // through an argument
    // Here the text is the format, with no conversions in it, and the 0 is an argument it does not
    // use.
    post(long_text.c_str(), 0);        // the format itself is 3,000 characters
    object_error(kSource, "%s%s", long_text.c_str(), "tail");
    for (const Line& l : core.lines())
        EXPECT_EQ(l.text, std::string(2047, 'x'));
    // The loop above would also pass with no lines at all; the count rules that out.
    EXPECT_EQ(core.lines().size(), 3u);
}

// The limit is 2,047 bytes, and a character that would cross it is dropped whole. Three bytes
// after 2,045 would end at 2,048, so 2,045 are kept; after 2,044 they end exactly at 2,047 and
// stay.
TEST_F(Posting, CutNeverSplitsAUtf8Character)
{
    const struct {
        const char* character;
        size_t lead;  // bytes of plain text before the first character
        size_t kept;
    } cases[] = {
        {"\xC3\xA9", 2046, 2046},  // one byte of two would fit
        {"\xC3\xA9", 2045, 2047},  // fits whole
        {"\xE2\x82\xAC", 2045, 2045},
        {"\xE2\x82\xAC", 2046, 2046},
        {"\xE2\x82\xAC", 2044, 2047},
        {"\xF0\x9F\x8E\xB5", 2044, 2044},
        {"\xF0\x9F\x8E\xB5", 2043, 2047},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lead) + " + " + std::to_string(std::strlen(c.character)));
        std::string text(c.lead, 'x');
        // Four characters take every row past the limit: even the shortest lead with two-byte
        // characters gives 2,045 + 8 = 2,053 bytes.
        for (int i = 0; i < 4; ++i)
            text += c.character;
        core.clear();
        post("%s", text.c_str());
        EXPECT_EQ(only_line().text, text.substr(0, c.kept));

        // Begins after the post, so it holds just the line from kivlogger_log, which must be cut
        // at the same byte.
        kiv::test::LogCapture log;
        kivlogger_log(nullptr, 2, "%s", text.c_str());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], text.substr(0, c.kept));
    }
}

// An empty text still makes a line, xsetpost makes one holding a newline, and poststring leaves
// percent signs alone.
TEST_F(Posting, EmptyLinesAndVerbatimText)
{
    post("%s", "");
    xsetpost();
    poststring("100%d sure %s");
    EXPECT_THAT(core.texts(), ElementsAre("", "\n", "100%d sure %s"));
    for (const Line& l : core.lines()) {
        EXPECT_EQ(l.kind, 0);
        EXPECT_EQ(l.source, nullptr);
    }
}

// With two overloads a bare 0 would be ambiguous, as it converts to both an integer and a null
// pointer; hence the t_atom_long(0) in the callers.
atom make_atom(short type, t_atom_long l)
{
    atom a{};
    a.a_type = type;
    a.a_w.w_long = l;
    return a;
}

// Stores the pointer only, so the symbol has to outlive the atom.
atom make_atom(short type, symbol* s)
{
    atom a{};
    a.a_type = type;
    a.a_w.w_sym = s;
    return a;
}

TEST_F(Posting, PostatomPostsTheDisplayFormAndASpace)
{
    static symbol abc{"abc", nullptr};
    // A name with conversions in it shows whether postatom ever uses the name as a format, which
    // would read arguments that were not passed.
    static symbol pct{"%d%s", nullptr};
    atom f{};
    f.a_type = atomtype_float;
    f.a_w.w_float = 0.5;
    struct Case {
        atom a;
        const char* posted;  // null: nothing posted
    } cases[] = {
        {make_atom(atomtype_long, 5), "5 "},
        {make_atom(atomtype_long, -12345678901LL), "-12345678901 "},
        {f, "0.500000 "},
        {make_atom(atomtype_symbol, &abc), "abc "},
        {make_atom(atomtype_symbol, &pct), "%d%s "},
        {make_atom(atomtype_dollar, 3), "$3 "},
        {make_atom(atomtype_dollar_symbol, &abc), "$abc "},
        {make_atom(atomtype_object, t_atom_long(0)), " "},  // null object: empty class name
        {make_atom(atomtype_semicolon, t_atom_long(0)), nullptr},
        {make_atom(atomtype_comma, t_atom_long(0)), nullptr},
        {make_atom(atomtype_none, t_atom_long(0)), nullptr},
        {make_atom(atomtype_gimme, t_atom_long(0)), nullptr},
    };
    for (Case& c : cases) {
        // The trace text must not be null, so rows that expect no line get a label instead.
        SCOPED_TRACE(c.posted ? c.posted : "(nothing)");
        core.clear();
        postatom(&c.a);
        if (c.posted)
            EXPECT_THAT(core.texts(), ElementsAre(c.posted));
        else
            EXPECT_THAT(core.texts(), IsEmpty());
    }
}

// The name alone fills the 2,047 bytes, so the space that normally follows is cut off as well.
TEST_F(Posting, PostatomOfAVeryLongSymbolStaysInItsBuffer)
{
    std::string name(5000, 'n');
    symbol s{name.c_str(), nullptr};
    atom a = make_atom(atomtype_symbol, &s);
    postatom(&a);
    EXPECT_THAT(core.texts(), ElementsAre(std::string(2047, 'n')));
}

TEST_F(Posting, PostSymOnTheMainThreadPostsAtOnceAndVerbatim)
{
    static symbol s{"50%d of %s", nullptr};
    post_sym(kSource, &s);
    error_sym(nullptr, &s);
    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "50%d of %s");
    EXPECT_EQ(l[0].kind, 0);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[1].text, "50%d of %s");
    EXPECT_EQ(l[1].kind, 1);
    EXPECT_EQ(l[1].source, nullptr);
    // Nothing is waiting, so both lines came straight from the calls and not from a later pass of
    // the queue.
    EXPECT_EQ(deferred_pending(), 0);
}

// Follows two calls from another thread: none has arrived after the join, two are waiting, and one
// pass on the main thread delivers them in order with kind and source intact.
TEST_F(Posting, PostSymOffTheMainThreadWaitsForTheDeferredQueue)
{
    static symbol a{"from a thread", nullptr};
    static symbol b{"an error %d", nullptr};
    // A deferred call reaches only a live object: the source is a real one here.
    linklist_initclass();
    hashtab_initclass();
    t_linklist* list = linklist_new();
    object* const source = reinterpret_cast<object*>(list);
    std::thread t([source] {
        post_sym(source, &a);
        error_sym(source, &b);
    });
    // Joining first makes sure both calls are on the queue before it is counted.
    t.join();
    EXPECT_THAT(core.lines(), IsEmpty());
    EXPECT_EQ(deferred_pending(), 2);

    EXPECT_EQ(run_deferred(), 2);
    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "from a thread");
    EXPECT_EQ(l[0].kind, 0);
    EXPECT_EQ(l[0].source, source);
    EXPECT_EQ(l[1].text, "an error %d");
    EXPECT_EQ(l[1].kind, 1);
    // Freed only after the pass, because the waiting calls refer to the list as their source.
    object_free(list);
}

// Four threads with 50 lines each must give 200 records. The order between threads is not fixed,
// so only the count is checked.
TEST_F(Posting, FrontEndsMayBeCalledFromManyThreads)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] {
            for (int n = 0; n < 50; ++n)
                object_post(nullptr, "thread %d line %d", i, n);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(core.lines().size(), 200u);
}

// A small real class for the dictionaries the dumps are given (their text comes from the
// installed readers); never registered, so it stands beside any real "dictionary" class.
kivclass* test_dictionary_class()
{
    // A static local, so the class is made on the first call and shared by every later one.
    static kivclass* const c = class_new("dictionary", nullptr, nullptr, sizeof(object), nullptr, 0);
    return c;
}

using kiv::test::Owned;

symbol g_registered{"reg", nullptr};
// The one string, and below it the one array, that the fake name readers recognise, by address.
void* g_registered_string = nullptr;
void* g_registered_array = nullptr;
// What the fake JSON and text writers give for each array or dictionary; "FAIL" / "NONE" and
// objects not listed give nothing.
std::map<void*, std::string> g_written;

// An object listed with an empty text gives an empty string, which is not the same as giving
// nothing. The dictionary test relies on the difference.
std::optional<std::string> written_text(void* o)
{
    auto it = g_written.find(o);
    if (it == g_written.end() || it->second == "FAIL" || it->second == "NONE")
        return std::nullopt;
    return it->second;
}

// The JSON and text readers share one function, so an object's entry in g_written decides its text
// whichever of them is asked.
kiv::post::ValueReaders make_readers()
{
    kiv::post::ValueReaders r;
    r.stringobj_name = [](void* s) { return s == g_registered_string ? &g_registered : nullptr; };
    r.arrayobj_name = [](void* a) { return a == g_registered_array ? &g_registered : nullptr; };
    r.atomarray_json = written_text;
    r.dictionary_text = written_text;
    r.dictionary_json = written_text;
    return r;
}

// Five dumps give four lines, as the null object posts nothing. The first names its string
// <unknown> although the global is already set, because no readers are installed yet. A string
// made from null shows as an empty pair of quotes. Dumps carry flags 23, where the formatted front
// ends carry 7.
TEST_F(Posting, StringObjectDumpNamesTheStringOrUnknown)
{
    Owned hello(string_new("hello %s"));
    Owned registered(string_new("x"));
    Owned no_text(string_new(nullptr));
    kiv::post::ValueReaders readers = make_readers();
    g_registered_string = registered.o;

    // Before any reader is installed no name is known.
    object_poststringobj(kSource, registered.o, 2);
    kiv::post::set_value_readers(&readers);
    object_poststringobj(kSource, hello.o, 1);
    object_poststringobj(nullptr, registered.o, 0);
    object_poststringobj(nullptr, no_text.o, 0);
    object_poststringobj(nullptr, nullptr, 0);
    g_registered_string = nullptr;

    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].text, "string <unknown> = \"x\"");
    EXPECT_EQ(l[0].kind, 2);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[1].text, "string <unknown> = \"hello %s\"");
    EXPECT_EQ(l[1].kind, 1);
    EXPECT_EQ(l[2].text, "string reg = \"x\"");
    EXPECT_EQ(l[3].text, "string <unknown> = \"\"");
    for (const Line& line : l)
        EXPECT_EQ(line.flags, 23);
}

// All 5,000 characters arrive after the prefix, so the 2,047-byte limit of formatted posts does
// not apply here.
TEST_F(Posting, StringObjectDumpHasNoLengthLimit)
{
    std::string text(5000, 's');
    Owned big(string_new(text.c_str()));
    object_poststringobj(nullptr, big.o, 0);
    EXPECT_THAT(core.texts(), ElementsAre("string <unknown> = \"" + text + "\""));
}

// Only two of the five dumps give a line: those without a writer, with a failed writer or with a
// null array post nothing.
TEST_F(Posting, AtomArrayDump)
{
    Owned empty(atomarray_new(0, nullptr));
    Owned numbers(atomarray_new(3, nullptr));
    Owned fail(atomarray_new(0, nullptr));
    // The posted text comes from this map and not from the arrays, so the three atoms in numbers
    // do not have to match it.
    g_written = {{empty.o, "[]"}, {numbers.o, "[1,2.5,\"%d\"]"}, {fail.o, "FAIL"}};
    kiv::post::ValueReaders readers = make_readers();

    object_postatomarray(nullptr, empty.o, 0);  // no JSON writer installed: nothing
    kiv::post::set_value_readers(&readers);
    g_registered_array = numbers.o;
    object_postatomarray(kSource, empty.o, 3);
    object_postatomarray(nullptr, numbers.o, 0);
    object_postatomarray(nullptr, fail.o, 0);
    object_postatomarray(nullptr, nullptr, 0);

    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "array <unknown> = []");
    EXPECT_EQ(l[0].kind, 3);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[0].flags, 23);
    EXPECT_EQ(l[1].text, "array reg = [1,2.5,\"%d\"]");
    // The arrays are freed when the test ends, and a later object could get the same address and
    // be taken for a registered one.
    g_registered_array = nullptr;
    g_written.clear();
}

// Two of five dumps post. An empty text and a missing one both stay silent, and postdictionary
// posts with kind 0 and no source.
TEST_F(Posting, DictionaryDumps)
{
    Owned text(object_alloc(test_dictionary_class()));
    Owned empty(object_alloc(test_dictionary_class()));
    Owned none(object_alloc(test_dictionary_class()));
    Owned json(object_alloc(test_dictionary_class()));
    g_written = {{text.o, "a : 1\nb : %s"}, {empty.o, ""}, {none.o, "NONE"}, {json.o, "{ \"a\" : \"%s\" }"}};
    kiv::post::ValueReaders readers = make_readers();
    kiv::post::set_value_readers(&readers);

    object_postdictionary(kSource, text.o, 1);
    object_postdictionary(kSource, empty.o, 1);
    object_postdictionary(kSource, none.o, 1);
    postdictionary(json.o);
    postdictionary(none.o);

    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "a : 1\nb : %s");
    EXPECT_EQ(l[0].kind, 1);
    EXPECT_EQ(l[0].flags, 23);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[1].text, "{ \"a\" : \"%s\" }");
    EXPECT_EQ(l[1].kind, 0);
    EXPECT_EQ(l[1].source, nullptr);
    g_written.clear();
}

TEST_F(Posting, CpostWritesTheLogOnly)
{
    kiv::test::LogCapture log;
    cpost("trace %d\n", 42);
    EXPECT_TRUE(log.contains("trace 42"));
    EXPECT_THAT(core.lines(), IsEmpty());
}

// Line ends at the end of a message are dropped on the way to the log, both \n and \r\n.
TEST_F(Posting, WithoutAnInterfaceLinesStillReachTheLog)
{
    kiv::set_core_interface(nullptr);
    kiv::test::LogCapture log;
    post("plain %d\n", 1);
    error("failed: %s\r\n", "why");
    object_warn(kSource, "careful");
    EXPECT_THAT(log.lines(), ElementsAre("plain 1", "failed: why", "careful"));
}

// Each call adds its own newline, and the text is cut to 199 characters: 500 go in, 199 and a
// newline come out.
TEST_F(Posting, DebugPrintfGoesToStandardErrorOnlyAndIsBounded)
{
    kiv::test::LogCapture log;
    std::string long_text(500, 'd');
    ::testing::internal::CaptureStderr();
    debug_printf("dbg %d", 9);
    debug_printf("%s", long_text.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "dbg 9\n" + std::string(199, 'd') + "\n");
    EXPECT_THAT(core.lines(), IsEmpty());
    EXPECT_THAT(log.lines(), IsEmpty());
}

// cpost decides once per run whether KIV_LOGGING silences it: each case runs in a fresh
// process, sets the variable, posts, changes it and posts again. The exit code is the
// number of lines that reached the log.
struct CpostCase {
    const char* before;  // null: unset
    const char* after;
    int written;
};

// Only the exact lower-case word silences cpost, and only when it is set before the first call.
// "disabled" then "enabled" still writes 0 lines, while unset then "disabled" writes both.
const CpostCase kCpostCases[] = {
    {"disabled", nullptr, 0},
    {"disabled", "enabled", 0},
    {"Disabled", nullptr, 2},
    {"disabledx", nullptr, 2},
    {"", nullptr, 2},
    {nullptr, "disabled", 2},
    {"yes", "disabled", 2},
};

// The last argument of setenv makes it replace a value the test run inherited.
void set_or_unset(const char* value)
{
    if (value)
        setenv("KIV_LOGGING", value, 1);
    else
        unsetenv("KIV_LOGGING");
}

[[noreturn]] void cpost_twice_and_exit(const CpostCase& c)
{
    kiv::test::LogCapture log;
    // Must come before the first cpost, since that call settles the switch for the rest of the
    // process.
    set_or_unset(c.before);
    cpost("first %d", 1);
    set_or_unset(c.after);
    cpost("second %d", 2);
    // Leaves without running destructors or exit handlers. The count is at most 2, well within
    // what an exit status can hold.
    _exit(int(log.lines().size()));
}

TEST(CpostSwitch, KivLoggingDisabledSilencesCpostForTheWholeRun)
{
    // In this style the child starts the test program afresh. A plain fork would inherit a
    // decision already made by an earlier cpost in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const CpostCase& c : kCpostCases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(unset)") + " then " + (c.after ? c.after : "(unset)"));
        EXPECT_EXIT(cpost_twice_and_exit(c), ::testing::ExitedWithCode(c.written), "");
    }
}

}  // namespace
