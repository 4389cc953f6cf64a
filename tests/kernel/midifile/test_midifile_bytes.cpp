// Assembling messages byte by byte: results, the messages added, and corrupt streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midifile_support.h"
#include "support/log_capture.h"

namespace {

using namespace kiv::test;

// One byte stream with the outcome expected from a fresh object. Each byte has its own entry in
// results: 0 while nothing is added, otherwise the number of stream bytes the finished message
// took.
struct StreamCase {
    const char* name;
    std::vector<int> stream;
    // With running status the count leaves out the status byte that was not sent: 90 3C 64 3E 64
    // gives 0, 0, 3, 0, 2, although the second message is stored with all three bytes.
    std::vector<t_atom_long> results;
    std::vector<std::string> added;
    const char* logged;  // null: nothing expected
};

TEST_F(MidiFileTest, StreamsBecomeMessages)
{
    // Single-byte messages differ: clock (F8) is added at once and returns 1, while system reset
    // (FF) returns 0 and adds nothing.
    const StreamCase cases[] = {
        {"note on", {0x90, 0x3C, 0x64}, {0, 0, 3}, {bytes({0x90, 0x3C, 0x64})}, nullptr},
        {"program change", {0xC5, 0x07}, {0, 2}, {bytes({0xC5, 0x07})}, nullptr},
        {"running status", {0x90, 0x3C, 0x64, 0x3E, 0x64, 0x40, 0x00}, {0, 0, 3, 0, 2, 0, 2},
         {bytes({0x90, 0x3C, 0x64}), bytes({0x90, 0x3E, 0x64}), bytes({0x90, 0x40, 0x00})}, nullptr},
        {"system exclusive, added whole at its end", {0xF0, 0x7E, 0x01, 0x02, 0xF7}, {0, 0, 0, 0, 5},
         {bytes({0xF0, 0x7E, 0x01, 0x02, 0xF7})}, nullptr},
        {"song position waits for its data", {0xF2, 0x10, 0x20}, {0, 0, 3}, {bytes({0xF2, 0x10, 0x20})}, nullptr},
        {"clock", {0xF8}, {1}, {bytes({0xF8})}, nullptr},
        {"data byte into a fresh object", {0x3C}, {0}, {}, "unknown status byte 0"},
        {"data bytes are dropped, the next message is whole", {0x3C, 0x64, 0x90, 0x3C, 0x64}, {0, 0, 0, 0, 3},
         {bytes({0x90, 0x3C, 0x64})}, "unknown status byte 0"},
        {"a system message ends running status", {0xF8, 0x3C}, {1, 0}, {bytes({0xF8})}, "unknown status byte 0"},
        {"a new status drops an incomplete message", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {0, 0, 0, 0, 3},
         {bytes({0x80, 0x3C, 0x00})}, "jmidifile_addbytes: status byte should be first"},
        {"end without start", {0xF7, 0x3C}, {0, 0}, {}, "jmidifile_addbytes: end sysex without start"},
        {"system reset is not stored", {0xFF, 0xC0, 0x01}, {0, 0, 2}, {bytes({0xC0, 0x01})}, nullptr},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The object remembers the status and any partial message between calls, so a shared one
        // would let one case leak into the next.
        fresh();
        LogCapture log;
        std::vector<t_atom_long> results;
        for (int b : c.stream) {
            // All bytes carry the same time, so each added event must show 250 whichever byte its
            // time is taken from.
            const t_midifile_byte rec{250, static_cast<unsigned char>(b)};
            results.push_back(jmidifile_addbyte(x, &rec));
        }
        EXPECT_EQ(results, c.results);
        std::vector<std::string> added;
        for (const Event& e : events()) {
            added.push_back(e.data);
            EXPECT_DOUBLE_EQ(e.ms, 250);
        }
        EXPECT_EQ(added, c.added);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        }
    }
}

TEST_F(MidiFileTest, LongSystemExclusiveGrowsTheBuffer)
{
    std::string sent = bytes({0xF0});
    EXPECT_EQ(add({0xF0}), std::vector<t_atom_long>{0});
    // The mask keeps each value below 0x80; a higher byte would be a status byte and break off the
    // message.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(add({i & 0x7F}), std::vector<t_atom_long>{0});
        sent.push_back(char(i & 0x7F));
    }
    sent.push_back(char(0xF7));
    // The start byte, 1000 data bytes and the end byte make 1002.
    EXPECT_EQ(add({0xF7}), std::vector<t_atom_long>{1002});
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].data, sent);
}

TEST_F(MidiFileTest, AddedMessagesJoinTheEventsReadInTimeOrder)
{
    ASSERT_EQ(read_bytes("one.mid", smf(0, 480, {track(message(0, {0x90, 60, 100}) + message(960, {0x80, 60, 0}))})),
              0);
    // The file has no tempo event, so the standard 120 bpm applies: 960 ticks at 480 per quarter
    // are two quarters, or 1000 ms. The message at 500 ms therefore belongs between the two notes
    // read, at index 1.
    EXPECT_EQ(add({0xB0, 0x07, 0x40}, 500), (std::vector<t_atom_long>{0, 0, 3}));
    const std::vector<Event> e = events();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].data, bytes({0xB0, 0x07, 0x40}));
    EXPECT_DOUBLE_EQ(e[1].ms, 500);
}

}  // namespace
