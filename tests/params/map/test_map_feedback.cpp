// MIDI feedback of mapped parameters: the bytes of each kind of source, one message after a
// stream of controller changes settles, and only channels an output port carries.
#include <gtest/gtest.h>

#include <cstdio>

#include "kiv/sysmidi.h"
#include "kiv/sysmidi_layer.h"
#include "map_fixture.h"

namespace kiv::test {
namespace {

struct fakedriver {
    t_sysmididriver d;
};

std::vector<std::string>& sent()
{
    static std::vector<std::string> s;
    return s;
}

void fake_send(object*, t_midiportinfo* port, long count, long b1, long b2, long b3)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s %02lX %ld %ld", port->name->name, b1, b2, b3);
    sent().push_back(count == 3 ? line : "short");
}

void fake_setup(fakedriver*, object*) {}

class MapFeedback : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        sysmidi_createinstance();
        using kiv::objects::as_method;
        kivclass* c = class_findbyname(sym("nobox"), sym("map_fakedriver"));
        if (!c) {
            c = class_new("map_fakedriver", nullptr, nullptr, sizeof(fakedriver), nullptr, 0);
            class_addmethod(c, as_method(&fake_setup), "setup", atomtype_cant, 0);
            class_register(sym("nobox"), c);
        }
        driver = static_cast<fakedriver*>(object_alloc(c));
        driver->d.name = sym("mapfake");
        driver->d.valid = 1;
        driver->d.send = &fake_send;
        sysmidi_adddriver(&driver->d.ob);
        one = sysmidi_createport(0, nullptr, sym("one"), &driver->d.ob, 0, SYSMIDI_PORT_ENABLED);
        two = sysmidi_createport(0, nullptr, sym("two"), &driver->d.ob, 0, SYSMIDI_PORT_ENABLED);
        ASSERT_TRUE(one && two);
        sysmidi_domappingenable(one, 1, 0);
        sysmidi_domappingenable(two, 1, 0);
        two->in.channel_offset = 16;
        // The patcher's own scheduler, run by the test.
        sched = scheduler_fromobject(p);
        ASSERT_NE(sched, scheduler_getglobal());
        scheduler_chaintoglobal(sched, 0);
        scheduler_is_run_by_pluginterface(sched);
        run_until(0);
        sent().clear();
    }
    void TearDown() override
    {
        for (t_midiportinfo* port : {one, two})
            if (port)
                port->deleted = 1;
        sysmidi_deletemarked(0);
        MapTest::TearDown();
    }
    void run_until(double ms)
    {
        scheduler_settime(sched, ms);
        scheduler_run(sched, ms);
    }

    fakedriver* driver = nullptr;
    t_midiportinfo* one = nullptr;
    t_midiportinfo* two = nullptr;
    t_scheduler* sched = nullptr;
};

// A change made elsewhere goes out at once in the bytes of its source's kind; a channel the
// port does not carry is not sent to it.
TEST_F(MapFeedback, EachKindSendsItsBytes)
{
    ubox* b = named("level", 0, 127);
    ASSERT_NE(b, nullptr);
    const struct {
        const char* source;
        double value;
        std::vector<std::string> bytes;
    } cases[] = {
        {"7.ctrl.0.chan.midi", 127, {"one B0 7 127"}},
        {"7.ctrl.17.chan.midi", 64, {"two B1 7 64"}},
        {"60.note.2.chan.midi", 30, {"one 92 60 64"}},
        {"bend.0.chan.midi", 127, {"one E0 127 127"}},
        {"1.ctrl14.0.chan.midi", 127, {"one B0 1 127", "one B0 33 127"}},
        {"9223372036854775807.ctrl14.0.chan.midi", 127, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        map("midi", c.source, "level", 0, 127);
        sent().clear();
        atom a;
        atom_setfloat(&a, c.value);
        ASSERT_EQ(parameter_api_setvalue(patcher(), sym("level"), nullptr, &a), 0);
        run_until(1);
        EXPECT_EQ(sent(), c.bytes);
        EXPECT_EQ(parameter_map_deletemap_forsource(patcher(), sym("midi"), sym("level")), 0);
    }
}

// A stream from the controller (changes at 0, 50 and 100 ms) gives one message, 200 ms after
// its last change.
TEST_F(MapFeedback, AStreamSendsOnceAfterItSettles)
{
    ubox* b = named("level", 0, 127);
    ASSERT_NE(b, nullptr);
    map("midi", "7.ctrl.0.chan.midi", "level", 0, 127);
    for (int v : {10, 20, 30}) {
        midi(3, 7, v);
        run_until(50 * v / 10);
        EXPECT_TRUE(sent().empty()) << v << ::testing::PrintToString(sent());
    }
    run_until(299);
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    run_until(301);
    EXPECT_EQ(sent(), (std::vector<std::string>{"one B0 7 30"}));
}

}  // namespace
}  // namespace kiv::test
