// The application object's diagnostic messages: reports, float arguments, the date, the
// patcher-version check, delayed calls of freed objects, and the tests that are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/started_app_fixture.h"
#include "appobject/app_diagnostics.h"
#include "console/kivwindow.h"
#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "support/atoms.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

using kiv::test::console_count;
using kiv::test::F;
using kiv::test::L;
using kiv::test::S;

class AppDiagnostics : public kiv::test::StartedApp {
protected:
    void send(const char* selector, const std::vector<atom>& av = {}) { send_atoms(selector, av); }

    // The number of console rows so far.
    static size_t rows()
    {
        console_count("");
        return kiv::app::kivwindow_rows(reinterpret_cast<kiv::app::t_kivwindow*>(kiv::app::kivwindow_global()))
            .size();
    }

};

TEST_F(AppDiagnostics, FloatArgumentsArriveIntact)
{
    send("test2floats", {F(0.25), F(-2.0)});
    send("test3floats", {F(1.5), F(2.5), F(3.5)});
    send("test5floats", {F(1.0), F(2.0), F(3.0), F(4.0), F(5.0)});
    EXPECT_EQ(console_count("kiv: f1=0.250000, f2=-2.000000"), 1);
    EXPECT_EQ(console_count("kiv: f1=1.500000, f2=2.500000, f3=3.500000"), 1);
    EXPECT_EQ(console_count("kiv: f1=1.000000, f2=2.000000, f3=3.000000, f4=4.000000, f5=5.000000"), 1);
}

// Midnight of a local date, in seconds since 1904.
TEST_F(AppDiagnostics, GotoPostsTheDateInSecondsSince1904)
{
    const char* zone = std::getenv("TZ");
    const std::string kept = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    send("goto", {L(1), L(1), L(1970)});
    send("goto", {L(2), L(1), L(1904)});
    if (zone)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(console_count("kiv: 7c25b080"), 1);
    EXPECT_EQ(console_count("kiv: 28de80"), 1);
}

// Reports that have nothing to say post nothing.
TEST_F(AppDiagnostics, QuietWhereThereIsNothingToReport)
{
    const int major = (kivversion() >> 8) & 0xF;
    const size_t before = rows();
    for (t_atom_long m : {t_atom_long(major), t_atom_long(major - 1), t_atom_long(0)})
        object_method(app_, gensym("checkpatcherversion"), reinterpret_cast<void*>(m), nullptr, nullptr);
    send("printproperty", {S("no_such_class_here"), S("q52factoryexternal")});
    send("printproperty", {S("print"), S("no_such_property")});
    EXPECT_EQ(rows(), before);
    send("printsymvalue", {S("kiv_diagnostics_unbound")});
    EXPECT_EQ(console_count("kiv: kiv_diagnostics_unbound value 0 (0)"), 1);
    EXPECT_STREQ(static_cast<const char*>(object_method(app_, gensym("getpattr_separator"))), "::");
}

// The calls of freed strings never run; ASan would stop on one that did.
TEST_F(AppDiagnostics, DelayedCallsOfFreedObjectsNeverRun)
{
    const long before = kiv::app::app_schedulepurge_runs();
    kiv::app::app_testschedulepurge_scaled(app_, 0);
    for (int i = 0; i < 20; ++i) {
        sched_poll(0);
        sched_dequeue();
    }
    send("testschedulepurge");
    EXPECT_EQ(kiv::app::app_schedulepurge_runs(), before);
}

// Both runs of the allocation benchmark, on the caller's thread and in the scheduler's poll
// through its clock, log their four passes.
TEST_F(AppDiagnostics, MembenchLogsEachPassOfBothRuns)
{
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    kiv::app::app_membench_setallocations(4);
    send("membench");
    const auto count = [&](const std::string& text) {
        int n = 0;
        for (const std::string& line : log.lines())
            n += line.find(text) != std::string::npos;
        return n;
    };
    EXPECT_TRUE(kiv::test::eventually([&] {
        sched_poll(0);
        return count("entering 3. > getbytes iteration in main thread (isinpoll)") == 1;
    }));
    kiv::app::app_membench_setallocations(0);
    EXPECT_EQ(count("membench: overdrive is off"), 1);
    EXPECT_EQ(count("entering getbytes iteration in main thread"), 2);
    EXPECT_EQ(count("size < SYSMEM_RAZ_GETBYTES"), 2);
    EXPECT_EQ(count("size > SYSMEM_RAZ_GETBYTES"), 6);
}

// "debug" sets the kernel's flag; the debugger's trap is taken only under a tracer (this
// process would end without one). The processor traps and the write past a block are refused.
TEST_F(AppDiagnostics, DebugAndTheHarmfulTestsLeaveTheProcessRunning)
{
    ASSERT_FALSE(kiv::app::process_is_traced());
    send("debug", {L(1)});
    EXPECT_NE(g_kiv_debug, 0);
    send("debug", {L(0)});
    EXPECT_EQ(g_kiv_debug, 0);
    EXPECT_EQ(console_count("kiv: turning on debugging"), 1);
    EXPECT_EQ(console_count("kiv: turning off debugging"), 1);
    for (const char* test : {"crash", "debugbreak", "mempagetest"}) {
        send(test);
        EXPECT_EQ(console_count(std::string("kiv: ") + test +
                                ": this test is not offered (it would harm the running program)"),
                  1);
    }
    EXPECT_EQ(kiv_debug_is_debugger_attached(), 0);
}

}  // namespace
