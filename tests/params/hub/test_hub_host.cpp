// The host's side of a hub, with a fake plug interface whose automation output keeps the
// records in a bounded buffer: per-index queries, automation values through restores and ticks,
// and the 40-byte records of applied values and gestures.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <thread>

#include "hub/hub_host.h"
#include "hub/hub_restore.h"
#include "hub_fixture.h"
#include "kiv/jaccess.h"
#include "kiv/param_owner.h"
#include "kiv/sched.h"
#include "kiv/systhread.h"
#include "support/log_capture.h"
#include "tick/param_tick.h"
#include "values/param_values.h"

namespace kiv::test {
namespace {

using namespace kiv::params;
using kiv::objects::as_method;
using Bytes = std::array<unsigned char, sizeof(AutomationRecord)>;

// The host's automation output: keeps at most `capacity` records and answers 0 when full.
struct fake_output {
    object ob;
    // The vector belongs to the fixture. It is held by pointer because object_alloc makes the
    // struct from a class size and runs no C++ constructor for its members.
    std::vector<Bytes>* records;
    size_t capacity;
};
struct fake_buffer {
    object ob;
    double time;
};
// The path from the hub to the fakes: the hub holds this object in plug_interface, asks it for
// "automationoutput" and "audiobuffer", then writes records to the one and reads the time from the
// other. The pointers are borrowed from the fixture.
struct fake_plug {
    object ob;
    fake_output* output;
    fake_buffer* buffer;
};

void* output_write(fake_output* x, void*, void*, const AutomationRecord* record)
{
    // The size is checked before the record is stored, so a capacity of 16 takes 16 records and
    // the 17th gets null. A non-null answer counts as success.
    if (x->records->size() >= x->capacity)
        return nullptr;
    Bytes b;
    // The bytes are copied out, as the record belongs to the caller and may not outlast the call.
    // Keeping raw bytes also preserves the padding that decode() checks.
    std::memcpy(b.data(), record, b.size());
    x->records->push_back(b);
    return x;
}
void buffer_schedtime(fake_buffer* x, double* out)
{
    *out = x->time;
}
void* plug_output(fake_plug* x)
{
    return x->output;
}
void* plug_buffer(fake_plug* x)
{
    return x->buffer;
}

// Registers a fake class under "nobox" once per process, or returns the one already there, in
// which case size and methods are not looked at. The methods are typed cant because they take raw
// C pointers, not atoms.
kivclass* fake_class(const char* name, size_t size, std::initializer_list<std::pair<method, const char*>> methods)
{
    if (kivclass* c = class_findbyname(sym("nobox"), sym(name)))
        return c;
    kivclass* c = class_new(name, nullptr, nullptr, static_cast<long>(size), nullptr, 0);
    for (const auto& [m, n] : methods)
        class_addmethod(c, m, n, atomtype_cant, 0);
    class_register(sym("nobox"), c);
    return c;
}

struct Decoded {
    double time;
    int64_t index;
    float value;
    bool tail_zero;
};

// Reads a record at fixed offsets, so a change in the record's layout shows up here: time in bytes
// 0 to 7, index in 8 to 15, value in 16 to 19. Bytes 20 to 39 must be zero for tail_zero. memcpy
// is used since a byte array promises no alignment for a double.
Decoded decode(const Bytes& b)
{
    Decoded d{};
    std::memcpy(&d.time, b.data(), 8);
    std::memcpy(&d.index, b.data() + 8, 8);
    std::memcpy(&d.value, b.data() + 16, 4);
    d.tail_zero = std::all_of(b.begin() + 20, b.end(), [](unsigned char c) { return c == 0; });
    return d;
}

class HubHost : public HubTest {
protected:
    // Builds the fakes and wires them to one another but not to the hub; a test that wants records
    // calls connect() itself. The time 12.5 is exact in binary, so the tests can compare it for
    // equality.
    void SetUp() override
    {
        HubTest::SetUp();
        auto* out_class = fake_class("fake_automationoutput", sizeof(fake_output), {{as_method(&output_write), "write"}});
        auto* buf_class = fake_class("fake_audiobuffer", sizeof(fake_buffer), {{as_method(&buffer_schedtime), "server_getschedtime"}});
        auto* plug_class = fake_class("fake_pluginterface", sizeof(fake_plug),
                                      {{as_method(&plug_output), "automationoutput"}, {as_method(&plug_buffer), "audiobuffer"}});
        output = static_cast<fake_output*>(object_alloc(out_class));
        output->records = &records;
        output->capacity = 16;
        buffer = static_cast<fake_buffer*>(object_alloc(buf_class));
        buffer->time = 12.5;
        plug = static_cast<fake_plug*>(object_alloc(plug_class));
        plug->output = output;
        plug->buffer = buffer;
    }
    // The hub drops its pointer to the plug before the base teardown, and the plug goes before the
    // output and buffer it points to.
    void TearDown() override
    {
        if (hub())
            hub()->plug_interface = nullptr;
        HubTest::TearDown();
        object_free(plug);
        object_free(buffer);
        object_free(output);
    }
    void connect() { hub()->plug_interface = reinterpret_cast<object*>(plug); }

