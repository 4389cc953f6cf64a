// Received MIDI packets handed on by the poll (through the fake packet source) and the
// delivery to the MIDI input hooks.
#include <gtest/gtest.h>

#include <vector>

#include "test_sched_support.h"

namespace {

struct HookCall {
    char hook;  // 'r' raw input, 'i' input, 'm' mapping
    long phase;
    // Copied during the call, so the record does not depend on how long the packet's memory lives.
    std::vector<unsigned char> data;  // what the hook was handed (raw: the length given)
    t_atom_long kind;
    t_atom_long channel;
    double time;  // the scheduler's time during the call
    char in_sysex;
};
std::vector<HookCall> g_hook_calls;

void raw_hook(long phase, t_scheduler* s, t_midi_status* status, t_midiin_port* port, unsigned char* data,
              long length)
{
    g_hook_calls.push_back({'r', phase, std::vector<unsigned char>(data, data + length), status->kind, status->channel,
                       s->time, port->in_sysex});
}
void input_hook(t_scheduler* s, t_midi_status* status, t_midiin_port* port, unsigned char* data)
{
    // This hook gets no length, so only the first byte is recorded. It shows whether a status byte
    // was skipped.
    g_hook_calls.push_back({'i', 0, {data[0]}, status->kind, status->channel, s->time, port->in_sysex});
}
// Gets no scheduler, so the recorded time is a fixed 0.0 and means nothing.
void mapping_hook(t_midi_status* status, t_midiin_port* port, unsigned char* data)
{
    g_hook_calls.push_back({'m', 0, {data[0]}, status->kind, status->channel, 0.0, port->in_sysex});
}

class SchedMidi : public kiv::test::SchedFixture {
protected:
    t_midiin_port port{};

    void SetUp() override
    {
        // The base setup has to run first, because resetting the scheduler drops the hooks
        // installed below.
        SchedFixture::SetUp();
        g_hook_calls.clear();
        sched_set_midiin_sendinput_method(raw_hook);
        sched_set_stdin_sendinput_method(input_hook);
        sched_set_stdin_handlemapping_method(mapping_hook);
        kiv::sched::midi_seam_set_usingdriver(true);
    }

    void push(std::vector<unsigned char> bytes, double time)
    {
        kiv::sched::midi_seam_push(&port, 0, bytes.data(), long(bytes.size()), time);
    }

