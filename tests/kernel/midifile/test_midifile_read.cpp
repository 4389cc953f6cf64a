// Reading Standard MIDI Files: merging tracks, meta events and the first tempo, times in
// seconds, which files are kept, and files that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midifile_support.h"
#include "support/log_capture.h"

namespace {

using namespace kiv::test;

// Three tracks, one note each, starting at ticks 0, 240 and 120 (480 per quarter, 120 bpm).
std::string three_tracks(int format = 1)
{
    return smf(format, 480,
               {track(tempo(0, 500000) + message(0, {0x90, 60, 100}) + message(480, {0x80, 60, 0})),
                track(message(240, {0x91, 62, 100}) + message(480, {0x81, 62, 0})),
                track(message(120, {0x92, 64, 100}) + message(480, {0x82, 64, 0}))});
}

TEST_F(MidiFileTest, TracksMergeInTimeOrderWithTimesInSeconds)
{
    ASSERT_EQ(read_bytes("three.mid", three_tracks()), 0);
    // Meta events are dropped by default; notes come in time order from all tracks.
    const std::vector<Event> e = events();
    ASSERT_EQ(e.size(), 6u);
    const double ms[] = {0, 125, 250, 500, 625, 750};
    const int status[] = {0x90, 0x92, 0x91, 0x80, 0x82, 0x81};
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(e[i].ms, ms[i], 1e-6);
        EXPECT_EQ(static_cast<unsigned char>(e[i].data[0]), status[i]);
        EXPECT_EQ(e[i].data.size(), 3u);
    }
    EXPECT_EQ(jmidifile_getnumevents(x), 6);
}

