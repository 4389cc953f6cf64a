// Moving, scaling and clearing the events, reading them one by one, and calls by method name.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "midifile_support.h"

namespace {

using namespace kiv::test;

std::vector<double> times(const std::vector<Event>& e)
{
    std::vector<double> out;
    for (const Event& ev : e)
        out.push_back(ev.ms);
    return out;
}

// Starts each test with two note-ons, at 100 and 300 ms.
class MidiFileTimes : public MidiFileTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the object that add() writes to.
        MidiFileTest::SetUp();
        add({0x90, 0x3C, 0x64}, 100);
        add({0x90, 0x3E, 0x64}, 300);
    }
};

TEST_F(MidiFileTimes, EditsMoveOrScaleEveryEvent)
{
    using Edit = t_kiv_err (*)(t_jmidifile*);
    // The edit runs on events at 100 and 300 ms, and ms lists where they must end up. A refused
    // edit returns -1 and leaves both times alone. Scaling returns nothing, so its lambdas supply
    // a 0 to fit the common type.
    struct Case {
        const char* name;
        Edit edit;
        t_kiv_err result;
        std::vector<double> ms;
    };
    // A delay shifts by an amount, so -100 brings the first event exactly to 0, while -101 would
    // put it before 0 and is refused. An initial delay sets where the first event lands and keeps
    // the distances: 1000 gives 1000 and 1200.
    const Case cases[] = {
        {"delay 50", [](t_jmidifile* m) { return jmidifile_delayevents(m, 50); }, 0, {150, 350}},
        {"delay -100 to 0", [](t_jmidifile* m) { return jmidifile_delayevents(m, -100); }, 0, {0, 200}},
        {"delay before 0", [](t_jmidifile* m) { return jmidifile_delayevents(m, -101); }, -1, {100, 300}},
        {"delay 0", [](t_jmidifile* m) { return jmidifile_delayevents(m, 0); }, -1, {100, 300}},
        {"initial delay 0", [](t_jmidifile* m) { return jmidifile_setinitialdelay(m, 0); }, 0, {0, 200}},
        {"initial delay 1000", [](t_jmidifile* m) { return jmidifile_setinitialdelay(m, 1000); }, 0, {1000, 1200}},
        {"initial delay below 0", [](t_jmidifile* m) { return jmidifile_setinitialdelay(m, -1); }, -1, {100, 300}},
        {"delay NaN", [](t_jmidifile* m) { return jmidifile_delayevents(m, NAN); }, -1, {100, 300}},
        {"initial delay NaN", [](t_jmidifile* m) { return jmidifile_setinitialdelay(m, NAN); }, -1, {100, 300}},
        {"scale 2", [](t_jmidifile* m) { jmidifile_scaleevents(m, 2); return t_kiv_err(0); }, 0, {200, 600}},
        {"scale 0", [](t_jmidifile* m) { jmidifile_scaleevents(m, 0); return t_kiv_err(0); }, 0, {0, 0}},
        // Factors that would reorder the events or lose their times change nothing.
        {"scale -1", [](t_jmidifile* m) { jmidifile_scaleevents(m, -1); return t_kiv_err(0); }, 0, {100, 300}},
        {"scale infinite", [](t_jmidifile* m) { jmidifile_scaleevents(m, INFINITY); return t_kiv_err(0); }, 0, {100, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the events from SetUp and those of the previous case, so each edit starts from the
        // same two times.
        fresh();
        add({0x90, 0x3C, 0x64}, 100);
        add({0x90, 0x3E, 0x64}, 300);
        EXPECT_EQ(c.edit(x), c.result);
        const std::vector<double> got = times(events());
        // Stops here on a wrong count, because the loop indexes c.ms by the size of got.
        ASSERT_EQ(got.size(), c.ms.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.ms[i], 1e-9);
    }
}

TEST_F(MidiFileTest, EditsWithoutEventsFail)
{
    EXPECT_EQ(jmidifile_delayevents(x, 10), -1);
    EXPECT_EQ(jmidifile_setinitialdelay(x, 10), -1);
    // Has no result to check; with no events it must simply leave the count at 0.
    jmidifile_scaleevents(x, 2);
    EXPECT_EQ(jmidifile_getnumevents(x), 0);
    t_midifile_event e{};
    EXPECT_EQ(jmidifile_geteventatindex(x, 0, &e), -1);
    // Starts at -1 so that the 0 expected below proves the failing call writes its output.
    double tempo = -1;
    EXPECT_EQ(jmidifile_getfirsttempoevent(x, &tempo), -1);
    EXPECT_EQ(tempo, 0);
}

TEST_F(MidiFileTimes, EventsAreReadByIndexWithinBounds)
{
    t_midifile_event e{};
    ASSERT_EQ(jmidifile_geteventatindex(x, 1, &e), 0);
    EXPECT_DOUBLE_EQ(e.time, 300);
    // Checked before data is read, as data[1] exists only in a message of at least two bytes.
    ASSERT_EQ(e.size, 3);
    EXPECT_EQ(e.data[1], 0x3E);
    // With two events only 0 and 1 are valid. 1 << 40 has all its low 32 bits zero, so an index
    // cut to 32 bits would wrongly find event 0.
    for (t_atom_long index : {t_atom_long(-1), t_atom_long(2), t_atom_long(1) << 40})
        EXPECT_EQ(jmidifile_geteventatindex(x, index, &e), -1) << index;
    EXPECT_EQ(jmidifile_geteventatindex(x, 0, nullptr), -1);
}

TEST_F(MidiFileTimes, ClearDropsEventsAndRecording)
{
    jmidifile_clear(x);
    EXPECT_EQ(jmidifile_getnumevents(x), 0);
    // Nothing recorded remains to be written.
    EXPECT_EQ(jmidifile_write(x, "out.mid", folder, 1), -1);
    // The cleared object stays usable: a two-byte program change is assembled and is then the only
    // event.
    add({0xC0, 0x01}, 0);
    EXPECT_EQ(jmidifile_getnumevents(x), 1);
}

TEST_F(MidiFileTimes, MethodsAreFoundByName)
{
    using AddByte = t_atom_long (*)(t_jmidifile*, const t_midifile_byte*);
    using Count = t_atom_long (*)(t_jmidifile*);
    using Delay = t_kiv_err (*)(t_jmidifile*, double);
    // Looks the names up in the class without calling them; three of them are called through their
    // pointers below.
    for (const char* name : {"read", "write", "getfirsttempoevent", "getnumevents", "getevent", "delayevents",
                             "scaleevents", "clear", "setinitialdelay", "addbyte", "includemeta"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(class_mess(object_class(x), gensym(name)), nullptr);
    }
    // A clock byte is a complete message, so addbyte returns 1 and the count rises from 2 to 3.
    const t_midifile_byte b{0, 0xF8};
    // A lookup by name carries no signature, so the type given to method_as has to match the
    // function's real parameters and result.
    EXPECT_EQ(kiv::objects::method_as<AddByte>(object_getmethod(x, gensym("addbyte")))(x, &b), 1);
    EXPECT_EQ(kiv::objects::method_as<Count>(object_getmethod(x, gensym("getnumevents")))(x), 3);
    EXPECT_EQ(kiv::objects::method_as<Delay>(object_getmethod(x, gensym("delayevents")))(x, 5.0), 0);
    // The clock at 0 ms sorts before the notes at 100 and 300, so after the delay of 5 the first
    // event is at 5.
    EXPECT_DOUBLE_EQ(events()[0].ms, 5);
}

}  // namespace
