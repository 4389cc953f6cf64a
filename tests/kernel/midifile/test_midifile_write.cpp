// Writing Standard MIDI Files: seconds to ticks with and without tempo changes, the tracks of
// each format, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "midifile_support.h"
#include "support/log_capture.h"

namespace {

using namespace kiv::test;
using Ticks = std::vector<std::pair<unsigned, std::string>>;

// The file's events without the end of track.
Ticks without_end(Ticks t)
{
    if (!t.empty() && t.back().second == bytes({0xFF, 0x2F}))
        t.pop_back();
    return t;
}

TEST_F(MidiFileTest, SecondsBecomeTicksAt120BeatsPerMinute)
{
    add({0x90, 0x3C, 0x64}, 0);
    add({0x90, 0x3E, 0x64}, 500);
    add({0x90, 0x40, 0x64}, 1000);
    ASSERT_EQ(jmidifile_write(x, "out.mid", folder, 0), 0);
    const ReadBack back = read_back(read_file(native("out.mid")));
    EXPECT_EQ(back.format, 0);
    EXPECT_EQ(back.division, 960);
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_EQ(without_end(back.tracks[0]),
              (Ticks{{0, bytes({0x90, 0x3C, 0x64})}, {960, bytes({0x90, 0x3E, 0x64})}, {1920, bytes({0x90, 0x40, 0x64})}}));
}

// A tempo change to 60 bpm at 0.4 s (tick 768 of 960 at 120 bpm) with notes at 0 and 0.5 s
// (tick 864 of the file).
TEST_F(MidiFileTest, TempoChangesConvertTheGapAtTheTempoAtItsEnd)
{
    const std::string on = bytes({0x90, 60, 100});
    const std::string on2 = bytes({0x90, 62, 100});
    const std::string change = bytes({0xFF, 0x51, 0x0F, 0x42, 0x40});
    struct Case {
        const char* name;
        std::string file;
        bool meta;
        t_atom_long format;
        size_t track;
        Ticks expected;
    };
    const Case cases[] = {
        // The tempo map comes from another track: the whole 0.5 s is taken at 60 bpm.
        {"tempo in another track", smf(1, 960, {track(tempo(768, 1000000)), track(message(0, {0x90, 60, 100}) +
                                                                                   message(864, {0x90, 62, 100}))}),
         false, 1, 1, {{0, on}, {480, on2}}},
        // The tempo event is itself an event of the track and splits the gap: 768 + 96.
        {"tempo in the same track",
         smf(0, 960, {track(message(0, {0x90, 60, 100}) + tempo(768, 1000000) + message(96, {0x90, 62, 100}))}),
         true, 0, 0, {{0, on}, {768, change}, {864, on2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jmidifile_includemeta(x, c.meta);
        ASSERT_EQ(read_bytes("in.mid", c.file), 0);
        ASSERT_EQ(jmidifile_write(x, "out.mid", folder, c.format), 0);
        const ReadBack back = read_back(read_file(native("out.mid")));
        ASSERT_GT(back.tracks.size(), c.track);
        EXPECT_EQ(without_end(back.tracks[c.track]), c.expected);
    }
}

TEST_F(MidiFileTest, RecordedChannelsBecomeTracksOfTheKeptFile)
{
    // Two tracks: tempo, and notes on channel 1.
    ASSERT_EQ(read_bytes("in.mid", smf(1, 960, {track(tempo(0, 500000)),
                                                 track(message(0, {0x90, 60, 100}) + message(960, {0x80, 60, 0}))})),
              0);
    add({0x91, 0x40, 0x50}, 250);  // channel 2: a track of its own
    add({0x90, 0x41, 0x50}, 750);  // channel 1: joins the track holding channel 1
    add({0xF0, 0x01, 0xF7}, 100);  // no channel: joins the first track
    ASSERT_EQ(jmidifile_write(x, "out.mid", folder, 1), 0);
    const ReadBack back = read_back(read_file(native("out.mid")));
    ASSERT_EQ(back.tracks.size(), 3u);
    EXPECT_EQ(without_end(back.tracks[0]),
              (Ticks{{0, bytes({0xFF, 0x51, 0x07, 0xA1, 0x20})}, {192, bytes({0xF0, 0x01, 0xF7})}}));
    EXPECT_EQ(without_end(back.tracks[1]), (Ticks{{0, bytes({0x90, 60, 100})},
                                                  {960, bytes({0x80, 60, 0})},
                                                  {1440, bytes({0x90, 0x41, 0x50})}}));
    EXPECT_EQ(without_end(back.tracks[2]), (Ticks{{480, bytes({0x91, 0x40, 0x50})}}));
}

TEST_F(MidiFileTest, WrittenFilesReadBack)
{
    add({0x90, 0x3C, 0x64}, 0);
    add({0x80, 0x3C, 0x00}, 1000);
    ASSERT_EQ(jmidifile_write(x, "round.mid", folder, 0), 0);
    fresh();
    ASSERT_EQ(jmidifile_read(x, "round.mid", folder), 0);
    const std::vector<Event> e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[1].ms, 1000, 1e-6);
}

TEST_F(MidiFileTest, RefusedWritesLeaveNoFile)
{
    struct Case {
        const char* name;
        bool events;
        std::string file;
        short path;
        t_atom_long format;
    };
    const Case cases[] = {
        {"no events", false, "a.mid", folder, 0},
        {"no name", true, "", folder, 0},
        {"missing folder", true, kernel("nowhere/a.mid"), 0, 0},
        {"format 3", true, "a.mid", folder, 3},
        {"format -1", true, "a.mid", folder, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.events)
            add({0x90, 0x3C, 0x64});
        EXPECT_EQ(jmidifile_write(x, c.file.c_str(), c.path, c.format), -1);
        EXPECT_FALSE(std::filesystem::exists(native("a.mid")));
    }
}

TEST_F(MidiFileTest, AFailedWriteKeepsTheOldFile)
{
    const std::string old(64, 'o');
    write_file(native("keep.mid"), old);
    for (int i = 0; i < 200; ++i)
        add({0xB0, 0x07, i & 0x7F}, i * 10.0);
    {
        FileSizeLimit limit(100);
        EXPECT_EQ(jmidifile_write(x, "keep.mid", folder, 0), -1);
    }
    EXPECT_EQ(read_file(native("keep.mid")), old);
    // No half-written file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(native()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
    ASSERT_EQ(jmidifile_write(x, "keep.mid", folder, 0), 0);
    EXPECT_EQ(read_back(read_file(native("keep.mid"))).tracks.at(0).size(), 201u);
}

}  // namespace
