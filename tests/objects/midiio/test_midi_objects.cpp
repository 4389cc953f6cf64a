// MIDI boxes on the loopback ports: what input boxes send for received bytes, and what output
// boxes send to the ports.
#include <gtest/gtest.h>

#include "kiv/midi_mapping.h"
#include "objects/midiports/midi_test_support.h"
#include "objects/box_steps_support.h"

namespace {

using kiv::test::BoxPatch;

// A box whose outlets are caught into one log, tagged by outlet number.
struct MidiBox {
    // A box that could not be made gets no catchers, and the case then fails at its own check of
    // box. The catchers point into this object's log, so a MidiBox must not be copied or moved.
    MidiBox(const char* cls, const char* args) : box(kiv::test::make_box(cls, args))
    {
        for (long n = 0, count = box ? outlet_count(box) : 0; n < count; ++n) {
            // All outlets write to the one log, which therefore keeps the order between outlets as
            // well as within each.
            catchers.push_back(kiv::test::tagged_catcher(&log, n));
            outlet_add(outlet_nth(box, n), catchers.back());
        }
    }
    // The box goes first, so it never holds an outlet connected to a freed catcher.
    ~MidiBox()
    {
        if (box)
            object_free(box);
        for (auto* c : catchers)
            object_free(c);
    }
    void* box;
    std::vector<kiv::test::TaggedCatcher*> catchers;
    std::vector<std::string> log;
};

class MidiObjects : public ::testing::Test {
protected:
    // Every case starts from the same ports, "loop 1" with letter a and "loop 2" with letter b at
    // channel offset 16. Queued packets are handed on and the bytes sent so far are read and
    // discarded, so nothing from an earlier case shows up in this one.
    void SetUp() override
    {
        ASSERT_NE(kiv::test::loopmidi(), nullptr);
        kiv::test::sm("autosetup");
        kiv::test::poll_midi();
        kiv::test::sent_bytes();
    }
};

struct InCase {
    const char* cls;
    const char* args;
    const char* inject;  // port name and bytes
    std::vector<std::string> out;
};

// Channels count on across ports: status 145 is channel 2 of its port, and on "loop 2" 16 more
// make 18. A typed channel or controller is a filter and takes away the outlet that would report
// it. In these cases ctlin 128 passes controller 0 but not 7, and pgmin adds 1 to the program
// unless @zerobased is on.
TEST_F(MidiObjects, InputBoxesSendWhatTheirFilterPasses)
{
    const InCase cases[] = {
        {"notein", "", "\"loop 1\" 144 60 100", {"2: int 1", "1: int 100", "0: int 60"}},
        {"notein", "", "\"loop 1\" 128 60 33", {"2: int 1", "1: int 0", "0: int 60"}},
        {"notein", "", "\"loop 2\" 145 61 5", {"2: int 18", "1: int 5", "0: int 61"}},
        {"notein", "1", "\"loop 1\" 144 60 100", {"1: int 100", "0: int 60"}},
        {"ctlin", "", "\"loop 1\" 176 9 50", {"2: int 1", "1: int 9", "0: int 50"}},
        {"ctlin", "7", "\"loop 1\" 176 7 50", {"1: int 1", "0: int 50"}},
        {"ctlin", "7", "\"loop 1\" 176 8 50", {}},
        {"ctlin", "128", "\"loop 1\" 176 0 3", {"1: int 1", "0: int 3"}},
        {"ctlin", "128", "\"loop 1\" 176 7 3", {}},
        {"pgmin", "", "\"loop 1\" 192 0", {"1: int 1", "0: int 1"}},
        {"pgmin", "@zerobased 1", "\"loop 1\" 192 0", {"1: int 1", "0: int 0"}},
        {"bendin", "", "\"loop 1\" 224 5 64", {"1: int 1", "0: int 64"}},
        {"touchin", "", "\"loop 1\" 208 9", {"1: int 1", "0: int 9"}},
        {"rtin", "", "\"loop 1\" 248", {"0: int 248"}},
        {"midiin", "", "\"loop 1\" 248", {}},
        {"midiin", "", "\"loop 1\" 144 60 100", {"0: int 144", "0: int 60", "0: int 100"}},
        {"midiin", "1", "\"loop 1\" 144 60 100", {}},
        {"xmidiin", "", "\"loop 1\" 192 3", {"1: port loop 1", "0: int 192", "0: int 3"}},
        {"sysexin", "", "\"loop 1\" 240 1 247", {"0: int 240", "0: int 1", "0: int 247"}},
        {"sysexin", "", "\"loop 1\" 144 60 100", {}},
        {"polyin", "\"loop 1\" 1", "\"loop 1\" 160 60 70", {"1: int 60", "0: int 70"}},
        {"polyin", "\"loop 1\" 1", "\"loop 2\" 160 60 70", {}},
    };
    for (const InCase& c : cases) {
        // The box lives for one pass of the loop, so only the box under test hears the injected
        // bytes.
        MidiBox b(c.cls, c.args);
        ASSERT_NE(b.box, nullptr) << c.cls;
        kiv::test::inject(c.inject);
        // Injected bytes are only queued; the boxes send nothing until the scheduler is polled.
        kiv::test::poll_midi();
        EXPECT_EQ(b.log, c.out) << c.cls << " " << c.args << " | " << c.inject;
    }
}

struct OutCase {
    const char* cls;
    const char* args;
    const char* message;
    const char* sent;
};

// The channel picks the port: 17 is the first channel after the 16 of "loop 1", so it goes to
// "loop 2" as status 144. Program 1 is sent as 0, the reverse of pgmin. A box named "none" or
// "all" sends nothing.
TEST_F(MidiObjects, OutputBoxesSendOnThePortOfTheirChannel)
{
    const OutCase cases[] = {
        {"noteout", "17", "int 60", "loop 2: 144 60 0\n"},
        {"noteout", "", "int 60", "loop 1: 144 60 0\n"},
        {"ctlout", "", "int 99", "loop 1: 176 1 99\n"},
        {"pgmout", "", "int 1", "loop 1: 192 0\n"},
        {"bendout", "2", "int 64", "loop 1: 225 0 64\n"},
        {"noteout", "@name none", "int 60", ""},
        {"noteout", "@name all", "int 60", ""},
    };
    for (const OutCase& c : cases) {
        MidiBox b(c.cls, c.args);
        ASSERT_NE(b.box, nullptr) << c.cls;
        kiv::test::send(b.box, c.message, 0);
        EXPECT_EQ(kiv::test::sent_bytes(), c.sent) << c.cls << " " << c.args;
        // Leaves no packet in the queue for the next case.
        kiv::test::poll_midi();
    }
}

// With a typed channel notein loses its channel outlet, so the third outlet is there only without
// arguments.
TEST_F(MidiObjects, NoteinWithoutArgumentsHasThreeOutlets)
{
    MidiBox b("notein", "");
    EXPECT_EQ(outlet_count(b.box), 3);
}

struct RebindCase {
    std::vector<const char*> before;  // messages to "#SM" before the box is made
    const char* args;
    std::vector<const char*> after;   // messages to "#SM" afterwards
    const char* bound;                // the box's "name" at the end
};

// Letters are given as numbers from 1, so 3 is "c", and 0 takes a letter away. In the last row
// "loop 1" has letter 4 and "loop 2" has none when "extra" goes, so the box passes over "loop 1"
// and lands on "loop 2".
TEST_F(MidiObjects, PortChangesRebindByLetterElseToTheFirstPort)
{
    const RebindCase cases[] = {
        // Typed letter "c" before any port carries it: bound once a port takes the letter,
        // then, when that port goes, to the first port.
        {{}, "c", {"createinport extra loopmidi", "portabbrev innum extra 3"}, "extra"},
        {{}, "c", {"createinport extra loopmidi", "portabbrev innum extra 3", "deleteinport extra"}, "loop 1"},
        // Bound by name with no letter: the first port without a letter.
        {{"createinport extra loopmidi"},
         "extra",
         {"portabbrev innum \"loop 2\" 0", "portabbrev innum \"loop 1\" 4", "deleteinport extra"},
         "loop 2"},
    };
    for (const RebindCase& c : cases) {
        // Puts back the letters that the row before has changed.
        kiv::test::sm("autosetup");
        for (const char* m : c.before)
            kiv::test::sm(m);
        MidiBox b("notein", c.args);
        ASSERT_NE(b.box, nullptr);
        for (const char* m : c.after)
            kiv::test::sm(m);
        // gensym gives one symbol for each text, so comparing the pointers compares the names.
        EXPECT_EQ(object_attr_getsym(b.box, gensym("name")), gensym(c.bound)) << c.args;
        // The first row leaves "extra" in place, while the others have deleted it already. Without
        // this check the next row would try to create a port that exists, or this one would delete
        // a port that is gone.
        if (sysmidi_nametoport(gensym("extra"), 1))
            kiv::test::sm("deleteinport extra");
    }
}

TEST_F(MidiObjects, NoPortChosenStaysChosenWhenPortsChange)
{
    // "none" and "all" chosen after binding by letter: a later change to the port that had
    // the letter must not bind the box again.
    const char* const choices[][2] = {{"port", "none"}, {"name", "none"}, {"name", "all"}};
    for (const auto& choice : choices) {
        kiv::test::sm("autosetup");
        MidiBox b("noteout", "b");
        ASSERT_NE(b.box, nullptr);
        // One side is a std::string, so the texts are compared and not the pointers.
        if (choice[0] == std::string("name"))
            object_attr_setsym(b.box, gensym("name"), gensym(choice[1]));
        else
            kiv::test::send(b.box, "port none", 0);
        // "loop 2" is the port whose letter the box was made with, so this is the change that
        // could draw the box back to it.
        kiv::test::sm("portoffset outnum \"loop 2\" 16");
        kiv::test::send(b.box, "int 60", 0);
        // A box bound again to "loop 2" would have sent its note there.
        EXPECT_EQ(kiv::test::sent_bytes(), "") << choice[0] << " " << choice[1];
        EXPECT_EQ(object_attr_getsym(b.box, gensym("name")), gensym(choice[1])) << choice[0];
        kiv::test::poll_midi();
    }
}

// Deletes the port "extra" on the first number it receives.
struct PortDeleter {
    // The object header comes first, so a pointer to the record also serves as a pointer to its
    // object.
    object ob;
    // Counts the numbers received, not the ports deleted.
    int deleted;
};

void deleter_int(PortDeleter* x, t_atom_long)
{
    // The count goes up on every number, but only the first, which finds it at zero, asks for the
    // deletion. Later ones would name a port that no longer exists.
    if (!x->deleted++)
        kiv::test::sm("deleteinport extra");
}

TEST_F(MidiObjects, PortDeletedByABoxWhileItsPacketIsHandedOn)
{
    // The class is registered once in the process, even if the case runs again.
    static kivclass* const cls = [] {
        kivclass* c = class_new("midi_test_port_deleter", nullptr, nullptr, sizeof(PortDeleter), nullptr, 0);
        class_addmethod(c, kiv::test::to_method(&deleter_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    kiv::test::sm("createinport extra loopmidi");
    MidiBox b("midiin", "extra");
    ASSERT_NE(b.box, nullptr);
    auto* deleter = static_cast<PortDeleter*>(object_alloc(cls));
    outlet_add(outlet_nth(b.box, 0), deleter);
    kiv::test::inject("extra 144 60 100");
    kiv::test::poll_midi();
    // The port goes at the first byte, yet all three bytes of the packet must still arrive.
    EXPECT_EQ(deleter->deleted, 3);
    EXPECT_EQ(sysmidi_nametoport(gensym("extra"), 1), nullptr);
    // A box whose port was deleted falls back to the first port, even when it was that box's own
    // output that led to the deletion.
    EXPECT_EQ(object_attr_getsym(b.box, gensym("name")), gensym("loop 1"));
    object_free(deleter);
}

TEST_F(MidiObjects, BurstIsHandedOutOnePacketPerPollPass)
{
    long old = 0;
    // The throttle belongs to the scheduler and not to this case, so the old value is kept and put
    // back at the end. The checks in between are EXPECTs, which go on after a failure and so still
    // reach that line.
    sched_setpollthrottle(1, &old);
    MidiBox b("notein", "1");
    for (const char* note : {"60", "61", "62"})
        kiv::test::inject((std::string("\"loop 1\" 144 ") + note + " 1").c_str());
    for (const char* note : {"60", "61", "62"}) {
        // Emptied before each poll, so the comparison sees the output of that pass alone: one
        // note, with those behind it still queued.
        b.log.clear();
        sched_poll(1);
        EXPECT_EQ(b.log, (std::vector<std::string>{"1: int 1", std::string("0: int ") + note}));
    }
    sched_setpollthrottle(old, nullptr);
}

// The mapping handler is a plain function with no argument for its own data, so what it hears is
// gathered in this one shared list.
std::vector<std::string>& mapped()
{
    static std::vector<std::string> m;
    return m;
}

void catch_mapping(const t_midi_eventnotification* n)
{
    mapped().push_back(std::to_string(n->type) + " " + std::to_string(n->data1) + " " + std::to_string(n->data2) +
                       " ch " + std::to_string(n->channel) + " port " + std::to_string(n->portindex));
}

// Channel messages of input ports whose mapping is on reach the mapping handler, with the
// channel counted across ports and the port's letter as its index.
TEST_F(MidiObjects, MappingHearsChannelMessagesOfMappedPorts)
{
    midi_set_mapping_handler(&catch_mapping);
    t_midiportinfo* second = sysmidi_nametoport(gensym("loop 2"), 1);
    ASSERT_NE(second, nullptr);
    // The port record outlives the case, so its mapping flag is kept here and put back at the end.
    const char was = second->mapping;
    const struct {
        const char* inject;
        char mapping;  // of "loop 2"
        // Written as type, two data values, channel and port. The type follows the status: 144
        // gives 1, 176 gives 3, 192 gives 4 and 224 gives 6. The channel counts from 0, so status
        // 145 on "loop 2" is 1 + 16 = 17, where notein reports 18. A program change has 0 as its
        // second value, and its program is not raised by 1.
        std::vector<std::string> heard;
    } cases[] = {
        {"\"loop 1\" 176 7 100", 1, {"3 7 100 ch 0 port 1"}},
        {"\"loop 1\" 144 60 0", 1, {"1 60 0 ch 0 port 1"}},
        {"\"loop 1\" 224 5 64", 1, {"6 5 64 ch 0 port 1"}},
        {"\"loop 1\" 192 3", 1, {"4 3 0 ch 0 port 1"}},
        {"\"loop 2\" 145 61 5", 1, {"1 61 5 ch 17 port 2"}},
        {"\"loop 2\" 145 61 5", 0, {}},
        {"\"loop 1\" 248", 1, {}},
        {"\"loop 1\" 240 1 247", 1, {}},
    };
    for (const auto& c : cases) {
        second->mapping = c.mapping;
        mapped().clear();
        kiv::test::inject(c.inject);
        kiv::test::poll_midi();
        EXPECT_EQ(mapped(), c.heard) << c.inject;
    }
    second->mapping = was;
    // The handler is shared by the whole program; left in place, it would go on filling the list
    // during later cases.
    midi_set_mapping_handler(nullptr);
}

}  // namespace