    std::vector<char> hooks() const
    {
        std::vector<char> out;
        for (const HookCall& c : g_hook_calls)
            out.push_back(c.hook);
        return out;
    }
};

TEST_F(SchedMidi, StalePacketsGetThePollTime)
{
    const struct {
        double age;
        double expected_age;
    } cases[] = {{1500.0, 0.0}, {1000.5, 0.0}, {500.0, 500.0}, {0.0, 0.0}};
    for (const auto& c : cases) {
        g_hook_calls.clear();
        // A packet 1000.5 ms old is stale and runs at the poll's time of 10000, while one 500 ms
        // old keeps its own time, 9500.
        push({0x90, 60, 100}, 10000.0 - c.age);
        poll_at(10000.0);
        ASSERT_EQ(hooks(), (std::vector<char>{'r', 'm', 'i'})) << c.age;
        EXPECT_EQ(g_hook_calls[2].time, 10000.0 - c.expected_age) << c.age;
        // The packet's time holds only during the delivery; afterwards the scheduler is back at
        // the poll's time.
        EXPECT_EQ(g->time, 10000.0);
    }
}

TEST_F(SchedMidi, StatusBytesSetKindAndChannelWithThePortOffset)
{
    port.channel_offset = 16;
    push({0x93, 64, 90}, 100.0);
    poll_at(100.0);
    ASSERT_EQ(hooks(), (std::vector<char>{'r', 'm', 'i'}));
    EXPECT_EQ(g_hook_calls[0].phase, 2);
    EXPECT_EQ(g_hook_calls[0].data, (std::vector<unsigned char>{0x93, 64, 90}));
    // The status byte 0x93 splits into 9 and 3: the kind counts from 8, so 9 gives 1, and the
    // channel is 3 plus the port's offset of 16, which makes 19.
    EXPECT_EQ(g_hook_calls[2].kind, 1);
    EXPECT_EQ(g_hook_calls[2].channel, 19);
    EXPECT_EQ(g_hook_calls[2].data[0], 64);  // the status byte is skipped
    EXPECT_EQ(g_hook_calls[1].data[0], 64);
    EXPECT_EQ(port.length, 3);
}

TEST_F(SchedMidi, RealTimeBytesGoOnlyToRawInputPhaseOne)
{
    for (unsigned char b : {0xF8, 0xFA, 0xFE}) {
        g_hook_calls.clear();
        // The extra 0x11 shows that a real-time byte is handed on alone, whatever follows it in
        // the packet.
        push({b, 0x11}, 50.0);
        poll_at(50.0);
        ASSERT_EQ(hooks(), std::vector<char>{'r'}) << int(b);
        EXPECT_EQ(g_hook_calls[0].phase, 1);
        EXPECT_EQ(g_hook_calls[0].data, std::vector<unsigned char>{b});
    }
}

TEST_F(SchedMidi, SystemExclusiveRunsUntilItsEndByte)
{
    push({0xF0, 0x7E, 0x01}, 10.0);  // no end yet
    push({0x02, 0x03, 0xF7}, 10.0);  // continuation with the end byte
    poll_at(10.0);
    // Each packet gives raw input, mapping, input and then a closing raw call with phase 3, so
    // indexes 0 to 3 belong to the first packet and 4 to 7 to the second.
    ASSERT_EQ(hooks(), (std::vector<char>{'r', 'm', 'i', 'r', 'r', 'm', 'i', 'r'}));
    EXPECT_EQ(g_hook_calls[0].phase, 2);
    EXPECT_EQ(g_hook_calls[2].data[0], 0xF0);  // kept as it is
    EXPECT_EQ(g_hook_calls[3].phase, 3);
    EXPECT_EQ(g_hook_calls[3].data.size(), 3u);
    // Still set although this packet holds the end byte: the flag is cleared only after the input
    // hook has run.
    EXPECT_EQ(g_hook_calls[6].in_sysex, 1);
    EXPECT_EQ(g_hook_calls[7].phase, 3);
    EXPECT_EQ(port.in_sysex, 0);
}

TEST_F(SchedMidi, LongPacketsArriveWholeAndTheirBlockIsFreed)
{
    std::vector<unsigned char> bytes{0xF0};
    // Adds 38 data bytes, all below 0x80 so that none reads as a status byte; with the start and
    // end bytes the packet has 40.
    for (int i = 1; i < 39; ++i)
        bytes.push_back(static_cast<unsigned char>(i));
    bytes.push_back(0xF7);
    push(bytes, 0.0);
    poll_at(0.0);
    ASSERT_FALSE(g_hook_calls.empty());
    EXPECT_EQ(g_hook_calls[0].data, bytes);
    EXPECT_EQ(port.in_sysex, 0);
}

TEST_F(SchedMidi, OnePacketPerIterationWithinTheThrottle)
{
    const struct {
        long throttle;
        bool driver;
        int packets;
        int delivered;
    } cases[] = {{40, true, 3, 3}, {2, true, 3, 2}, {0, true, 3, 0}, {40, false, 3, 0}};
    for (const auto& c : cases) {
        reset_scheduler();
        // Only the input hook is put back after the reset, so each delivered packet leaves exactly
        // one record and the size counts packets.
        sched_set_stdin_sendinput_method(input_hook);
        kiv::sched::midi_seam_set_usingdriver(c.driver);
        g_hook_calls.clear();
        // Each packet uses up one iteration: a throttle of 2 delivers two of three, and 0 delivers
        // none. Without the driver nothing is delivered, even with iterations to spare.
        sched_setpollthrottle(c.throttle, nullptr);
        for (int i = 0; i < c.packets; ++i)
            push({0x80, 1, 2}, 0.0);
        poll_at(0.0);
        EXPECT_EQ(int(g_hook_calls.size()), c.delivered) << c.throttle << " " << c.driver;
    }
}

TEST_F(SchedMidi, DirectDeliveryHasNoMappingAndSetsTheSchedulersTime)
{
    unsigned char bytes[] = {0xB2, 7, 100};
    sched_midipacket_scheduler(&port, bytes, 3, nullptr, 321.0);
    EXPECT_EQ(hooks(), (std::vector<char>{'r', 'i'}));
    EXPECT_EQ(g->time, 321.0);
    // The port points at the caller's own buffer, not at a copy.
    EXPECT_EQ(port.data, bytes);
    // 0xB2 gives kind 0xB - 8 = 3 and channel 2, with no port offset to add.
    EXPECT_EQ(g_hook_calls[1].kind, 3);
    EXPECT_EQ(g_hook_calls[1].channel, 2);

    g_hook_calls.clear();
    sched_midipacket_scheduler(nullptr, bytes, 3, nullptr, 1.0);  // no port: nothing
    sched_midipacket_scheduler(&port, bytes, 0, nullptr, 2.0);    // no bytes: nothing to hand on
    EXPECT_TRUE(g_hook_calls.empty());
}

}  // namespace
