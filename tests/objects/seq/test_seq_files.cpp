// The seq box's files: the text form, MIDI files with meta events, and their errors; "print",
// "delay" and "addeventdelay".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/seq/seq_test_support.h"
#include "seq/seq.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

using SeqFiles = SeqBoxTest;

// The last event has two bytes and the others three, so both lengths pass through reading and
// writing.
const char* const kThreeEvents = "0 144 60 100;\n150 176 7 99;\n400 192 5;\n";

TEST_F(SeqFiles, TextFilesReadAndWriteBack)
{
    write_file("in.txt", kThreeEvents);
    file_message(x, "read", "in.txt");
    // Taking the console empties it, so each later check sees only newer lines. Reading posts the
    // bare file name, while writing posts the whole path.
    EXPECT_EQ(console().take(), Log{"reading in.txt"});
    const Log events{"midiseq:", "(0) 144 60 100", "(150) 176 7 99", "(400) 192 5"};
    EXPECT_EQ(printed(x), events);

    file_message(x, "write", "out.txt");
    EXPECT_EQ(console().take(), Log{"writing: " + path("out.txt")});
    // The text form comes back byte for byte, including the line ends and the times.
    EXPECT_EQ(read_file("out.txt"), kThreeEvents);
    void* y = make_box("seq", "");
    file_message(y, "read", "out.txt");
    EXPECT_EQ(printed(y), events);
    object_free(y);
}

TEST_F(SeqFiles, MidiNamesGetTheirSuffixAndReadBack)
{
    write_file("in.txt", kThreeEvents);
    file_message(x, "read", "in.txt");
    const struct {
        const char* name;
        const char* file;
    } rows[] = {{"plain", "plain.mid"}, {"song.mid", "song.mid"}, {"song.midi", "song.midi"}};
    for (const auto& r : rows) {
        file_message(x, "write", r.name);
        EXPECT_EQ(read_file(r.file).substr(0, 4), "MThd") << r.name;
        // The path is the box's creation argument here, so no "read" message is needed before
        // printing.
        void* y = make_box("seq", path(r.file).c_str());  // read at creation
        ASSERT_NE(y, nullptr);
        // The MIDI form adds one event that the text form lacks, at the time of the last event,
        // 400 ms.
        EXPECT_EQ(printed(y), (Log{"midiseq:", "(0) 144 60 100", "(150) 176 7 99", "(400) 192 5",
                                   "(400) -> meta event"}))  // the end of the track
            << r.name;
        object_free(y);
    }
    // The suffix is added to the name rather than a second file being written under the bare name.
    EXPECT_FALSE(std::filesystem::exists(path("plain")));
}

TEST_F(SeqFiles, BadFilesPostClearErrors)
{
    // Each row gives the file, the console lines and what "print" shows afterwards. In "cut.txt"
    // the third event lacks a byte, so the two complete ones are kept. In "order.txt" the line "0
    // 61 90" has no status byte and takes 144 from the line before it in the file, although it
    // sorts ahead of that line; "5 2 3" takes 176 likewise.
    const struct {
        const char* file;  // written with the contents first, unless contents is null
        const char* contents;
        Log posted;
        Log printed;
    } rows[] = {
        {"cut.txt", "0 144 60 100;\n10 144 62 100;\n20 144 64", {"reading @", "error: bad MIDI file (truncated)"},
         {"midiseq:", "(0) 144 60 100", "(10) 144 62 100"}},
        {"junk.txt", "hello ; ; 5 ; 1.5 999 3 x 4 ;",
         {"reading @", "error: line 1: the time is not a number, line skipped: hello"}, {"no sequence"}},
        // A line whose time is not a number is skipped whole: its bytes do not become a time.
        {"nan.txt", "0 144 60 100;\nnan 144 62 1;\n10 144 64 100;",
         {"reading @", "error: line 2: the time is not a number, line skipped: nan 144 62 1"},
         {"midiseq:", "(0) 144 60 100", "(10) 144 64 100"}},
        // Lines out of time order: assembled in file order (running status across lines),
        // kept in time order.
        {"order.txt", "10 144 60 100; 0 61 90; 5 176 7 1; 5 2 3;", {"reading @"},
         {"midiseq:", "(0) 144 61 90", "(5) 176 7 1", "(5) 176 2 3", "(10) 144 60 100"}},
        // A far time is kept (and printed as at most 10^15 ms).
        {"far.txt", "100000000000000000 144 60 100; 5 144 62 1;", {"reading @"},
         {"midiseq:", "(5) 144 62 1", "(1000000000000000) 144 60 100"}},
        {"missing.txt", nullptr, {"error: could not locate %"}, {"no sequence"}},
        {"fake.mid", "MThd but not really", {"error: @: can't open"}, {"no sequence"}},
    };
    for (const auto& r : rows) {
        // A new box for each row makes "no sequence" mean that this file gave no events, with
        // nothing left from the row before.
        void* y = make_box("seq", "");
        if (r.contents)
            write_file(r.file, r.contents);
        console().take();
        file_message(y, "read", r.file);
        Log expected;
        // The line is taken by value because its placeholder is replaced in place and the rows are
        // const.
        for (std::string l : r.posted) {
            // "@": the name as found; "%": the whole path name as given.
            if (const size_t at = l.find('@'); at != std::string::npos)
                l.replace(at, 1, r.file);
            if (const size_t at = l.find('%'); at != std::string::npos)
                l.replace(at, 1, path(r.file));
            expected.push_back(l);
        }
        // This check has to come before printed(), which empties the console before it sends
        // "print".
        EXPECT_EQ(console().take(), expected) << r.file;
        EXPECT_EQ(printed(y), r.printed) << r.file;
        object_free(y);
    }
}

