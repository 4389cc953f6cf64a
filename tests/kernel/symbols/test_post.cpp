#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiv/post.h"
#include "kiv/systhread.h"
#include "objects/app_interfaces.h"
#include "objects/object_seam.h"
#include "sched/defer_seam.h"
#include "support/log_capture.h"
#include "symbols/post_values.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Line {
    object* source;
    long kind;
    long flags;
    std::string text;
};

// Records every line the kernel hands to the application.
class FakeCore : public kiv::CoreInterface {
public:
    void object_poststring(object* source, long kind, long flags, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back({source, kind, flags, text});
    }
    std::vector<Line> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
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

object* const kSource = reinterpret_cast<object*>(0x1234);

class Posting : public ::testing::Test {
protected:
    void SetUp() override
    {
        systhread_init();  // this thread is the main thread
        kiv::set_core_interface(&core);
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        kiv::post::set_value_readers(nullptr);
        kiv::sched::defer_seam_run();
    }

    // The one line posted since the test began.
    Line only_line()
    {
        std::vector<Line> l = core.lines();
        EXPECT_EQ(l.size(), 1u);
        return l.empty() ? Line{} : l[0];
    }

    FakeCore core;
};

void call_object_post_va(object* x, long kind, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    object_post_va(x, kind, fmt, ap);
    va_end(ap);
}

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
    post(long_text.c_str(), 0);        // the format itself is 3,000 characters
    object_error(kSource, "%s%s", long_text.c_str(), "tail");
    for (const Line& l : core.lines())
        EXPECT_EQ(l.text, std::string(2047, 'x'));
    EXPECT_EQ(core.lines().size(), 3u);
}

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

atom make_atom(short type, t_atom_long l)
{
    atom a{};
    a.a_type = type;
    a.a_w.w_long = l;
    return a;
}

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
        SCOPED_TRACE(c.posted ? c.posted : "(nothing)");
        core.clear();
        postatom(&c.a);
        if (c.posted)
            EXPECT_THAT(core.texts(), ElementsAre(c.posted));
        else
            EXPECT_THAT(core.texts(), IsEmpty());
    }
}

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
    EXPECT_EQ(kiv::sched::defer_seam_pending(), 0);
}

TEST_F(Posting, PostSymOffTheMainThreadWaitsForTheDeferredQueue)
{
    static symbol a{"from a thread", nullptr};
    static symbol b{"an error %d", nullptr};
    std::thread t([] {
        post_sym(kSource, &a);
        error_sym(kSource, &b);
    });
    t.join();
    EXPECT_THAT(core.lines(), IsEmpty());
    EXPECT_EQ(kiv::sched::defer_seam_pending(), 2);

    EXPECT_EQ(kiv::sched::defer_seam_run(), 2);
    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "from a thread");
    EXPECT_EQ(l[0].kind, 0);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[1].text, "an error %d");
    EXPECT_EQ(l[1].kind, 1);
}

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

// A string object as the kernel lays it out: the object header, then text, capacity,
// length, flags and lock.
struct FakeString {
    const void* message_list = nullptr;
    t_atom_ulong magic = kiv_object_magic;
    void* inlets = nullptr;
    void* outlets = nullptr;
    const char* text;
    t_atom_long capacity;
    t_atom_long length;
    t_atom_ulong flags = 0;
    void* lock = nullptr;

    explicit FakeString(const char* t)
        : text(t), capacity(t ? t_atom_long(strlen(t)) + 1 : 0), length(t ? t_atom_long(strlen(t)) : 0)
    {
    }
};

symbol g_registered{"reg", nullptr};
FakeString* g_registered_string = nullptr;
void* g_registered_array = nullptr;

kiv::post::ValueReaders make_readers()
{
    kiv::post::ValueReaders r;
    r.stringobj_name = [](void* s) { return s == g_registered_string ? &g_registered : nullptr; };
    r.arrayobj_name = [](void* a) { return a == g_registered_array ? &g_registered : nullptr; };
    // Arrays are fakes here: the "array" is its JSON text, "FAIL" a failed write.
    r.atomarray_json = [](void* a) -> std::optional<std::string> {
        std::string json = static_cast<const char*>(a);
        if (json == "FAIL")
            return std::nullopt;
        return json;
    };
    r.dictionary_text = [](void* d) -> std::optional<std::string> {
        std::string t = static_cast<const char*>(d);
        if (t == "NONE")
            return std::nullopt;
        return t;
    };
    r.dictionary_json = r.dictionary_text;
    return r;
}