    std::vector<Bytes> records;
    fake_output* output = nullptr;
    fake_buffer* buffer = nullptr;
    fake_plug* plug = nullptr;
};

// The stored-only parameter gets index -1 and is left out, so two parameters count as one. Asking
// for the count is what gathers here, which param_hub_has_gathered shows by going from 0 to 1; a
// null output is accepted and gives 0.
TEST_F(HubHost, CountGathersOnceAndLeavesOutStoredOnlyParameters)
{
    named("A");
    t_param_object* stored = named("S", nullptr, kParamInt);
    object_attr_setlong(stored, sym("parameter_invisible"), kStoredOnly);
    EXPECT_EQ(param_hub_has_gathered(hub()), 0);
    t_atom_long count = -1;
    EXPECT_EQ(param_hub_getparamcount(hub(), &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(param_hub_has_gathered(hub()), 1);
    EXPECT_EQ(stored->parameter_index, -1);
    EXPECT_EQ(param_hub_getparamcount(hub(), nullptr), 0);
}

TEST_F(HubHost, PerIndexQueriesAnswerByType)
{
    t_param_object* f = named("F");
    t_param_object* i = named("I", nullptr, kParamInt);
    t_param_object* e = named("E", nullptr, kParamEnum);
    ASSERT_EQ(set_text(e, "parameter_enum", "a b c"), 0);
    gather();
    struct Case {
        t_param_object* x;
        int32_t mode;
        int32_t answer;
    };
    // The answer depends on the type: an Int passes absolute but not bipolar, a Float passes
    // bipolar, and an Enum answers 0 for absolute. The mode is written to the field directly, so
    // the narrowing is done by the query.
    for (const Case& c : {Case{i, kModBipolar, 0}, Case{i, kModAbsolute, kModAbsolute}, Case{f, kModBipolar, kModBipolar},
                          Case{e, kModAbsolute, 0}}) {
        c.x->parameter_modmode = c.mode;
        int32_t got = -7;
        EXPECT_EQ(param_hub_getparammodmode(hub(), c.x->parameter_index, &got), 0);
        EXPECT_EQ(got, c.answer) << c.x->parameter_longname->name << " mode " << c.mode;
    }
    // The -7 shows that the output is written even on failure: an unknown index returns -1 and
    // sets 0. The failing queries below likewise reset theirs, with null and 0 for the names and
    // -1 for the type.
    int32_t got = -7;
    EXPECT_EQ(param_hub_getparammodmode(hub(), 9, &got), -1);
    EXPECT_EQ(got, 0);

    const char* const* names = nullptr;
    int32_t count = -1;
    EXPECT_EQ(param_hub_getparamenumnames(hub(), e->parameter_index, &names, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(names[0]) + names[1] + names[2], "abc");
    EXPECT_EQ(param_hub_getparamenumnames(hub(), f->parameter_index, &names, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);

    int32_t type = 0;
    EXPECT_EQ(param_hub_getparamtype(hub(), -1, &type), -1);
    EXPECT_EQ(type, -1);
    const char* name = nullptr;
    EXPECT_EQ(param_hub_getparamname(hub(), i->parameter_index, &name), 0);
    EXPECT_STREQ(name, "I");
}

// The "offset" of a box that shows its subpatcher scrolled, kept per box.
std::map<void*, std::pair<double, double>>& box_offsets()
{
    static std::map<void*, std::pair<double, double>> offsets;
    return offsets;
}

t_kiv_err box_offset_get(object* x, void*, t_atom_long* ac, atom** av)
{
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc_array(2, &n, av, &allocated) != 0 || n < 2)
        return -4;
    *ac = 2;
    atom_setfloat(*av, box_offsets()[x].first);
    atom_setfloat(*av + 1, box_offsets()[x].second);
    return 0;
}

// A box two subpatchers deep: both enclosing boxes' presentation origins and offsets move its
// rectangle.
TEST_F(HubHost, RectAddsTheOriginsAndOffsetsOfTheEnclosingBoxes)
{
    vbox* c = box("C");
    t_jpatcher* outer = new_patcher_in(p);
    // Setting `box` is what makes c the enclosing box of `outer`; the next level does the same
    // with a. The chain b, inner, a, outer, c is the one the rectangle query climbs.
    outer->box = reinterpret_cast<object*>(c);
    vbox* a = box("A", outer);
    t_jpatcher* inner = new_patcher_in(outer);
    inner->box = reinterpret_cast<object*>(a);
    vbox* b = box("B", inner);
    ASSERT_TRUE(c && a && b);
    t_param_object* x = param(b);
    object_attr_setlong(x, sym("parameter_type"), kParamFloat);
    object_attr_setlong(x, sym("parameter_invisible"), kAutomatedAndStored);
    object_attr_setsym(x, sym("parameter_longname"), sym("Deep"));
    for (auto [owner, r] : {std::pair{c, t_rect{100, 200, 50, 50}}, std::pair{a, t_rect{10, 20, 50, 50}},
                            std::pair{b, t_rect{1, 2, 30, 40}}}) {
        object_attr_setlong(owner, sym("presentation"), 1);
        ASSERT_EQ(jbox_set_presentation_rect(reinterpret_cast<object*>(owner), &r), 0);
    }
    box_offsets() = {{c, {30, 40}}, {a, {3, 4}}};
    // The attribute is added to these two instances, not to their class; the getter finds its
    // numbers by the box's address, and no setter is given.
    for (vbox* framing : {c, a})
        object_addattr(framing, attribute_new("offset", sym("float64"), 0, as_method(&box_offset_get), nullptr));
    gather();
    ASSERT_GE(x->parameter_index, 0);
    t_rect got{};
    EXPECT_EQ(param_hub_getparamrect(hub(), x->parameter_index, &got), 0);
    // Across: 1 + 10 + 3 + 100 + 30 = 144. Down: 2 + 20 + 4 + 200 + 40 = 266. Width and height are
    // b's own, 30 and 40; the enclosing boxes do not change them.
    EXPECT_EQ((std::vector<double>{got.x, got.y, got.width, got.height}), (std::vector<double>{144, 266, 30, 40}));
    EXPECT_EQ(param_hub_getparamrect(hub(), 99, &got), 0) << "no such parameter: rectangle untouched";
    // The subpatchers are freed by hand, the inner one first because its enclosing box lives in
    // the outer one. The links to the boxes are cut beforehand so that neither still refers to a
    // box while it goes.
    inner->box = nullptr;
    outer->box = nullptr;
    object_free(inner);
    object_free(outer);
}

TEST_F(HubHost, RangesTextsStatesAndValuesByName)
{
    t_param_object* x = named("Cut", "obj-7");
    ASSERT_EQ(set_text(x, "parameter_range", "20 200"), 0);
    object_attr_setsym(x, sym("parameter_shortname"), sym("C"));
    gather();
    const t_atom_long i = x->parameter_index;
    const char* text = nullptr;
    EXPECT_EQ(param_hub_getparamshortname(hub(), i, &text), 0);
    EXPECT_STREQ(text, "C");
    symbol* cls = nullptr;
    EXPECT_EQ(param_hub_getparamboxclass(hub(), i, &cls), 0);
    EXPECT_EQ(cls, sym("vbox"));
    float low = -1;
    float high = -1;
    EXPECT_EQ(param_hub_getparamvaluerange(hub(), i, &low, &high), 0);
    EXPECT_EQ(std::vector<float>({low, high}), std::vector<float>({20, 200}));
    EXPECT_EQ(param_hub_getparamvaluerange(hub(), 5, &low, &high), -1);
    EXPECT_EQ(std::vector<float>({low, high}), std::vector<float>({0, 0}));

    // By name the value is in the parameter's own units: 110 lies inside 20 to 200 and reaches the
    // box unchanged. An unknown name is -1 for setting and for getting.
    EXPECT_EQ(param_hub_setparamvaluebyname(hub(), sym("Cut"), 110), 0);
    EXPECT_EQ(reinterpret_cast<vbox*>(x->owner)->value, 110);
    EXPECT_EQ(param_hub_setparamvaluebyname(hub(), sym("None"), 1), -1);
    double v = 0;
    EXPECT_EQ(param_hub_getparamvaluebyname(hub(), sym("None"), &v), -1);
    double current = 0;
    EXPECT_EQ(param_hub_getparamcurrentvalue(hub(), i, &current), 0);
    float initial = -1;
    int32_t enabled = -1;
    EXPECT_EQ(param_hub_getparamdefault(hub(), i, &initial, &enabled), 0);
    EXPECT_EQ(enabled, 1);
    EXPECT_FLOAT_EQ(initial, static_cast<float>(current)) << "outside the plug-in edition: the current value";
    char shown[kHostTextSize];
    EXPECT_EQ(param_hub_getparamvaluestring(hub(), i, shown, current), 0);
    EXPECT_EQ(std::string(shown), param_object_parameter_string(x, current));
    EXPECT_EQ(param_hub_getparamvaluestring(hub(), 9, shown, current), -1);
    EXPECT_STREQ(shown, "");

    // The first call sets the bits 6, the second takes away the bit 2, which leaves 4.
    EXPECT_EQ(param_hub_paramautomationstate(hub(), i, 6, 1), 0);
    EXPECT_EQ(param_hub_paramautomationstate(hub(), i, 2, 0), 0);
    EXPECT_EQ(x->parameter_automation_state, 4);
    // Pairs the kind number with the field it should write, as pointers to members, so one loop
    // body covers the three texts. A null text stores the empty symbol, not a null pointer.
    for (auto [kind, field] : {std::pair{1, &t_param_object::parameter_assignment_text_midi},
                               std::pair{2, &t_param_object::parameter_assignment_text_key},
                               std::pair{3, &t_param_object::parameter_assignment_text_macro}}) {
        EXPECT_EQ(param_hub_assignment_changed(hub(), i, kind, "CC 7"), 0);
        EXPECT_EQ(x->*field, sym("CC 7")) << kind;
        EXPECT_EQ(param_hub_assignment_changed(hub(), i, kind, nullptr), 0);
        EXPECT_EQ(x->*field, sym("")) << kind;
    }
}

// The answer is a flat list of key and value pairs, "min", "raz" and "units", in an array the
// caller frees with sysmem_freeptr. Starting from 0 and null leaves the allocation to the call. An
// unknown name is no error: it returns 0 with a count of 0.
TEST_F(HubHost, InfoByNameGivesRangeAndUnits)
{
    t_param_object* x = named("Cut");
    ASSERT_EQ(set_text(x, "parameter_range", "20 200"), 0);
    object_attr_setsym(x, sym("parameter_units"), sym("Hz"));
    t_atom_long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(param_hub_getparaminfobyname(hub(), sym("Cut"), &ac, &av), 0);
    ASSERT_EQ(ac, 6);
    EXPECT_EQ(atom_getsym(av), sym("min"));
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 1), 20);
    EXPECT_EQ(atom_getsym(av + 2), sym("raz"));
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 3), 200);
    EXPECT_EQ(atom_getsym(av + 4), sym("units"));
    EXPECT_EQ(atom_getsym(av + 5), sym("Hz"));
    sysmem_freeptr(av);
    ac = 0;
    av = nullptr;
    EXPECT_EQ(param_hub_getparaminfobyname(hub(), sym("None"), &ac, &av), 0);
    EXPECT_EQ(ac, 0);
}

TEST_F(HubHost, ValuesDuringARestoreAreOnlyRecordedClippedUntilTheEnd)
{
    t_param_object* x = named("Gain", nullptr, kParamInt);
    ASSERT_EQ(set_text(x, "parameter_range", "0 10"), 0);
    gather();
    const double before = x->parameter_automation_value;
    param_hub_beginrestore(hub());
    // 50 is outside the range of 0 to 10. During the restore neither the field nor the pending
    // count moves; at the end the field holds what param_object_clip_and_step makes of 50.
    EXPECT_EQ(param_hub_setautomationvalue(hub(), x->parameter_index, 50, 0, 0, 0), 0);
    EXPECT_EQ(x->parameter_automation_value, before);
    EXPECT_EQ(param_hub_pending_count(hub()), 0u);
    param_hub_endrestore(hub());
    EXPECT_DOUBLE_EQ(x->parameter_automation_value, param_object_clip_and_step(x, 50));
}

// A parameter on a scheduler the test runs.
class HubHostTimed : public HubHost {
protected:
    // The clock is marked as run by the plug interface and moves when scheduler_run is called, so
    // the tests pick the times at which ramps advance. Storing it in the parameter under "#S" is
    // what ties the parameter's ramps to it.
    void SetUp() override
    {
        HubHost::SetUp();
        clock = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(clock);
        scheduler_run(clock, 0);
        x = named("Gain", nullptr, kParamInt);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(set_text(x, "parameter_range", "0 100"), 0);
        object_obex_storeflags(x, sym("#S"), clock, 2);
        gather();
    }
    // The parameter refers to the clock, so the base teardown goes first and the clock is freed
    // after it.
    void TearDown() override
    {
        HubHost::TearDown();
        object_free(clock);
    }
    // Forty more parameters; a host thread calls `host` with indexes 0..40 over and over
    // while the main thread deletes their boxes, gathering after each.
    void race_with_deletions(void (*host)(t_param_hub*, t_atom_long))
    {
        std::vector<t_param_object*> more;
        for (int i = 0; i < 40; ++i)
            more.push_back(named(("P" + std::to_string(i)).c_str()));
        gather();
        t_param_hub* h = hub();
        std::atomic<bool> stop{false};
        std::thread thread([h, host, &stop] {
            // n % 41 covers the forty new parameters and the first one. As boxes go, the higher
            // indexes stop having a parameter, and `host` must cope with that too.
            for (t_atom_long n = 0; !stop.load(); ++n)
                host(h, n % 41);
        });
        // Each round frees one box and gathers at once, so the parameter list shrinks while the
        // other thread is using it. The thread is stopped and joined before the function returns,
        // since it holds `stop` by reference.
        for (t_param_object* q : more) {
            object_free(q->owner);
            gather();
        }
        stop = true;
        thread.join();
    }

