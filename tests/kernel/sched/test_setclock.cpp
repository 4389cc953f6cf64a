// Setclock objects: modes, clients on setclock time, names and followers, errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/schedule.h"
#include "kiv/outlet.h"
#include "sched/setclock_internal.h"
#include "support/log_capture.h"
#include "support/atoms.h"
#include "test_sched_support.h"

namespace {

using kiv::objects::as_method;
using kiv::test::LogCapture;
using kiv::test::unique_name;

// A client run: which client, and the setclock's time while it ran.
struct ClientRun {
    int id;
    double setclock_time;
};
// Filled by client_ran without a lock, so clients have to run on the test's own thread.
std::vector<ClientRun> g_client_runs;
// The setclock whose time client_ran notes. While it is null the noted time is the scheduler's, so
// a test that checks setclock_time must set it before moving the setclock.
t_setclock* g_watched = nullptr;

// Reads the time from inside the callback, because a setclock shows a client's due time while that
// client runs and its final time afterwards.
void client_ran(void* arg)
{
    g_client_runs.push_back({static_cast<int>(reinterpret_cast<std::intptr_t>(arg)), setclock_fgettime(g_watched)});
}

class Setclock : public kiv::test::SchedFixture {
protected:
    void SetUp() override
    {
        SchedFixture::SetUp();
        g_client_runs.clear();
        g_watched = nullptr;
    }
    // Clients go first, while the setclocks they may be set on still exist. Setclocks follow in
    // reverse order of making, so a follower is freed before its master and does not take over the
    // name during the cleanup.
    void TearDown() override
    {
        for (t_clock* c : clients_)
            freeobject(c);
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            object_free(*it);
        SchedFixture::TearDown();
    }

    // Builds the argument list name, mode, multiplier, leaving out trailing defaults. A multiplier
    // without a mode still adds the mode atom, to keep its position. The multiplier is passed as
    // an integer, so 2.0 arrives as 2 and a fraction would be cut off.
    t_setclock* make(const std::string& name, const std::string& mode = "", double multiplier = 0.0)
    {
        std::vector<atom> av{kiv::test::S(name.c_str())};
        if (!mode.empty() || multiplier != 0.0)
            av.push_back(kiv::test::S(mode.c_str()));
        if (multiplier != 0.0)
            av.push_back(kiv::test::L(static_cast<t_atom_long>(multiplier)));
        auto x = static_cast<t_setclock*>(setclock_new(gensym("setclock"), long(av.size()), av.data()));
        if (x)
            made_.push_back(x);
        return x;
    }
    // Takes the setclock off the list before freeing it, otherwise TearDown would free it a second
    // time.
    void drop(t_setclock* x)
    {
        std::erase(made_, x);
        object_free(x);
    }
    // The clock stays owned by the fixture until TearDown, so a test may drop a setclock and still
    // look at the client that was set on it. clients_ keeps the order of making, so clients_[0] is
    // the first one.
    t_clock* client(int id)
    {
        t_clock* c = clock_new(reinterpret_cast<void*>(static_cast<std::intptr_t>(id)), as_method(&client_ran));
        clients_.push_back(c);
        return c;
    }

    std::vector<t_setclock*> made_;
    std::vector<t_clock*> clients_;
};

TEST_F(Setclock, IsABoxClassMadeWithTheLegacyInterface)
{
    t_setclock* x = make(unique_name("sc"));
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(object_classname(x)->name, "setclock");
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("setclock")), object_class(x));
    kivclass* c = object_class(x);
    for (const char* m : {"int", "ft1", "set", "delay", "fdelay", "bang", "float", "clock", "unset", "dblclick",
                          "reset", "assist", "sendbox"})
        EXPECT_NE(class_mess(c, gensym(m)), nullptr) << m;
    EXPECT_EQ(class_mess(c, gensym("int"))->types[0], atomtype_long);
    EXPECT_EQ(class_mess(c, gensym("reset"))->types[0], atomtype_float_or_zero);
    // The start interval of 5 is the base for the increments in the mul tests, such as 5 / 2 =
    // 2.5.
    EXPECT_EQ(x->interval, 5.0);
}

TEST_F(Setclock, AddModeAddsEachNumber)
{
    t_setclock* x = make(unique_name("sc"), "add");
    EXPECT_EQ(x->mode, SETCLOCK_ADD);
    // Both number messages add to the present time: 0 + 10 + 5 = 15. setclock_getftime gives that
    // value twice, as its result and through the pointer.
    setclock_int(x, 10);
    setclock_float(x, 5.0);
    EXPECT_EQ(setclock_gettime(x), 15);
    EXPECT_EQ(setclock_fgettime(x), 15.0);
    double out = 0.0;
    EXPECT_EQ(setclock_getftime(x, &out), 15.0);
    EXPECT_EQ(out, 15.0);
    setclock_set(x, 3);  // "set" replaces in pass and add
    EXPECT_EQ(setclock_gettime(x), 3);
}

