// Maps and patchers freed while an event goes through them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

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

void reactbox_class()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("reactbox")))
        return;
    kivclass* c = class_new("reactbox", as_method(&ubox_new), as_method(&ubox_free), sizeof(ubox), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(&ubox_getvalueof), "getvalueof", atomtype_cant, 0);
    class_addmethod(c, as_method(&reactbox_setvalueof), "setvalueof", atomtype_cant, 0);
    class_register(sym("box"), c);
    t_param_mappable_info info{};
    info.flags = PARAM_MAPPABLE_RANGE;
    info.source = 3;
    info.first = reinterpret_cast<void*>(&ubox_range_get);
    info.second = reinterpret_cast<void*>(&ubox_range_set);
    class_parameter_mappable(c, &info);
}

ubox* new_reactbox(t_jpatcher* p, const char* name)
{
    t_dictionary* d = dictionary_new();
    atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setlong(rect + i, 10 + i);
    dictionary_appendatoms(d, sym("patching_rect"), 4, rect);
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    auto b = static_cast<ubox*>(object_new_typed(sym("box"), sym("reactbox"), 2, av));
    object_free(d);
    if (!b)
        return nullptr;
    b->low = 0;
    b->high = 10;
    object_attr_setlong(b, sym("parameter_enable"), 1);
    object_attr_setsym(b, sym("parameter_longname"), sym(name));
    return b;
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
        reactbox_class();
    }
};

TEST_F(MapLifetime, APatcherFreedByAMappedValueIsNotVisited)
{
    ASSERT_NE(new_reactbox(p, "trigger"), nullptr);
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
TEST_F(MapLifetime, MidiFromAnotherThreadWhilePatchersComeAndGo)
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
