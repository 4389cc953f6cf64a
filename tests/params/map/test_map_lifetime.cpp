// Maps and patchers freed while an event goes through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kiv/systhread.h"

#include "map_fixture.h"

namespace kiv::test {
namespace {

std::function<void()>& on_set()
{
    static std::function<void()> fn;
    return fn;
}

t_kiv_err reactbox_setvalueof(ubox* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->value = atom_getfloat(av);
    if (std::function<void()> fn = std::exchange(on_set(), nullptr))
        fn();
    return 0;
}

void map_in(t_jpatcher* in, const char* type, const char* src, const char* dst)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, sym("srctype"), sym(type));
    dictionary_appendsym(d, sym("srcname"), sym(src));
    dictionary_appendsym(d, sym("dstname"), sym(dst));
    dictionary_appendfloat(d, sym("min"), 0);
    dictionary_appendfloat(d, sym("raz"), 10);
    EXPECT_EQ(parameter_map_docreate_direct(reinterpret_cast<object*>(in), d), 0);
    object_free(d);
}

void send_cc(int number, int value)
{
    t_midi_eventnotification n{};
    n.type = 3;
    n.data1 = static_cast<unsigned char>(number);
    n.data2 = static_cast<unsigned char>(value);
    parameter_map_global_midievent(&n);
}

void send_cc1(int value)
{
    send_cc(1, value);
}

// The values a "threadbox" was set to, and whether each came on the main thread.
std::vector<std::pair<double, bool>>& thread_sets()
{
    static std::vector<std::pair<double, bool>> sets;
    return sets;
}

// Applies the deferred values until the sets reach the count, or a limit of rounds.
void drain_until(size_t count)
{
    for (int i = 0; i < 1000 && thread_sets().size() < count; ++i)
        sched_dequeue();
}

size_t waiting_events(kiv::params::t_parameter_map* map)
{
    std::lock_guard<std::mutex> g(map->store->deferred_lock);
    return map->store->deferred.size();
}

class MapLifetime : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        if (!class_findbyname(sym("box"), sym("reactbox")))
            ubox_class("reactbox", &reactbox_setvalueof);
        if (!class_findbyname(sym("box"), sym("threadbox")))
            ubox_class("threadbox", [](ubox* x, t_atom_long ac, atom* av) -> t_kiv_err {
                if (ac <= 0 || !av)
                    return -1;
                x->value = atom_getfloat(av);
                thread_sets().emplace_back(x->value, systhread_ismainthread() != 0);
                return 0;
            });
        thread_sets().clear();
    }
    // Threadboxes "a", "b" and "c" over 0..127, mapped from controllers 1, 2 and 3.
    void map_three_controllers()
    {
        for (const char* name : {"a", "b", "c"})
            ASSERT_NE(new_ubox(p, name, 0, 127, "threadbox"), nullptr);
        map("midi", "1.ctrl.0.chan.midi", "a", 0, 127);
        map("midi", "2.ctrl.0.chan.midi", "b", 0, 127);
        map("midi", "3.ctrl.0.chan.midi", "c", 0, 127);
    }
};

TEST_F(MapLifetime, APatcherFreedByAMappedValueIsNotVisited)
{
    ASSERT_NE(new_ubox(p, "trigger", 0, 10, "reactbox"), nullptr);
    map("midi", "1.ctrl.0.chan.midi", "trigger", 0, 10);
    t_jpatcher* other = new_patcher();
    ubox* there = new_ubox(other, "gain");
    ASSERT_NE(there, nullptr);
    ASSERT_EQ(parameter_map_initpatcher(reinterpret_cast<object*>(other)), 0);
    map_in(other, "midi", "1.ctrl.0.chan.midi", "gain");
    on_set() = [&other] { object_free(std::exchange(other, nullptr)); };
    cc(1, 127);
    EXPECT_EQ(other, nullptr);
}

