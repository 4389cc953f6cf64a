// The midiformat box: the bytes and "midievent" message each inlet builds, in output order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

// Both outlets of a midiformat box recorded into one log, in the order sent.
struct Both {
    // The events catcher is pointed at the log inside bytes, so a Both must stay where it was
    // built: a copy or move would leave that pointer on the old log.
    explicit Both(void* box) : bytes(box, 0), events(box, 1)
    {
        // With a log for each outlet, the order between the two outlets would be lost. Sharing one
        // lets a case check that "midievent" comes before the bytes; the log of events itself
        // stays empty.
        static_cast<Catcher*>(events.object())->log = &bytes.log;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap leaves the shared log empty but at the same address, so the catchers keep
        // writing to it and the next take() returns only later output.
        out.swap(bytes.log);
        return out;
    }
    Caught bytes;
    Caught events;
};

// Sends the message to inlet n, reached through the inlet as a cord would.
void to_inlet(void* box, const char* message, long n)
{
    if (n == 0)
        send(box, message);
    else
        send(box, message, n);
}

using Log = std::vector<std::string>;

// A status byte is the message's base plus the channel less one: channel 3 turns 144 into 146.
// Data bytes are cut to 7 bits, so 200 gives 72 and 300 gives 44. A note-off (128) needs a zero
// velocity and a nonzero third number; "list 60 0" and "list 60 0 0" stay note-ons with velocity
// 0.
TEST(MidiFormat, EachInletBuildsItsMessageEventFirst)
{
    const struct {
        const char* args;
        long inlet;
        const char* message;
        Log expected;
    } rows[] = {
        {"", 0, "list 60 100", {"midievent 144 60 100", "int 144", "int 60", "int 100"}},
        {"", 0, "list 60 0 64", {"midievent 128 60 64", "int 128", "int 60", "int 64"}},
        {"", 0, "list 60 0", {"midievent 144 60 0", "int 144", "int 60", "int 0"}},
        {"", 0, "list 60 0 0", {"midievent 144 60 0", "int 144", "int 60", "int 0"}},
        {"", 0, "list 200 300", {"midievent 144 72 44", "int 144", "int 72", "int 44"}},  // 7 bits
        {"", 0, "int 60", {}},                                                          // too short
        {"", 1, "list 61 33", {"midievent 160 61 33", "int 160", "int 61", "int 33"}},
        {"", 2, "list 7 99", {"midievent 176 7 99", "int 176", "int 7", "int 99"}},
        {"", 2, "list 7", {}},
        {"", 3, "int 5", {"midievent 192 5", "int 192", "int 5"}},
        {"", 4, "int 129", {"midievent 208 1", "int 208", "int 1"}},
        {"3", 0, "list 60 1", {"midievent 146 60 1", "int 146", "int 60", "int 1"}},
        {"17", 3, "int 1", {"midievent 192 1", "int 192", "int 1"}},  // out of range: channel 1
        {"", 6, "int 10", {}},                                        // sets the channel, no output
        {"", 6, "int -9223372036854775808", {}},                     // no overflow either
    };
    for (const auto& r : rows) {
        // Each row gets a box of its own, so a channel set by one row cannot change the status
        // bytes of the next.
        void* x = make_box("midiformat", r.args);
        ASSERT_NE(x, nullptr);
        Both out(x);
        to_inlet(x, r.message, r.inlet);
        EXPECT_EQ(out.take(), r.expected) << r.args << " | " << r.inlet << " " << r.message;
        object_free(x);
    }
}

// One box takes all the messages, so the channel set first has to last. Channel 16 adds 15 to each
// base: 128 gives 143, 192 gives 207 and 224 gives 239. The channel message itself adds nothing to
// the log.
TEST(MidiFormat, ChannelInletSetsEveryStatus)
{
    void* x = make_box("midiformat", "");
    ASSERT_NE(x, nullptr);
    Both out(x);
    to_inlet(x, "int 16", 6);
    to_inlet(x, "list 60 0 9", 0);
    to_inlet(x, "int 3", 3);
    to_inlet(x, "int 64", 5);
    EXPECT_EQ(out.take(), (Log{"midievent 143 60 9", "int 143", "int 60", "int 9", "midievent 207 3", "int 207",
                               "int 3", "midievent 239 0 64", "int 239", "int 0", "int 64"}));
    object_free(x);
}

// The bend is a 14-bit number sent as lsb + 128 * msb, with 8192 as its centre. Resolution 0 sets
// only the msb. Resolution 1 spreads -1 to 1 over the range, so 0.5 gives 12288, or 0 and 96.
// Resolution 2 adds 8192: -1 gives 8191, or 127 and 63. Values out of range are clipped, not
// masked as on the other inlets: 300 gives 127, not 44.
TEST(MidiFormat, PitchBendInEachResolution)
{
    const struct {
        const char* hires;
        const char* message;
        int lsb;
        int msb;
    } rows[] = {
        {"0", "int 64", 0, 64},        {"0", "int 300", 0, 127},        {"0", "int -5", 0, 0},
        {"0", "float 99.9", 0, 99},    {"1", "float 0.", 0, 64},        {"1", "float 1.", 127, 127},
        {"1", "float -1.", 0, 0},      {"1", "float 5.", 127, 127},     {"1", "float 0.5", 0, 96},
        {"1", "int 1", 127, 127},      {"1", "float -0.5", 0, 32},      {"2", "int -9000", 0, 0},
        {"2", "int 8191", 127, 127},   {"2", "int 9000", 127, 127},     {"2", "int 0", 0, 64},
        {"2", "int -8191", 1, 0},      {"2", "float 100.7", 100, 64},   {"2", "int -1", 127, 63},
    };
    for (const auto& r : rows) {
        void* x = make_box("midiformat", (std::string("@hires ") + r.hires).c_str());
        ASSERT_NE(x, nullptr);
        Both out(x);
        to_inlet(x, r.message, 5);
        const std::string l = std::to_string(r.lsb);
        const std::string m = std::to_string(r.msb);
        EXPECT_EQ(out.take(), (Log{"midievent 224 " + l + " " + m, "int 224", "int " + l, "int " + m}))
            << r.hires << " " << r.message;
        object_free(x);
    }
}

// In the rows 1 marks an inlet and 2 an outlet, followed by its number. Only the bend text depends
// on @hires, and its range must agree with the values the box takes or gives at that resolution.
TEST(MidiFormat, HoverTextsFollowTheResolution)
{
    expect_hover_texts("midiformat", "@hires 1",
                       {{1, 0, " Note-on or Note-off (list: Pitch, Velocity)"},
                        {1, 5, "Pitch Bend (-1 to 1)"},
                        {1, 6, " Set MIDI Channel"},
                        {2, 0, " MIDI Message Output"},
                        {2, 1, "midievent Message Output"}});
    expect_hover_texts("midiparse", "@hires 2",
                       {{1, 0, " MIDI Message Input"},
                        {2, 0, "Note-on and Note-off (list: Pitch, Velocity)"},
                        {2, 5, "Pitch Bend (-8192 to 8191)"},
                        {2, 7, "midievent Message"}});
}

}  // namespace
}  // namespace kiv::test
