// The midiparse box: byte streams split into values, with running status.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

// Feeds the bytes (one "int" each; "b" a bang) and returns every output as "<outlet>: text",
// in the order sent.
Log parse_bytes(void* x, const char* bytes)
{
    // Each catcher keeps a pointer to the log of its Caught, so the Caught objects are held by
    // pointer: growth of the vector then moves the pointers and not the logs.
    std::vector<std::unique_ptr<Caught>> outs;
    Log log;
    for (long n = 0; n < 8; ++n) {
        outs.push_back(std::make_unique<Caught>(x, n));
        static_cast<Catcher*>(outs.back()->object())->log = &outs.back()->log;
    }
    std::istringstream in(bytes);
    std::string word;
    while (in >> word) {
        if (word == "b")
            send(x, "bang");
        else
            send(x, ("int " + word).c_str());
        // Merge in sending order: each step's outputs, rightmost outlet first as sent.
        for (long n = 7; n >= 0; --n)
            for (const std::string& s : outs[static_cast<size_t>(n)]->log)
                log.push_back(std::to_string(n) + ": " + s);
        // Emptied after each word, so that an output is merged once, in the step of the byte that
        // completed its message.
        for (auto& o : outs)
            o->log.clear();
    }
    // The box belongs to the caller and outlives the catchers, which must therefore be off its
    // outlets before outs is destroyed.
    for (auto& o : outs)
        o->disconnect();
    return log;
}

// A message goes out with its last data byte, and the status then stays for the next: after 144 60
// 100, the bytes 62 90 make a second note. Program change and aftertouch need one data byte, the
// others two. A note-off reaches outlet 0 with velocity 0, while "midievent" keeps its bytes as
// received. Bends are lsb + 128 * msb - 8192; at resolution 1, bytes 127 63 give -1, and -1 / 8192
// is -0.00012207.
TEST(MidiParse, StreamsGiveValuesWithRunningStatus)
{
    const struct {
        const char* hires;
        const char* bytes;
        Log expected;
    } rows[] = {
        {"0", "144 60 100 62 90",
         {"7: midievent 144 60 100", "6: int 1", "0: list 60 100", "7: midievent 144 62 90", "6: int 1",
          "0: list 62 90"}},
        {"0", "129 60 64", {"7: midievent 129 60 64", "6: int 2", "0: list 60 0"}},
        {"0", "176 7 248 100", {}},  // the clock byte replaced the running status
        {"0", "176 7 b 100", {}},    // so does a bang
        {"0", "60 100", {}},         // no status yet
        {"0", "240 1 2 247", {}},
        {"0", "163 10 20", {"7: midievent 163 10 20", "6: int 4", "1: list 10 20"}},
        {"0", "191 1 2", {"7: midievent 191 1 2", "6: int 16", "2: list 1 2"}},
        {"0", "192 5 6", {"7: midievent 192 5", "6: int 1", "3: int 5", "7: midievent 192 6", "6: int 1", "3: int 6"}},
        {"0", "208 33", {"7: midievent 208 33", "6: int 1", "4: int 33"}},
        {"0", "224 0 64", {"7: midievent 224 0 64", "6: int 1", "5: int 64"}},
        {"2", "224 0 64 127 127 0 0",
         {"7: midievent 224 0 64", "6: int 1", "5: int 0", "7: midievent 224 127 127", "6: int 1", "5: int 8191",
          "7: midievent 224 0 0", "6: int 1", "5: int -8192"}},
        {"1", "224 0 64 127 127 0 0 127 63",
         {"7: midievent 224 0 64", "6: int 1", "5: float 0", "7: midievent 224 127 127", "6: int 1", "5: float 1",
          "7: midievent 224 0 0", "6: int 1", "5: float -1", "7: midievent 224 127 63", "6: int 1",
          "5: float -0.00012207"}},
    };
    for (const auto& r : rows) {
        // A new box for each row, since a running status left by one row would give meaning to the
        // first data bytes of the next.
        void* x = make_box("midiparse", (std::string("@hires ") + r.hires).c_str());
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(parse_bytes(x, r.bytes), r.expected) << r.hires << " | " << r.bytes;
        object_free(x);
    }
}

TEST(MidiParse, FloatsAreTruncatedAndDataBytesMasked)
{
    void* x = make_box("midiparse", "");
    ASSERT_NE(x, nullptr);
    Caught note(x, 0);
    // Rounding would turn 60.7 into 61 and the list into "61 100"; truncation keeps note 60.
    send(x, "float 144.9");
    send(x, "float 60.7");
    send(x, "int 100");
    EXPECT_EQ(note.log, (Log{"list 60 100"}));
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