    t_scheduler* clock = nullptr;
    t_param_object* x = nullptr;
};

TEST_F(HubHostTimed, ARampStaysPendingUntilItsIncrementEnds)
{
    EXPECT_EQ(param_hub_setautomationvalue(hub(), x->parameter_index, 0.5, 0, 100, 0), 0);
    EXPECT_EQ(param_hub_pending_count(hub()), 1u);
    int ticks = 0;
    // Ticks fall at 25, 50, 75 and 100, and the fourth ends the ramp of 100. The limit of 150
    // leaves two spare rounds, so a ramp that runs too long fails on the count instead of looping
    // on.
    for (double t = 25; t <= 150 && x->automation_ramp.increment != 0; t += 25) {
        scheduler_run(clock, t);
        EXPECT_EQ(param_hub_tick(hub()), 0);
        ++ticks;
        EXPECT_EQ(param_hub_pending_count(hub()), x->automation_ramp.increment != 0 ? 1u : 0u) << "t " << t;
    }
    EXPECT_EQ(x->automation_ramp.increment, 0);
    EXPECT_EQ(ticks, 4);
    EXPECT_NEAR(x->parameter_automation_value, 0.5, 1e-9);
    EXPECT_EQ(param_hub_tick(hub()), 0);
    EXPECT_EQ(param_hub_pending_count(hub()), 0u);
}

// A parameter waiting for the tick whose box is deleted and pruned is no longer ticked.
TEST_F(HubHostTimed, APrunedParameterLeavesThePendingBuffer)
{
    EXPECT_EQ(param_hub_setautomationvalue(hub(), x->parameter_index, 0.5, 0, 100, 0), 0);
    ASSERT_EQ(param_hub_pending_count(hub()), 1u);
    object_free(x->owner);
    x = nullptr;
    gather();
    EXPECT_EQ(param_hub_pending_count(hub()), 0u);
    scheduler_run(clock, 50);
    EXPECT_EQ(param_hub_tick(hub()), 0);
}

// A host thread starting ramps while the main thread deletes boxes and the gather frees their
// parameters: each parameter leaves the hub's lists before it is freed, never while in use.
TEST_F(HubHostTimed, AHostThreadSettingValuesNeverMeetsAFreedParameter)
{
    race_with_deletions([](t_param_hub* h, t_atom_long i) { param_hub_setautomationvalue(h, i, 0.5, 0, 100, 0); });
    EXPECT_LE(param_hub_pending_count(hub()), 1u) << "only the remaining parameter may wait";
}

// A host thread's values and ticks wait for the main thread; a later value for the same
// parameter replaces one not yet applied, and a value for no parameter is not kept.
TEST_F(HubHostTimed, ValuesAndTicksFromAHostThreadAreAppliedOnTheMainThread)
{
    t_param_hub* h = hub();
    const t_atom_long index = x->parameter_index;
    const double before = x->parameter_automation_value;
    // Three calls leave one entry: 0.5 takes the place of 0.3 for the same index, and 99 has no
    // parameter. join() makes sure the calls are over before the main thread looks, so the old
    // value proves they were queued.
    std::thread([h, index] {
        param_hub_setautomationvalue(h, index, 0.3, 0, 0, 0);
        param_hub_setautomationvalue(h, 99, 0.7, 0, 0, 0);
        param_hub_setautomationvalue(h, index, 0.5, 0, 0, 0);
    }).join();
    EXPECT_EQ(x->parameter_automation_value, before) << "nothing applied on the host's thread";
    EXPECT_EQ(h->state->host_values.size(), 1u);
    for (int i = 0; i < 100 && x->parameter_automation_value == before; ++i)
        sched_dequeue();
    EXPECT_NEAR(x->parameter_automation_value, 0.5, 1e-9);
    EXPECT_TRUE(h->state->host_values.empty());

    // A ramp started and ticked from the host's thread advances on the main thread.
    std::thread([h, index] { param_hub_setautomationvalue(h, index, 1.0, 0, 100, 0); }).join();
    for (int i = 0; i < 100 && param_hub_pending_count(h) == 0; ++i)
        sched_dequeue();
    ASSERT_EQ(param_hub_pending_count(h), 1u);
    // At 50 of 100 the ramp from 0.5 to 1.0 stands at 0.75. The clock moves first, then the tick
    // is asked for, and the value stays at 0.5 until the main thread runs it.
    scheduler_run(clock, 50);
    std::thread([h] { param_hub_tick(h); }).join();
    EXPECT_NEAR(x->parameter_automation_value, 0.5, 1e-9) << "the tick waits for the main thread";
    for (int i = 0; i < 100 && x->parameter_automation_value < 0.7; ++i)
        sched_dequeue();
    EXPECT_NEAR(x->parameter_automation_value, 0.75, 1e-9);
    EXPECT_EQ(param_hub_pending_count(h), 1u) << "still ramping";

    // By name: an unknown name is refused at once.
    std::thread([h] {
        // The name is checked during the call, which is why the wrong one can be answered -1 at
        // once, while the value 20 for the right one still waits for the main thread.
        EXPECT_EQ(param_hub_setparamvaluebyname(h, sym("NoSuchName"), 1), -1);
        EXPECT_EQ(param_hub_setparamvaluebyname(h, sym("Gain"), 20), 0);
    }).join();
    for (int i = 0; i < 100 && x->parameter_arvoval != 20; ++i)
        sched_dequeue();
    EXPECT_EQ(x->parameter_arvoval, 20);
}

// Values a host thread sends for one parameter by index and by name leave it where the same
// calls made on the main thread leave it: the last value sent wins, whatever its form.
TEST_F(HubHostTimed, AHostThreadsLastValueWinsByIndexOrByName)
{
    struct Call {
        const char* by;  // "index" or "name"
        double value;
    };
    const std::vector<std::vector<Call>> cases = {
        {{"name", 20}, {"index", 50}, {"name", 80}},
        {{"index", 30}, {"name", 80}, {"index", 60}},
        {{"name", 20}, {"name", 70}},
        {{"index", 90}, {"index", 40}},
    };
    t_param_hub* h = hub();
    const t_atom_long index = x->parameter_index;
    auto send = [h, index](const std::vector<Call>& calls) {
        for (const Call& c : calls) {
            if (std::string(c.by) == "name")
                param_hub_setparamvaluebyname(h, sym("Gain"), c.value);
            else
                param_hub_setautomationvalue(h, index, c.value, 0, 0, 0);
        }
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        double zero = 0;
        // Both runs start from 0. The first, on the main thread, gives the expected value, so the
        // test compares the two routes and holds no rule of its own about scaling.
        object_parameter_value_set(x->owner, 1, nullptr, &zero, 1);
        send(cases[n]);
        const double expected = x->parameter_arvoval;
        object_parameter_value_set(x->owner, 1, nullptr, &zero, 1);
        std::thread(send, cases[n]).join();
        for (int i = 0; i < 100 && !h->state->host_values.empty(); ++i)
            sched_dequeue();
        EXPECT_EQ(x->parameter_arvoval, expected) << "case " << n;
    }
}

// A parameter's automation listener: the messages and records a host's values give it.
struct automation_listener {
    object ob;
    std::vector<std::pair<std::string, HostValueRecord>>* heard;
};
void automation_listener_notify(automation_listener* x, symbol*, symbol* msg, void*, void* data)
{
    // Keeps messages that start with "param_" except "param_modify". The filter has to come before
    // the cast, because the data is read as a HostValueRecord and other notifications may carry
    // something else.
    if (std::string(msg->name).rfind("param_", 0) == 0 && msg != sym("param_modify"))
        x->heard->emplace_back(msg->name, *static_cast<const HostValueRecord*>(data));
}

// Each of the three host values ramps its own field, ticks at once when due now, tells the
// parameter's automation listeners and waits for the next tick while ramping. During a restore
// an automation value is only recorded and a modulation value is dropped.
TEST_F(HubHostTimed, AutomationAndModulationValuesRampTheirFieldAndTellTheListeners)
{
    using Setter = t_kiv_err (*)(t_param_hub*, t_atom_long, double, double, double, t_atom_long);
    struct Case {
        const char* heard;
        Setter set;
        double t_param_object::*field;
        double sent;
        double applied;  // an automation value is clipped and stepped (Int 0..100)
    };
    // 150.4 lies above the range and is applied as 100. The modulation values 1.7 and -0.4 pass as
    // sent, without clipping.
    const Case cases[] = {
        {"param_automate", &param_hub_setautomationvalue, &t_param_object::parameter_automation_value, 150.4, 100},
        {"param_clipmodulate", &param_hub_setclipmodulationvalue, &t_param_object::parameter_clipmodulation_value, 1.7, 1.7},
        {"param_parammodulate", &param_hub_setparammodulationvalue, &t_param_object::parameter_parammodulation_value, -0.4, -0.4},
    };
    std::vector<std::pair<std::string, HostValueRecord>> heard;
    kivclass* lc = fake_class("fake_automationlistener", sizeof(automation_listener), {{as_method(&automation_listener_notify), "notify"}});
    auto* listener = static_cast<automation_listener*>(object_alloc(lc));
    listener->heard = &heard;
    // Two steps pair up with the two at the end: the listener is attached to the parameter, and
    // the parameter is told it has an automation client. Both are undone before the listener is
    // freed.
    object_attach_byptr(listener, x);
    object_method(x, sym("parameter_autoclient_add"));
    const t_atom_long index = x->parameter_index;
    double t = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        heard.clear();
        const double before = x->*c.field;
        param_hub_beginrestore(hub());
        EXPECT_EQ(c.set(hub(), index, c.sent, t, 0, 7), 0);
        EXPECT_EQ(x->*c.field, before);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(param_hub_pending_count(hub()), 0u);
        const bool automation = c.field == &t_param_object::parameter_automation_value;
        param_hub_endrestore(hub());
        EXPECT_DOUBLE_EQ(x->*c.field, automation ? c.applied : before) << "recorded, then applied at the end";

        // Due now: applied at once.
        EXPECT_EQ(c.set(hub(), index, 25, t, 0, 7), 0);
        EXPECT_DOUBLE_EQ(x->*c.field, 25);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, c.heard);
        EXPECT_EQ(heard[0].second.index, index);
        EXPECT_EQ(heard[0].second.value, 25);
        EXPECT_EQ(heard[0].second.extra, 7);

