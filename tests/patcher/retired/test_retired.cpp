// Retired plug-in interface functions: their reports and answers, the forwarders, and the
// queries about the host sequencer's version and its device types.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Captures each console line with its kind.
class KindConsole : public kiv::CoreInterface {
public:
    // The newest console takes over as the core interface, and destroying it leaves none set, so
    // two of these must not overlap.
    KindConsole() { kiv::set_core_interface(this); }
    ~KindConsole() { kiv::set_core_interface(nullptr); }
    void object_poststring(object*, long kind, long, const char* text) override
    {
        last_kind = kind;
        last = text;
        ++count;
    }
    // Stays -1 until a line is posted, which tells "nothing posted" from a real kind.
    long last_kind = -1;
    std::string last;
    int count = 0;
};

// The console is declared ahead of the layer, so it is already listening when the layer is built
// and still there when the layer is torn down.
class Retired : public ::testing::Test {
protected:
    KindConsole console;
    PatcherLayer layer;
};

TEST_F(Retired, ReportingFunctionsPostTheirTextAndAnswerAsBefore)
{
    // The lambdas bring differing return types down to one long: pointers become 1 or 0, and void
    // calls use the comma operator to yield 0.
    struct Case {
        const char* what;
        std::function<long()> call;
        long kind;
        const char* text;
        long result;
    };
    // The texts are matched letter by letter, so the spelling "textprefernces_default" is part of
    // what is expected and has to stay.
    const Case cases[] = {
        {"qtimage_open", [] { return qtimage_open("a", 0, nullptr, nullptr); }, POST_KIND_BUG,
         "qtimage_open: unsupported in this version", -1},
        {"qtimage_getrect", [] { return qtimage_getrect("a", 0, nullptr, nullptr); }, POST_KIND_BUG,
         "qtimage_getrect: unsupported in this version", -1},
        {"qti_extra_new", [] { return qti_extra_new() ? 1L : 0L; }, POST_KIND_BUG,
         "qti_extra_new: unsupported in this version", 0},
        {"qti_extra_time_set", [] { return qti_extra_time_set(nullptr, 1.0); }, POST_KIND_BUG,
         "qti_extra_time_set: unsupported in this version", -1},
        {"qti_extra_flags_get", [] { return qti_extra_flags_get(nullptr, nullptr); }, POST_KIND_BUG,
         "qti_extra_flags_get: unsupported in this version", 0},
        {"handle2tempfile", [] { return handle2tempfile(nullptr, nullptr, nullptr); }, POST_KIND_BUG,
         "handle2tempfile: unsupported in this version", -1},
        {"textpreferences_default", [] { return long(textpreferences_default()); }, POST_KIND_BUG,
         "textprefernces_default: not longer supported", -1},
        {"plug_setloopfun", [] { return plug_setloopfun(nullptr), 0L; }, POST_KIND_BUG,
         "plug_setloopfun: no longer supported in kiv 5.", 0},
        {"ed_new", [] { return ed_new(nullptr) ? 1L : 0L; }, POST_KIND_ERROR, "ed_new: no longer supported", 0},
        {"assist_string", [] { return assist_string(0, 1, 0, 0, 0, nullptr), 0L; }, POST_KIND_ERROR,
         "assist_string: function no longer supported", 0},
        {"isr_set", [] { return isr_set(1); }, POST_KIND_POST, "isr_set: not supported!", 0},
        {"inisr_set", [] { return inisr_set(1); }, POST_KIND_POST, "inisr_set: not supported!", 0},
    };
    for (const Case& c : cases) {
        // Wiping text and kind before the call makes a function that posts nothing fail, rather
        // than pass on the line left by the case before it.
        console.last.clear();
        console.last_kind = -1;
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(console.last_kind, c.kind) << c.what;
        // rfind with position 0 can match only at the start, so this is a prefix test: the console
        // line may carry more text after the expected part.
        EXPECT_EQ(console.last.rfind(c.text, 0), 0u) << c.what << ": " << console.last;
    }
}

TEST_F(Retired, SilentFunctionsPostNothing)
{
    const int before = console.count;
    // Starting from nonzero values shows that post_getpos really stores zeros instead of leaving
    // its arguments alone.
    short row = 5, column = 7;
    post_getpos(&row, &column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(rescopy(0, 0), -1);
    EXPECT_EQ(clock_getextfmt(), 0);
    EXPECT_EQ(lockout_set(1), 0);
    EXPECT_EQ(errorcount_get(), 0);
    sched_suspend();
    sched_resume();
    helpstring("x");
    // Comparing the count, not the last text, also catches a function that posts the same line
    // again.
    EXPECT_EQ(console.count, before);
}

TEST_F(Retired, HandleForwardersGrowKeepAndReportFailure)
{
    t_handle h = newhandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    // Growing may move the block, so the data is reached afresh through *h afterwards; the four
    // bytes copied in before must still be there.
    EXPECT_EQ(growhandle(h, 4096), 0);
    EXPECT_EQ(sysmem_handlesize(h), 4096);
    EXPECT_EQ(std::string(*h, 4), "abcd");
    disposhandle(h);
    EXPECT_EQ(growhandle(nullptr, 16), -1);
    EXPECT_EQ(serialno(), static_cast<long>(g_kiv_serialno));
}

TEST_F(Retired, HostMajorVersionComesFromTheBoundText)
{
    // The version text is found through this symbol's binding, so the test can play any host by
    // binding another string.
    symbol* s = gensym("##ArvoVersionString##");
    struct Case {
        const char* text;
        long result;
        long major;
    };
    // Static storage keeps these strings valid for as long as the shared symbol may point at them.
    static const char t11[] = "11.3.2";
    static const char t9[] = "9.7";
    static const char t123[] = "123";
    static const char beta[] = "beta 11";
    // At most two leading digits count, so "123" gives 12, while "9.7" stops at the dot and gives
    // 9. Text that doesn't start with a digit, or no binding, gives -1.
    const Case cases[] = {
        {t11, 0, 11}, {t9, 0, 9}, {t123, 0, 12}, {beta, -1, -5}, {nullptr, -1, -5},
    };
    for (const Case& c : cases) {
        s->binding = const_cast<char*>(c.text);
        // The odd start value shows that a failing call leaves the caller's variable untouched:
        // the failing cases expect -5 back.
        long major = -5;
        EXPECT_EQ(arvo_major_version(&major), c.result) << (c.text ? c.text : "unbound");
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "unbound");
    }
    // The symbol outlives the test, so the binding is cleared to keep later code from seeing a
    // version that was made up here.
    s->binding = nullptr;
}

TEST(DeviceTypes, IndexesAndProcessingTypes)
{
    // Indexes 1 to 5 have codes; the neighbours on both sides, 0, 6 and -1, must answer 0 instead
    // of reading past a table.
    const std::pair<long, t_fourcc> codes[] = {
        {0, 0}, {1, 0x61616161}, {2, 0x6D6D6D6D}, {3, 0x69696969}, {4, 0x6E616767}, {5, 0x6E617474}, {6, 0}, {-1, 0},
    };
    for (const auto& [index, code] : codes)
        EXPECT_EQ(aqvdtype_to_fourcharcode(index), code) << index;
    // Feeds the codes from the first function into the second: types 1 to 3 count as processing, 4
    // and 5 don't.
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(is_processing_aqvd_type(aqvdtype_to_fourcharcode(i)), i <= 3 ? 1 : 0) << i;
    EXPECT_EQ(is_processing_aqvd_type(0), 0);
}

}  // namespace
}  // namespace kiv::test
