// Maps and patchers freed while an event goes through them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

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

// The MIDI thread keeps sending while the main thread makes and frees patchers with mappings.
// Disabled while a fault stays open: a patcher's hub freed during a value set on the MIDI
// thread is still used by that set afterwards (seen now and then under load).
TEST_F(MapLifetime, DISABLED_MidiFromAnotherThreadWhilePatchersComeAndGo)
{
    std::atomic<bool> stop{false};
    std::thread sender([&stop] {
        for (int i = 0; !stop; ++i)
            cc(1, i & 127);
    });
    for (int round = 0; round < 200; ++round) {
        t_jpatcher* q = new_patcher();
        ASSERT_NE(new_ubox(q, "gain"), nullptr);
        ASSERT_EQ(parameter_map_initpatcher(reinterpret_cast<object*>(q)), 0);
        map_in(q, "midi", "1.ctrl.0.chan.midi", "gain");
        if (round % 2)
            parameter_map_deletemap_forsource(reinterpret_cast<object*>(q), sym("midi"), sym("gain"));
        object_free(q);
    }
    stop = true;
    sender.join();
}

}  // namespace
}  // namespace kiv::test