// Whether the file is kept shows in a format-1 write: a kept file gives back its tracks; without
// one the events are written as a single track.
TEST_F(MidiFileTest, OnlyFilesOfSeveralTracksAreKept)
{
    struct Case {
        const char* name;
        std::string file;
        size_t tracks_written;
    };
    const Case cases[] = {
        {"type 1, three tracks", three_tracks(1), 3},
        {"type 0", smf(0, 480, {track(message(0, {0x90, 60, 100}) + message(480, {0x80, 60, 0}))}), 1},
        {"type 1, one track", smf(1, 480, {track(message(0, {0x90, 60, 100}) + message(480, {0x80, 60, 0}))}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(read_bytes("in.mid", c.file), 0);
        ASSERT_EQ(jmidifile_write(x, "out.mid", folder, 1), 0);
        const ReadBack back = read_back(read_file(native("out.mid")));
        EXPECT_EQ(back.format, 1);
        EXPECT_EQ(back.division, 960);
        EXPECT_EQ(back.tracks.size(), c.tracks_written);
    }
}

TEST_F(MidiFileTest, FirstTempoComesFromReadsWithMetaEvents)
{
    struct Case {
        const char* name;
        bool meta;
        std::string first_track;
        t_kiv_err result;
        double tempo;
        size_t events;
    };
    const std::string notes = message(0, {0x90, 60, 100}) + message(480, {0x80, 60, 0});
    // Each case reads after the one before: without meta events the tempo stays as it was.
    const Case cases[] = {
        {"500,000 us", true, tempo(0, 500000) + notes, 0, 120, 3},
        {"no meta: tempo and text dropped, tempo kept", false, tempo(0, 1000000) + text(0, "hi") + notes, 0, 120, 2},
        {"1,000,000 us", true, tempo(0, 1000000) + text(0, "hi") + notes, 0, 60, 4},
        {"no tempo event", true, notes, -1, 0, 2},
        {"tempo 0 is no tempo", true, tempo(0, 0) + notes, -1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jmidifile_includemeta(x, c.meta);
        ASSERT_EQ(read_bytes("t.mid", smf(0, 480, {track(c.first_track)})), 0);
        double bpm = -1;
        EXPECT_EQ(jmidifile_getfirsttempoevent(x, &bpm), c.result);
        EXPECT_DOUBLE_EQ(bpm, c.tempo);
        // The end of track is a meta event too.
        EXPECT_EQ(size_t(jmidifile_getnumevents(x)), c.events + (c.meta ? 1 : 0));
    }
}

TEST_F(MidiFileTest, TempoChangesSetTheSeconds)
{
    // 120 bpm for the first quarter, then 60 bpm: the second quarter takes a whole second.
    ASSERT_EQ(read_bytes("tempo.mid", smf(1, 480, {track(tempo(0, 500000) + tempo(480, 1000000)),
                                                    track(message(480, {0x90, 60, 100}) +
                                                          message(480, {0x80, 60, 0}))})),
              0);
    const std::vector<Event> e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NEAR(e[0].ms, 500, 1e-6);
    EXPECT_NEAR(e[1].ms, 1500, 1e-6);
}

TEST_F(MidiFileTest, ANoteOnStillSoundingGetsANoteOffBeforeTheNext)
{
    ASSERT_EQ(read_bytes("open.mid", smf(0, 480, {track(message(0, {0x90, 60, 100}) + message(480, {0x90, 60, 90}) +
                                                        message(0, {0x90, 61, 90}) + message(480, {0x80, 60, 0}))})),
              0);
    const std::vector<Event> e = events();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].data, bytes({0x80, 60, 0}));
    EXPECT_DOUBLE_EQ(e[1].ms, 500);
    EXPECT_EQ(e[2].data, bytes({0x90, 60, 90}));
    // Key bytes past 127 on the last channel, as a damaged file may carry them.
    ASSERT_EQ(read_bytes("keys.mid", smf(0, 480, {track(message(0, {0x9F, 0xFB, 100}) + message(1, {0x9F, 0xFB, 100}))})),
              0);
    // Both notes and the note-off between them.
    EXPECT_GE(jmidifile_getnumevents(x), 3);
}

// Many tempo changes spread over tracks, and one key struck again and again without release:
// each costs a pass over the events, never one per pair of events.
TEST_F(MidiFileTest, LargeFilesReadInOnePass)
{
    constexpr int kCount = 100000;
    std::string tempos;
    std::string notes;
    for (int i = 0; i < kCount; ++i) {
        tempos += tempo(1, 400000 + i);
        notes += message(1, {0x90, 60, 100});
    }
    ASSERT_EQ(read_bytes("large.mid", smf(1, 480, {track(tempos), track(tempos), track(notes)})), 0);
    EXPECT_EQ(jmidifile_getnumevents(x), 2 * kCount - 1);
    ASSERT_EQ(jmidifile_write(x, "large_out.mid", folder, 1), 0);
    EXPECT_EQ(read_back(read_file(native("large_out.mid"))).tracks.size(), 3u);
}

TEST_F(MidiFileTest, RefusedFilesChangeNothing)
{
    ASSERT_EQ(read_bytes("good.mid", three_tracks()), 0);
    const std::string good = three_tracks();
    const std::string header = good.substr(0, 14);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "not a midi file at all"},
        {"header only, three tracks promised", header},
        {"truncated in a track", good.substr(0, good.size() - 5)},
        {"track length past the end", header + "MTrk" + be32(0x7FFFFFF0) + bytes({0, 0x90, 60, 100})},
        {"track length of 4 GB", header + "MTrk" + be32(0xFFFFFFFF) + bytes({0, 0x90, 60, 100})},
        {"header length past the end", "MThd" + be32(0xFFFFFF00) + good.substr(8)},
        {"zero ticks per quarter", smf(0, 0, {track(message(0, {0x90, 60, 100}))})},
        {"frames with no subframes", smf(0, 0xE700, {track(message(0, {0x90, 60, 100}))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(read_bytes("bad.mid", c.bytes), -1);
        EXPECT_EQ(jmidifile_getnumevents(x), 6);
        EXPECT_TRUE(log.contains("is no MIDI file"));
    }
    EXPECT_EQ(jmidifile_read(x, "missing.mid", folder), -1);
    EXPECT_EQ(jmidifile_read(x, nullptr, folder), -1);
    EXPECT_EQ(jmidifile_read(x, "", folder), -1);
    EXPECT_EQ(jmidifile_getnumevents(x), 6);
}

TEST_F(MidiFileTest, FilesAreFoundByPathNameOrInAFolder)
{
    write_file(native("named.mid"), three_tracks());
    struct Case {
        const char* name;
        std::string file;
        short path;
        t_kiv_err result;
    };
    const Case cases[] = {
        {"name in the folder", "named.mid", folder, 0},
        {"path name, path 0", kernel("named.mid"), 0, 0},
        {"native path name, path 0", native("named.mid"), 0, 0},
        {"path name into a missing folder", kernel("nowhere/named.mid"), 0, -1},
        {"separator in a name of a folder", "sub/named.mid", folder, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jmidifile_clear(x);
        EXPECT_EQ(jmidifile_read(x, c.file.c_str(), c.path), c.result);
        EXPECT_EQ(jmidifile_getnumevents(x), c.result == 0 ? 6 : 0);
    }
}

}  // namespace