TEST_F(Posting, StringObjectDumpNamesTheStringOrUnknown)
{
    FakeString hello("hello %s");
    FakeString registered("x");
    FakeString no_text(nullptr);
    kiv::post::ValueReaders readers = make_readers();
    g_registered_string = &registered;

    // Before any reader is installed no name is known.
    object_poststringobj(kSource, &registered, 2);
    kiv::post::set_value_readers(&readers);
    object_poststringobj(kSource, &hello, 1);
    object_poststringobj(nullptr, &registered, 0);
    object_poststringobj(nullptr, &no_text, 0);
    object_poststringobj(nullptr, nullptr, 0);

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

TEST_F(Posting, StringObjectDumpHasNoLengthLimit)
{
    std::string text(5000, 's');
    FakeString big(text.c_str());
    object_poststringobj(nullptr, &big, 0);
    EXPECT_THAT(core.texts(), ElementsAre("string <unknown> = \"" + text + "\""));
}

TEST_F(Posting, AtomArrayDump)
{
    char empty[] = "[]";
    char numbers[] = "[1,2.5,\"%d\"]";
    char fail[] = "FAIL";
    kiv::post::ValueReaders readers = make_readers();

    object_postatomarray(nullptr, empty, 0);  // no JSON writer installed: nothing
    kiv::post::set_value_readers(&readers);
    g_registered_array = numbers;
    object_postatomarray(kSource, empty, 3);
    object_postatomarray(nullptr, numbers, 0);
    object_postatomarray(nullptr, fail, 0);
    object_postatomarray(nullptr, nullptr, 0);

    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "array <unknown> = []");
    EXPECT_EQ(l[0].kind, 3);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[0].flags, 23);
    EXPECT_EQ(l[1].text, "array reg = [1,2.5,\"%d\"]");
    g_registered_array = nullptr;
}

TEST_F(Posting, DictionaryDumps)
{
    char text[] = "a : 1\nb : %s";
    char empty[] = "";
    char none[] = "NONE";
    char json[] = "{ \"a\" : \"%s\" }";
    kiv::post::ValueReaders readers = make_readers();
    kiv::post::set_value_readers(&readers);

    object_postdictionary(kSource, text, 1);
    object_postdictionary(kSource, empty, 1);
    object_postdictionary(kSource, none, 1);
    postdictionary(json);
    postdictionary(none);

    std::vector<Line> l = core.lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text, "a : 1\nb : %s");
    EXPECT_EQ(l[0].kind, 1);
    EXPECT_EQ(l[0].flags, 23);
    EXPECT_EQ(l[0].source, kSource);
    EXPECT_EQ(l[1].text, "{ \"a\" : \"%s\" }");
    EXPECT_EQ(l[1].kind, 0);
    EXPECT_EQ(l[1].source, nullptr);
}

TEST_F(Posting, CpostWritesTheLogOnly)
{
    kiv::test::LogCapture log;
    cpost("trace %d\n", 42);
    EXPECT_TRUE(log.contains("trace 42"));
    EXPECT_THAT(core.lines(), IsEmpty());
}

TEST_F(Posting, WithoutAnInterfaceLinesStillReachTheLog)
{
    kiv::set_core_interface(nullptr);
    kiv::test::LogCapture log;
    post("plain %d\n", 1);
    error("failed: %s\r\n", "why");
    object_warn(kSource, "careful");
    EXPECT_THAT(log.lines(), ElementsAre("plain 1", "failed: why", "careful"));
}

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

const CpostCase kCpostCases[] = {
    {"disabled", nullptr, 0},
    {"disabled", "enabled", 0},
    {"Disabled", nullptr, 2},
    {"disabledx", nullptr, 2},
    {"", nullptr, 2},
    {nullptr, "disabled", 2},
    {"yes", "disabled", 2},
};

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
    set_or_unset(c.before);
    cpost("first %d", 1);
    set_or_unset(c.after);
    cpost("second %d", 2);
    _exit(int(log.lines().size()));
}

TEST(CpostSwitch, KivLoggingDisabledSilencesCpostForTheWholeRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const CpostCase& c : kCpostCases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "(unset)") + " then " + (c.after ? c.after : "(unset)"));
        EXPECT_EXIT(cpost_twice_and_exit(c), ::testing::ExitedWithCode(c.written), "");
    }
}

}  // namespace