TEST_F(Setclock, PassModeRunsClientsAtTheirOwnDueTimes)
{
    t_setclock* x = make(unique_name("sc"), "pass");
    g_watched = x;
    // The time is set before the clients because their delays count from it: they fall due at
    // 1100, 1050 and 1100.
    setclock_float(x, 1000.0);
    setclock_delay(x, client(1), 100);
    setclock_fdelay(x, client(2), 50.0);
    setclock_delay(x, client(3), 100);  // after the equal one
    EXPECT_TRUE(clock_isset_nolock(clients_[0]));
    // 1060 passes the due time of client 2 alone. That client reads 1050, its own due time, not
    // the 1060 that was sent in.
    setclock_float(x, 1060.0);
    ASSERT_EQ(g_client_runs.size(), 1u);
    EXPECT_EQ(g_client_runs[0].id, 2);
    EXPECT_EQ(g_client_runs[0].setclock_time, 1050.0);
    // Runs the two clients due at 1100 in the order they were set, each seeing 1100, and then
    // settles at 1200.
    setclock_float(x, 1200.0);
    ASSERT_EQ(g_client_runs.size(), 3u);
    EXPECT_EQ(g_client_runs[1].id, 1);
    EXPECT_EQ(g_client_runs[2].id, 3);
    EXPECT_EQ(g_client_runs[2].setclock_time, 1100.0);
    EXPECT_EQ(setclock_fgettime(x), 1200.0);
    EXPECT_FALSE(clock_isset_nolock(clients_[0]));
}

TEST_F(Setclock, UnsetAndNullSetclockUseTheScheduler)
{
    t_setclock* x = make(unique_name("sc"), "pass");
    t_clock* c = client(1);
    setclock_delay(x, c, 10);
    setclock_unset(x, c);
    EXPECT_FALSE(clock_isset_nolock(c));
    // Gives a client that was still listed the chance to run, so the empty list shows that unset
    // removed it.
    setclock_float(x, 100.0);
    EXPECT_TRUE(g_client_runs.empty());

    setclock_fdelay(nullptr, c, 5.0);  // on the scheduler
    EXPECT_EQ(count_global_clocks(), 1);
    double now = 0.0;
    clock_getftime_nocache(&now);
    // The two times are read one after the other while real time moves on, hence the tolerance of
    // 50 ms.
    EXPECT_NEAR(setclock_fgettime(nullptr), now, 50.0);
}

TEST_F(Setclock, ExtModeShiftsClientsOnlyForJumpsOver500)
{
    struct Case {
        t_atom_long jump;
        double want_due;
    };
    // A jump strictly over 500 in either direction moves the due time against it: 600 gives 1000 -
    // 600 = 400, and -700 gives 1000 + 700 = 1700. At 400 and at exactly 500 the client stays at
    // 1000.
    const Case cases[] = {{400, 1000.0}, {500, 1000.0}, {600, 400.0}, {-700, 1700.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.jump);
        // Each case gets a new setclock, since a shift made by one jump would change the starting
        // point of the next.
        t_setclock* x = make(unique_name("sc"), "ext");
        EXPECT_EQ(x->mode, SETCLOCK_EXT);
        EXPECT_EQ(setclock_gettime(x), 0);  // ext reads 0
        t_clock* c = client(1);
        setclock_delay(x, c, 1000);  // due at 0 + 1000
        setclock_set(x, k.jump);     // time jumps, then the input (0) pulls it back
        EXPECT_EQ(c->reported, k.want_due);
        EXPECT_EQ(x->time, 0.0);
        drop(x);
        EXPECT_FALSE(clock_isset_nolock(c));  // dropped with its setclock
    }
}

TEST_F(Setclock, MulModeAdvancesByIntervalOverMultiplierPerTick)
{
    poll_at(5000.0);
    t_setclock* x = make(unique_name("sc"), "mul", 2.0);
    EXPECT_EQ(x->mode, SETCLOCK_MUL);
    EXPECT_EQ(x->increment, 2.5);
    // Read from the object, so the checks below hold whatever time the setclock began with.
    const double start = x->time;
    EXPECT_TRUE(clock_isset_nolock(x->clock));  // ticks by itself from the start
    // One tick has happened by now and adds 2.5, not the 3.0 that the poll moved. The second tick
    // falls due by start + 8 at the latest, so the poll at start + 9 adds just one more.
    poll_at(start + 3.0);
    EXPECT_EQ(x->time, start + 2.5);
    poll_at(start + 9.0);  // the next tick is an interval (5 ms) later
    EXPECT_EQ(x->time, start + 5.0);
    setclock_float(x, 4.0);  // a new multiplier
    // The increment is worked out again from the unchanged interval: 5 / 4 = 1.25.
    EXPECT_EQ(x->increment, 1.25);
}

