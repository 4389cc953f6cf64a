// Maps and patchers freed while an event goes through them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

class MapLifetime : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        if (!class_findbyname(sym("box"), sym("reactbox")))
            ubox_class("reactbox", &reactbox_setvalueof);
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

void send_cc1(int value)
{
    t_midi_eventnotification n{};
    n.type = 3;
    n.data1 = 1;
    n.data2 = static_cast<unsigned char>(value);
    parameter_map_global_midievent(&n);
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
    static std::vector<std::pair<double, bool>> sets;
    sets.clear();
    if (!class_findbyname(sym("box"), sym("threadbox")))
        ubox_class("threadbox", [](ubox* x, t_atom_long ac, atom* av) -> t_kiv_err {
            if (ac <= 0 || !av)
                return -1;
            x->value = atom_getfloat(av);
            sets.emplace_back(x->value, systhread_ismainthread() != 0);
            return 0;
        });
    ubox* b = new_ubox(p, "gain", 0, 127, "threadbox");
    ASSERT_NE(b, nullptr);
    map("midi", "1.ctrl.0.chan.midi", "gain", 0, 127);
    std::thread([] {
        for (int v : {5, 90, 40})
            send_cc1(v);
    }).join();
    EXPECT_TRUE(sets.empty()) << "nothing set on the MIDI thread";
    for (int i = 0; i < 100 && sets.size() < 3; ++i)
        sched_dequeue();
    EXPECT_EQ(sets, (std::vector<std::pair<double, bool>>{{5, true}, {90, true}, {40, true}}));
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

}  // namespace
}  // namespace kiv::test