        // Ramped over 100 ms from 25: a tick each 50 ms, pending until it ends.
        EXPECT_EQ(c.set(hub(), index, c.sent, t, 100, 3), 0);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_DOUBLE_EQ(heard[1].second.value, c.applied) << "listeners hear the value as applied";
        EXPECT_EQ(heard[1].second.duration, 100);
        for (int step = 0; step < 2; ++step) {
            EXPECT_EQ(param_hub_pending_count(hub()), 1u);
            t += 50;
            scheduler_run(clock, t);
            param_hub_tick(hub());
        }
        EXPECT_NEAR(x->*c.field, c.applied, 1e-9);
        param_hub_tick(hub());
        EXPECT_EQ(param_hub_pending_count(hub()), 0u);
    }
    object_method(x, sym("parameter_autoclient_remove"));
    object_detach_byptr(listener, x);
    object_free(listener);
}

// A host thread's automation and modulation values for one parameter are kept apart until the
// main thread applies them.
TEST_F(HubHostTimed, AHostThreadsModulationDoesNotReplaceItsAutomation)
{
    t_param_hub* h = hub();
    const t_atom_long index = x->parameter_index;
    std::thread([h, index] {
        param_hub_setautomationvalue(h, index, 0.5, 0, 0, 0);
        param_hub_setclipmodulationvalue(h, index, 0.2, 0, 0, 0);
        param_hub_setparammodulationvalue(h, index, 0.1, 0, 0, 0);
        param_hub_setclipmodulationvalue(h, index, 0.3, 0, 0, 0);
    }).join();
    // Four calls leave three entries: the kinds are kept apart, and within clip modulation 0.3
    // replaces 0.2.
    EXPECT_EQ(h->state->host_values.size(), 3u);
    for (int i = 0; i < 100 && !h->state->host_values.empty(); ++i)
        sched_dequeue();
    EXPECT_DOUBLE_EQ(x->parameter_automation_value, 0.5);
    EXPECT_DOUBLE_EQ(x->parameter_clipmodulation_value, 0.3);
    EXPECT_DOUBLE_EQ(x->parameter_parammodulation_value, 0.1);
}