// A format-0 file at 480 ticks per quarter: tempo 60, a text event, a note at one beat.
std::string meta_file()
{
    // The lengths are given explicitly because the bytes contain zeros, at which a plain C string
    // would end. The delta time 83 60 holds seven bits per byte: 3 x 128 + 96 = 480 ticks, one
    // quarter note.
    const std::string track = std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7) +  // 1,000,000 us
                              std::string("\x00\xFF\x01\x05hello", 9) +
                              std::string("\x83\x60\x90\x3C\x64", 5) +           // 480 ticks
                              std::string("\x00\xFF\x2F\x00", 4);
    // The header's last two bytes, 01 E0, are the 480 ticks per quarter that make the note fall on
    // beat one.
    std::string f = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14) + "MTrk";
    const auto n = static_cast<unsigned>(track.size());
    // The track length is stored with its high byte first and counts only the bytes after this
    // field: 7 + 9 + 5 + 4 = 25 gives 0 0 0 25.
    f += std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
    return f + track;
}

TEST_F(SeqFiles, MetaEventsPlayOutTheMetaOutletAndSetTheTempo)
{
    write_file("meta.mid", meta_file());
    file_message(x, "read", "meta.mid");
    // A quarter note of 1,000,000 microseconds is 60 beats per minute, and reading the file
    // already sets both attributes, before any playback.
    EXPECT_EQ(object_attr_getfloat(x, gensym("sequencetempo")), 60.0);
    EXPECT_EQ(object_attr_getfloat(x, gensym("tempo")), 60.0);
    // All three outlets write into one log, so the comparison also checks the order of output
    // between them.
    Log log;
    catch_outlet(x, 0, log);
    catch_outlet(x, 1, log);
    catch_outlet(x, 2, log);
    at(100, [this] { send(x, "start"); });
    advance(5000);
    // At tempo 60 one beat lasts 1000 ms, so the note started from 100 sounds at 1100. The note's
    // bytes come out one at a time, and the bang follows at the end.
    EXPECT_EQ(log, (Log{"100 meta tempo 60", "100 meta text hello", "1100 144", "1100 60", "1100 100", "1100 bang"}));

    // With the override the file plays at the set tempo.
    object_attr_setlong(x, gensym("overridetempo"), 1);
    object_attr_setfloat(x, gensym("tempo"), 120.0);
    log.clear();
    at(6000, [this] { send(x, "start"); });
    advance(9000);
    // At tempo 120 the beat lasts 500 ms, so the note moves from 6000 to 6500. The file's tempo
    // event is still sent out, but it no longer changes the tempo attribute, as the last check
    // shows.
    EXPECT_EQ(log, (Log{"6000 meta tempo 60", "6000 meta text hello", "6500 144", "6500 60", "6500 100", "6500 bang"}));
    EXPECT_EQ(object_attr_getfloat(x, gensym("tempo")), 120.0);
}