TEST_F(Setclock, Ft1KeepsTheIntervalInRange)
{
    t_setclock* x = make(unique_name("sc"));
    // Values are clamped to the range 0.001 to 50000, with zero and negative input ending at the
    // lower bound. The same object is used throughout, so an earlier interval must not affect a
    // later one.
    const struct {
        double in;
        double want;
    } cases[] = {{0, 0.001}, {-3, 0.001}, {20, 20.0}, {2.5, 2.5}, {100000, 50000.0}};
    for (const auto& k : cases) {
        setclock_ft1(x, k.in);
        EXPECT_EQ(x->interval, k.want) << k.in;
    }
}

TEST_F(Setclock, SecondOfANameFollowsAndTakesOverWhenTheFirstIsFreed)
{
    const std::string name = unique_name("sc");
    t_setclock* first = make(name, "add");
    t_setclock* second = make(name, "add");
    EXPECT_EQ(gensym(name.c_str())->binding, first);
    EXPECT_EQ(second->master, first);
    // A follower has no clock of its own. Numbers sent to it and times read from it go through the
    // master, so the 7 below shows up in both.
    EXPECT_EQ(second->clock, nullptr);
    setclock_int(second, 7);  // acts on the master
    EXPECT_EQ(first->time, 7.0);
    EXPECT_EQ(setclock_gettime(second), 7);

    // Freeing the master hands the name to the follower, which stops following and gets its own
    // clock. Its mode has to be add afterwards, or it would no longer react as the name's users
    // expect.
    drop(first);
    EXPECT_EQ(gensym(name.c_str())->binding, second);
    EXPECT_EQ(second->master, nullptr);
    EXPECT_NE(second->clock, nullptr);
    EXPECT_EQ(second->mode, SETCLOCK_ADD);
    drop(second);
    EXPECT_EQ(gensym(name.c_str())->binding, nullptr);
}

TEST_F(Setclock, ErrorsNameTheirCause)
{
    LogCapture log;
    atom number = kiv::test::L(3);
    // The first argument must be a symbol. A number in its place, like an empty list, yields no
    // object at all, unlike the later errors, which still make one.
    EXPECT_EQ(setclock_new(gensym("setclock"), 1, &number), nullptr);
    EXPECT_EQ(setclock_new(gensym("setclock"), 0, nullptr), nullptr);
    EXPECT_TRUE(log.contains("setclock: bad arguments"));

    const std::string taken = unique_name("taken");
    // Static, so that the address bound to the name stays valid for as long as the symbol can
    // refer to it.
    static int not_a_setclock = 0;
    gensym(taken.c_str())->binding = &not_a_setclock;
    t_setclock* x = make(taken, "add");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(log.contains(taken + " in use"));
    EXPECT_EQ(x->mode, SETCLOCK_NONE);
    EXPECT_EQ(gensym(taken.c_str())->binding, &not_a_setclock);
    // A setclock that failed to get its name must leave the binding alone when it is freed as
    // well, since the binding belongs to something else.
    drop(x);
    EXPECT_EQ(gensym(taken.c_str())->binding, &not_a_setclock);
    // The symbol outlives this test, so the foreign binding is taken off by hand.
    gensym(taken.c_str())->binding = nullptr;

    t_setclock* y = make(unique_name("sc"), "bogus");
    EXPECT_TRUE(log.contains("setclock: no mode bogus"));
    EXPECT_EQ(y->mode, SETCLOCK_NONE);

    t_setclock* z = make(unique_name("sc"), "ext");
    const std::string nothing = unique_name("nothing");
    setclock_clock(z, gensym(nothing.c_str()));
    EXPECT_TRUE(log.contains(nothing + " not a setclock"));
    EXPECT_EQ(z->chain, nullptr);
}