// A value a host thread sent by index reaches the parameter that had the index when it was
// sent, even when the main thread renumbers the parameters before applying it.
TEST_F(HubHostTimed, AHostThreadsValueByIndexFollowsItsParameterThroughARenumbering)
{
    t_param_object* a = named("A");
    t_param_object* b = named("B");
    t_param_object* c = named("C");
    for (t_param_object* q : {a, b, c})
        ASSERT_EQ(set_text(q, "parameter_range", "0 100"), 0);
    gather();
    // The first of the four by index leaves; the value is sent to the second.
    std::vector<t_param_object*> order;
    // Takes down who holds which index before the thread sends, because the order is the hub's and
    // need not be the order of making.
    for (t_atom_long i = 0; i < 4; ++i)
        order.push_back(locked_entry(hub(), i).p);
    ASSERT_EQ(std::count(order.begin(), order.end(), nullptr), 0);
    t_param_hub* h = hub();
    std::thread([h] {
        param_hub_setautomationvalue(h, 1, 70, 0, 0, 0);
        param_hub_tick(h);
    }).join();
    // Removing index 0 moves the target from 1 to 0. If the number were looked up when the value
    // is applied, order[2] would get the 70; the loop at the end expects 0 there.
    const t_param_object* target = order[1];
    object_free(order[0]->owner);
    if (order[0] == x)
        x = nullptr;
    gather();
    for (int i = 0; i < 100 && !h->state->host_values.empty(); ++i)
        sched_dequeue();
    for (t_atom_long i = 0; i < 3; ++i) {
        t_param_object* q = locked_entry(h, i).p;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->parameter_automation_value, q == target ? 70 : 0) << q->parameter_longname->name;
    }
}