TEST_F(SeqFiles, DelaysMoveEventsOrWarn)
{
    // A delay that would put the first event before time 0 posts a warning and leaves it at 0. The
    // 25.5 row prints as 25 because the printed time drops the fraction.
    const struct {
        const char* contents;  // null: no events
        const char* message;
        Log posted;
        const char* first;  // the first printed event afterwards
    } rows[] = {
        {nullptr, "delay 10", {"empty"}, "no sequence"},
        {nullptr, "addeventdelay 10", {"empty"}, "no sequence"},
        {kThreeEvents, "delay 500", {}, "(500) 144 60 100"},
        {kThreeEvents, "delay -5", {"cannot set delay before time 0"}, "(0) 144 60 100"},
        {kThreeEvents, "addeventdelay 25.5", {}, "(25) 144 60 100"},
        {kThreeEvents, "addeventdelay -1", {"first event delayed before time 0"}, "(0) 144 60 100"},
        {kThreeEvents, "addeventdelay 0", {}, "(0) 144 60 100"},
        {kThreeEvents, "hook 2", {}, "(0) 144 60 100"},
    };
    for (const auto& r : rows) {
        void* y = make_box("seq", "");
        if (r.contents) {
            write_file("d.txt", r.contents);
            file_message(y, "read", "d.txt");
        }
        // This discards the "reading" line, so the posted lines are those of the tested message
        // alone.
        console().take();
        send(y, r.message);
        EXPECT_EQ(console().take(), r.posted) << r.message;
        const Log p = printed(y);
        // With events, the first line is the heading and the first event is at index 1; an empty
        // box prints the single line "no sequence".
        EXPECT_EQ(p.size() > 1 ? p[1] : p.front(), r.first) << r.message;
        object_free(y);
    }
}

TEST_F(SeqFiles, PrintShowsSixteenEvents)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i * 10) + " 144 " + std::to_string(40 + i) + " 1;\n";
    write_file("many.txt", text);
    file_message(x, "read", "many.txt");
    const Log p = printed(x);
    // The 18 lines are the heading, sixteen events and the "..." that stands for the remaining
    // four. Index 16 is therefore the sixteenth event, i = 15, with time 150 and second byte 55.
    ASSERT_EQ(p.size(), 18u);
    EXPECT_EQ(p[16], "(150) 144 55 1");
    EXPECT_EQ(p[17], "...");
}

TEST(SeqPrint, EachKindOfEventHasItsLine)
{
    // The flag carries an unfinished sysex from one event to the next. F0 without a closing F7
    // leaves it set, and an event starting with F7 is a continuation only when it was set before;
    // otherwise it is reported as erroneous. Long sysex events show their first 16 bytes, then
    // "...", then the closing 247 if there is one, so the byte 16 in the last two rows is left
    // out.
    const struct {
        std::vector<unsigned char> bytes;
        bool open_before;
        const char* line;
        bool open_after;
    } rows[] = {
        {{}, false, "(12)-> empty", false},
        {{0xFF, 0x51, 3, 1, 2, 3}, false, "(12) -> meta event", false},
        {{0xF0, 1, 2, 0xF7}, false, "(12) -> sysex start -> 240 1 2 247 ", false},
        {{0xF0, 1, 2}, false, "(12) -> sysex start -> 240 1 2 ", true},
        {{0xF7, 3, 0xF7}, true, "(12) -> sysex continued -> 247 3 247 ", false},
        {{0xF7, 3}, false, "(12) -> erroneous sysex end marker", false},
        {{0xC0, 5}, false, "(12) 192 5", false},
        {{0x90, 60, 1}, false, "(12) 144 60 1", false},
        {{0xF2, 1, 2, 3}, false, "(12) -> unknown event f2", false},
        {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xF7}, false,
         "(12) -> sysex start -> 240 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ... 247", false},
        {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false,
         "(12) -> sysex start -> 240 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ... ", true},
    };
    for (const auto& r : rows) {
        // The event takes a pointer to the bytes, so this copy must stay alive until the
        // description is made.
        std::vector<unsigned char> data = r.bytes;
        // The fractional time 12.75 appears as 12 in each expected line, so a change from
        // truncating to rounding would show up here.
        const t_midifile_event e{12.75, static_cast<t_atom_long>(data.size()), data.data()};
        bool open = r.open_before;
        // The flag is passed in and updated by the call, which is why it is checked only
        // afterwards.
        EXPECT_EQ(kiv::seq::describe_event(e, open), r.line);
        EXPECT_EQ(open, r.open_after) << r.line;
    }
}

}  // namespace
}  // namespace kiv::test