TEST_F(Setclock, ChainedSetclockTicksOnTheOthersTime)
{
    t_setclock* driver = make(unique_name("sc"), "pass");
    t_setclock* follower = make(unique_name("sc"), "mul", 1.0);
    setclock_clock(follower, driver->name);
    EXPECT_EQ(follower->chain, driver);
    // The follower's own clock now waits in the driver's client list, which is what makes it tick
    // on the driver's time.
    EXPECT_EQ(driver->clients, follower->clock);
    const double before = follower->time;
    // The driver moves by 1, but the follower gains a whole increment of 5 / 1 = 5. The driver
    // decides when a tick happens, not how much it adds.
    setclock_float(driver, driver->time + 1.0);  // reaches the follower's own clock
    EXPECT_EQ(follower->time, before + 5.0);
    EXPECT_EQ(driver->clients, follower->clock);  // set again, an interval later

    // The driver is freed while the follower's clock is still in its list, so the clock has to be
    // set again elsewhere or the follower would stop ticking.
    drop(driver);  // the follower goes back to the scheduler
    EXPECT_EQ(follower->chain, nullptr);
    EXPECT_TRUE(clock_isset_nolock(follower->clock));
    setclock_clock(follower, gensym(""));
    EXPECT_TRUE(clock_isset_nolock(follower->clock));
}

// An object whose "float" method notes each value it receives.
struct float_receiver {
    object ob;
    // Borrowed from the test, so it must stay alive for as long as the receiver can be sent a
    // value.
    std::vector<double>* sink;
};

void* note_value(float_receiver* x, double value)
{
    x->sink->push_back(value);
    return nullptr;
}

float_receiver* make_float_receiver(std::vector<double>* sink)
{
    // The class has a fixed name and is registered once per process, at the first call. Later
    // receivers share it.
    static kivclass* c = [] {
        kivclass* k = class_new("setclock_test_float_receiver", nullptr, nullptr, sizeof(float_receiver), nullptr, 0);
        class_addmethod(k, as_method(&note_value), "float", atomtype_float, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto r = static_cast<float_receiver*>(object_alloc(c));
    // The class has no constructor function, so the sink is filled in here, before the receiver is
    // connected to an outlet.
    r->sink = sink;
    return r;
}

TEST_F(Setclock, BangSendsTheMastersTime)
{
    const std::string name = unique_name("sc");
    t_setclock* first = make(name, "add");
    // Made with a name alone, it becomes a follower. The bang goes to this one while the number
    // goes to the first, so 42 can come only from the master.
    t_setclock* second = make(name);
    std::vector<double> sent;
    float_receiver* receiver = make_float_receiver(&sent);
    outlet_add(second->outlet, receiver);
    setclock_int(first, 42);
    setclock_bang(second);
    EXPECT_EQ(sent, std::vector<double>{42.0});

    t_setclock* broken = make(unique_name("sc"), "bogus");
    outlet_add(broken->outlet, receiver);
    setclock_bang(broken);  // mode 0: nothing
    EXPECT_EQ(sent.size(), 1u);
    // Both setclocks live on until TearDown, so the receiver is disconnected from their outlets
    // before it is freed. Otherwise they would keep a pointer to freed memory.
    outlet_rm(second->outlet, receiver);
    outlet_rm(broken->outlet, receiver);
    freeobject(receiver);
}

TEST_F(Setclock, PrintAndAssistTexts)
{
    LogCapture log;
    const std::string name = unique_name("sc");
    t_setclock* x = make(name, "pass");
    setclock_float(x, 15.0);
    // Due at 15 + 10 = 25, which the listing prints with four decimals.
    setclock_delay(x, client(1), 10);
    setclock_print(x);
    EXPECT_TRUE(log.contains("setclock " + name + " at 15.0000:"));
    EXPECT_TRUE(log.contains(" 0 time 25.0000 fun "));
    setclock_print(nullptr);
    EXPECT_TRUE(log.contains("system clock"));

    char text[512];
    // The third argument picks the side, 1 for inlets and 2 for outlets, and the fourth counts
    // from 0 within it.
    setclock_assist(x, nullptr, 1, 0, text);
    EXPECT_STREQ(text, " Time Values or Adjustments");
    setclock_assist(x, nullptr, 1, 1, text);
    EXPECT_STREQ(text, " Time Update Interval");
    setclock_assist(x, nullptr, 2, 0, text);
    EXPECT_STREQ(text, " Current Time of Clock (bang Message)");
}

TEST_F(Setclock, InterpResetSetsEveryTimeField)
{
    t_setclock* x = make(unique_name("sc"), "interp");
    EXPECT_EQ(x->mode, SETCLOCK_INTERP);
    // All four time fields take the same value, so no difference between them is left over from
    // before the reset.
    setclock_reset(x, 250.0);
    EXPECT_EQ(x->time, 250.0);
    EXPECT_EQ(x->base_time, 250.0);
    EXPECT_EQ(x->last_real, 250.0);
    EXPECT_EQ(x->accum, 250.0);
    t_setclock* y = make(unique_name("sc"), "add");
    setclock_reset(y, 9.0);  // other modes: nothing
    EXPECT_EQ(y->time, 0.0);
}

}  // namespace