// The host's per-index queries and ticks from its own thread while the main thread deletes
// boxes and gathers, which frees their parameters and rewrites the hub's lists.
TEST_F(HubHostTimed, HostThreadQueriesAndTicksNeverMeetAFreedParameterOrBox)
{
    using Query = void (*)(t_param_hub*, t_atom_long);
    // The table is static so that the lambda below can reach it without a capture, which it needs
    // to convert to a plain function pointer.
    static const Query queries[] = {
        [](t_param_hub* h, t_atom_long i) {
            const char* name = nullptr;
            // Failing is a fair answer for an index whose parameter has gone, so the name is
            // checked only on success. The other queries just have to return without touching
            // freed memory.
            if (param_hub_getparamname(h, i, &name) == 0) {
                EXPECT_NE(name, nullptr);
            }
        },
        [](t_param_hub* h, t_atom_long i) {
            char text[kHostTextSize];
            param_hub_getparamvaluestring(h, i, text, 0.5);
        },
        [](t_param_hub* h, t_atom_long i) {
            symbol* cls = nullptr;
            param_hub_getparamboxclass(h, i, &cls);
        },
        [](t_param_hub* h, t_atom_long i) {
            float low = 0, high = 0;
            param_hub_getparamvaluerange(h, i, &low, &high);
        },
        [](t_param_hub* h, t_atom_long i) {
            double v = 0;
            param_hub_getparamcurrentvalue(h, i, &v);
        },
        [](t_param_hub* h, t_atom_long i) {
            t_rect r{};
            param_hub_getparamrect(h, i, &r);
        },
        [](t_param_hub* h, t_atom_long i) { param_hub_setautomationvalue(h, i, 0.25, 0, 0, 0); },
        [](t_param_hub* h, t_atom_long) { param_hub_tick(h); },
    };
    race_with_deletions([](t_param_hub* h, t_atom_long i) {
        for (Query q : queries)
            q(h, i);
    });
}