// Sends controller 1 from a thread of its own until stopped. A paced one sends only what the
// main thread grants it each round, as a device's pace would: unpaced, a sender outruns a main
// thread that applies each value, and the deferred values pile up faster than they drain.
class Sender {
public:
    explicit Sender(std::atomic<int>* grant = nullptr)
        : thread_([this, grant] {
              for (int i = 0; !stop_; ++i) {
                  if (grant && grant->fetch_sub(1) <= 0) {
                      grant->fetch_add(1);
                      std::this_thread::yield();
                      continue;
                  }
                  send_cc1(i & 127);
              }
          })
    {
    }
    ~Sender()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Values mapped from another thread are set on the main thread, in the order they came.
TEST_F(MapLifetime, ValuesFromAnotherThreadAreSetOnTheMainThreadInOrder)
{
    ASSERT_NO_FATAL_FAILURE(map_three_controllers());
    std::thread([] {
        send_cc(1, 5);
        send_cc(2, 90);
        send_cc(3, 40);
    }).join();
    EXPECT_TRUE(thread_sets().empty()) << "nothing set on the MIDI thread";
    drain_until(3);
    EXPECT_EQ(thread_sets(), (std::vector<std::pair<double, bool>>{{5, true}, {90, true}, {40, true}}));
}

// A controller flood from another thread while the main thread is busy: each source waits once
// with its latest position, the sources in the order their latest values came.
TEST_F(MapLifetime, AFloodOfPositionsWaitsOncePerSource)
{
    ASSERT_NO_FATAL_FAILURE(map_three_controllers());
    kiv::params::t_parameter_map* m = kiv::params::map_of(patcher(), false);
    ASSERT_NE(m, nullptr);
    size_t most = 0;
    std::thread([&] {
        for (int i = 0; i < 20000; ++i) {
            send_cc(1, i & 127);
            send_cc(3, (i * 3) & 127);
            send_cc(2, (i * 7) & 127);
            most = std::max(most, waiting_events(m));
        }
        send_cc(3, 50);
        send_cc(1, 33);
        send_cc(2, 77);
    }).join();
    EXPECT_LE(most, 3u);
    EXPECT_EQ(waiting_events(m), 3u);
    drain_until(3);
    EXPECT_EQ(thread_sets(), (std::vector<std::pair<double, bool>>{{50, true}, {33, true}, {77, true}}));
    EXPECT_EQ(waiting_events(m), 0u);
}

// Events that count each wait each: a switch's presses under Toggle, a relative encoder's steps.
TEST_F(MapLifetime, CountingEventsFromAnotherThreadAreAllApplied)
{
    struct Case {
        const char* name;
        const char* src;
        int32_t relative;
        std::function<void()> send;
        double after;
    } cases[] = {
        {"three presses toggle", "60.note.0.chan.midi", 0,
         [] {
             for (int i = 0; i < 3; ++i) {
                 MapTest::midi(1, 60, 100);
                 MapTest::midi(1, 60, 0);
             }
         },
         10},
        {"three relative steps", "16.ctrl.0.chan.midi", 1,
         [] {
             for (int i = 0; i < 3; ++i)
                 send_cc(16, 1);
         },
         0.3},
    };
    ubox* b = new_ubox(p, "c", 0, 10, "threadbox");
    ASSERT_NE(b, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map("midi", c.src, "c", 0, 10, [&c](t_dictionary* d) {
            if (c.relative) {
                dictionary_appendlong(d, sym("relative"), c.relative);
                dictionary_appendlong(d, sym("flags"), 2);
            }
        });
        b->value = 0;
        thread_sets().clear();
        std::thread(c.send).join();
        drain_until(3);
        EXPECT_EQ(thread_sets().size(), 3u);
        EXPECT_NEAR(b->value, c.after, 1e-9);
    }
}

// Presses from another thread faster than the main thread applies them wait up to a bound: the
// excess is dropped, and what waited is applied.
TEST_F(MapLifetime, AFloodOfPressesWaitsUpToABound)
{
    ubox* b = new_ubox(p, "c", 0, 10, "threadbox");
    ASSERT_NE(b, nullptr);
    map("midi", "60.note.0.chan.midi", "c", 0, 10);
    kiv::params::t_parameter_map* m = kiv::params::map_of(patcher(), false);
    ASSERT_NE(m, nullptr);
    std::thread([] {
        for (int i = 0; i < 10000; ++i)
            MapTest::midi(1, 60, 100);
    }).join();
    const size_t waited = waiting_events(m);
    EXPECT_GT(waited, 1000u) << "presses wait each";
    EXPECT_LT(waited, 10000u) << "up to a bound";
    drain_until(waited);
    EXPECT_EQ(thread_sets().size(), waited);
    EXPECT_EQ(waiting_events(m), 0u);
    thread_sets().clear();
    std::thread([] { MapTest::midi(1, 60, 100); }).join();
    drain_until(1);
    EXPECT_EQ(thread_sets().size(), 1u) << "the next press after the drain is taken";
}

// The MIDI thread keeps sending while the main thread makes and frees patchers with mappings,
// or deletes a mapped box, applying what arrived in between.
TEST_F(MapLifetime, MidiFromAnotherThreadWhilePatchersComeAndGo)
{
    Sender sender;
    for (int round = 0; round < 200; ++round) {
        t_jpatcher* q = new_patcher();
        ASSERT_NE(new_ubox(q, "gain"), nullptr);
        ASSERT_EQ(parameter_map_initpatcher(reinterpret_cast<object*>(q)), 0);
        map_in(q, "midi", "1.ctrl.0.chan.midi", "gain");
        sched_dequeue();
        if (round % 2)
            parameter_map_deletemap_forsource(reinterpret_cast<object*>(q), sym("midi"), sym("gain"));
        object_free(q);
        sched_dequeue();
    }
}

TEST_F(MapLifetime, MidiFromAnotherThreadWhileAMappedBoxIsDeleted)
{
    Sender sender;
    for (int round = 0; round < 200; ++round) {
        ubox* b = new_ubox(p, "gain");
        ASSERT_NE(b, nullptr);
        map("midi", "1.ctrl.0.chan.midi", "gain", 0, 10);
        sched_dequeue();
        object_free(b);
        sched_dequeue();
    }
}

// Learning from the MIDI thread while the main thread makes the focus box, focuses it and
// deletes it: the MIDI thread never reads the box, and no mapping outlives its parameter.
TEST_F(MapLifetime, LearningFromAnotherThreadWhileTheFocusBoxIsDeleted)
{
    focus_on(nullptr);
    ASSERT_EQ(parameter_map_mappingenabled(patcher(), sym("midi"), 1), 0);
    {
        std::atomic<int> grant{0};
        Sender sender(&grant);
        for (int round = 0; round < 200; ++round) {
            grant = 20;
            ubox* b = new_ubox(p, "gain");
            ASSERT_NE(b, nullptr);
            parameter_map_setlearning_forparameter(patcher(), sym("gain"));
            sched_dequeue();
            view->focus = nullptr;  // as a view's focus goes with the box's view
            object_free(b);
            sched_dequeue();
        }
    }
    kiv::params::MapRecord r;
    const auto left = [&] {
        return kiv::params::copy_record(kiv::params::map_of(patcher(), false), sym("midi"), sym("gain"), &r);
    };
    for (int i = 0; i < 100 && left(); ++i)
        sched_dequeue();
    EXPECT_FALSE(left()) << "a mapping of the deleted parameter is left";
}

// A deferred value whose first mapping frees the map's own patcher: the free waits until the
// drain returns, so the source's next mapping still meets a live map and box.
TEST_F(MapLifetime, ADeferredValueFreeingItsOwnPatcherStillDrivesTheNextMapping)
{
    t_jpatcher* other = new_patcher();
    ASSERT_NE(new_ubox(other, "first", 0, 10, "reactbox"), nullptr);
    ASSERT_NE(new_ubox(other, "second", 0, 10, "threadbox"), nullptr);
    ASSERT_EQ(parameter_map_initpatcher(reinterpret_cast<object*>(other)), 0);
    map_in(other, "midi", "1.ctrl.0.chan.midi", "first");
    map_in(other, "midi", "1.ctrl.0.chan.midi", "second");
    on_set() = [&other] { object_free(std::exchange(other, nullptr)); };
    std::thread([] { send_cc1(127); }).join();
    drain_until(1);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(thread_sets(), (std::vector<std::pair<double, bool>>{{10, true}}));
}

}  // namespace
}  // namespace kiv::test