// A box holding a value; one made as "driverbox" acts on the driven box with each new value:
// sets its parameter, as a dial wired to a number box does, or deletes it (on the main thread).
struct dbox {
    t_jbox b;
    // Read and written through atomic_ref, since the host's thread and the main thread both use
    // it.
    double value;
};
enum class Drive { SetsIt, DeletesIt };
Drive& drive()
{
    static Drive d = Drive::SetsIt;
    return d;
}
dbox*& driven_box()
{
    static dbox* b = nullptr;
    return b;
}
t_kiv_err dbox_getvalueof(dbox* x, t_atom_long* ac, atom** av)
{
    atom a;
    atom_setfloat(&a, std::atomic_ref<double>(x->value).load());
    return answer_one(ac, av, a);
}
// Called on the host's thread and the main thread.
t_kiv_err dbox_setvalueof(dbox* x, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        std::atomic_ref<double>(x->value).store(atom_getfloat(av));
    // "drivenbox" shares this code and stops here, which ends the chain after one step.
    if (object_classname(x) != sym("driverbox"))
        return 0;
    if (drive() == Drive::DeletesIt) {
        // The pointer is set to null before object_free runs, so a call that comes back here
        // during the deletion finds no box to free again. On the host's thread the value is stored
        // and nothing is deleted.
        if (systhread_ismainthread())
            object_free(std::exchange(driven_box(), nullptr));
    } else if (dbox* next = driven_box()) {
        // Passes the value on while the setting of this box is still under way, which nests the
        // driven parameter's update inside the driver's. This is the case where two threads could
        // take locks in opposite order.
        double v = std::atomic_ref<double>(x->value).load();
        object_parameter_value_set(reinterpret_cast<object*>(next), 1, nullptr, &v, 1);
    }
    return 0;
}
void* dbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<dbox*>(object_alloc(class_findbyname(sym("box"), s)));
    jbox_new(&x->b, 0, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    jbox_ready(&x->b);
    return x;
}
void dbox_free(dbox* x)
{
    jbox_free(&x->b);
}
dbox* new_dbox(t_jpatcher* in, const char* cls, const char* name)
{
    // The driver and driven classes share their functions and size and differ in name alone, which
    // dbox_setvalueof asks for.
    if (!class_findbyname(sym("box"), sym(cls))) {
        kivclass* c = class_new(cls, as_method(&dbox_new), as_method(&dbox_free), sizeof(dbox), nullptr, atomtype_gimme, 0);
        jbox_initclass(c, 0);
        class_addmethod(c, as_method(&dbox_getvalueof), "getvalueof", atomtype_cant, 0);
        class_addmethod(c, as_method(&dbox_setvalueof), "setvalueof", atomtype_cant, 0);
        class_register(sym("box"), c);
    }
    t_dictionary* d = dictionary_new();
    auto rect = numbers({10, 10, 50, 20});
    dictionary_appendatoms(d, sym("patching_rect"), 4, rect.data());
    atom av[2];
    atom_setobj(av, in);
    atom_setobj(av + 1, d);
    auto b = static_cast<dbox*>(object_new_typed(sym("box"), sym(cls), 2, av));
    object_free(d);
    if (!b)
        return nullptr;
    object_attr_setlong(b, sym("parameter_enable"), 1);
    t_param_object* x = kiv::params::param_of(reinterpret_cast<object*>(b));
    if (!x)
        return nullptr;
    object_attr_setlong(x, sym("parameter_type"), kParamFloat);
    object_attr_setlong(x, sym("parameter_invisible"), kAutomatedAndStored);
    object_attr_setsym(x, sym("parameter_longname"), sym(name));
    return b;
}

// The host sets the driving parameter from its thread while the main thread sets it too, and
// the driver acts on another box with each value. Neither thread may wait for the other: a
// watchdog ends the program when both stop.
class HubHostDriving : public HubHostTimed {
protected:
    void drive_from_both_threads(Drive how, int rounds)
    {
        drive() = how;
        dbox* driver = new_dbox(p, "driverbox", "Driver");
        ASSERT_NE(driver, nullptr);
        gather();
        t_param_object* d = param(driver);
        ASSERT_NE(d, nullptr);
        ASSERT_GE(d->parameter_index, 0);
        object_obex_storeflags(d, sym("#S"), clock, 2);

        std::mutex m;
        std::condition_variable cv;
        bool finished = false;
        // The watchdog has a thread of its own because the threads it watches may both be stuck.
        // It leaves through std::_Exit: an ordinary failure would still have to join them. Waiting
        // with a predicate covers an early notify and a spurious wake-up.
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
                std::fprintf(stderr, "the host and main threads wait for each other\n");
                std::_Exit(1);
            }
        });
        t_param_hub* h = hub();
        const t_atom_long index = d->parameter_index;
        driven_box() = new_dbox(p, "drivenbox", "Driven");
        std::atomic<bool> stop{false};
        std::thread host([h, index, &stop] {
            for (int i = 0; !stop.load(); ++i)
                param_hub_setautomationvalue(h, index, (i % 100) / 100.0, 0, 0, 0);
        });
        for (int i = 0; i < rounds; ++i) {
            // In the deleting variant the driver frees the box when a value reaches it on the main
            // thread, so a new one is made here; in the setting variant the first one stays
            // throughout.
            if (!driven_box())
                driven_box() = new_dbox(p, "drivenbox", "Driven");
            double v = i % 100;
            object_parameter_value_set(reinterpret_cast<object*>(driver), 1, nullptr, &v, 1);
            // The host's values run through the patch here.
            sched_dequeue();
        }
        // The host thread is joined before `finished` is set, so the watchdog also covers a host
        // that hangs in its last call. The flag is changed under the mutex it is waited on with.
        stop = true;
        host.join();
        {
            std::lock_guard<std::mutex> lock(m);
            finished = true;
        }
        cv.notify_one();
        watchdog.join();
        object_free(std::exchange(driven_box(), nullptr));
    }
};

TEST_F(HubHostDriving, HostAndMainThreadSettingADrivingParameterNeverWaitForEachOther)
{
    drive_from_both_threads(Drive::SetsIt, 10000);
}

// The main thread holds the driver's lock while the driver deletes a box, and the deletion
// takes the hub's lock.
TEST_F(HubHostDriving, HostAndMainThreadNeverWaitForEachOtherWhenTheDriverDeletesABox)
{
    drive_from_both_threads(Drive::DeletesIt, 300);
}

TEST_F(HubHostTimed, AppliedValuesAndGesturesWriteZeroPaddedRecords)
{
    connect();
    double value = 30;
    object_parameter_value_set(x->owner, 1, nullptr, &value, 1);
    ASSERT_FALSE(records.empty()) << "the applied value reaches the host";
    Decoded d = decode(records.back());
    EXPECT_EQ(d.time, 12.5);
    EXPECT_EQ(d.index, x->parameter_index);
    EXPECT_FLOAT_EQ(d.value, static_cast<float>(x->parameter_automation_value));
    EXPECT_TRUE(d.tail_zero);

    records.clear();
    param_hub_begingesture(hub());
    EXPECT_TRUE(records.empty()) << "no gesture outside a host device";
    kivclass* device_class = host_device_class();
    object* device = static_cast<object*>(object_alloc(device_class));
    // Hanging the device on the patcher is what turns gestures on: the begin above wrote nothing,
    // while these two calls write one record apiece, marked kGestureIndex, with 1 for begin and 0
    // for end.
    object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
    param_hub_begingesture(hub());
    param_hub_endgesture(hub());
    object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
    object_free(device);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(decode(records[0]).index, kGestureIndex);
    EXPECT_EQ(decode(records[0]).value, 1.0f);
    EXPECT_EQ(decode(records[1]).value, 0.0f);
    EXPECT_TRUE(decode(records[1]).tail_zero);

    LogCapture log;
    // The capacity is lowered to the two records already held, so the next write is refused; that
    // comes back as -1 and a log line, which needs the capture set up first.
    output->capacity = records.size();
    EXPECT_EQ(param_hub_write_param_automation(hub(), 0, 1.0f), -1);
    EXPECT_TRUE(log.contains("create_param_automation: parambuffer is full!"));
}

// A user gesture reaches a host device at once on the main thread; elsewhere it waits for the
// main thread.
TEST_F(HubHost, AGestureOnAParameterTellsItsHostDeviceOnTheMainThread)
{
    kivclass* device_class = host_device_class();
    object* device = static_cast<object*>(object_alloc(device_class));
    object_obex_storeflags(p, sym("##plugdevice##"), device, 2);
    t_param_object* inside = named("Inside");
    device_gestures() = 0;
    param_object_arvo_gesture_begin(inside);
    EXPECT_EQ(device_gestures(), 1);
    // The count is read right after join() with no pass of the main queue in between, so a gesture
    // that was put off cannot have arrived yet.
    std::thread([inside] { param_object_arvo_gesture_begin(inside); }).join();
    EXPECT_EQ(device_gestures(), 1) << "not called from another thread";
    object_obex_storeflags(p, sym("##plugdevice##"), nullptr, 2);
    object_free(device);
}

}  // namespace
}  // namespace kiv::test
