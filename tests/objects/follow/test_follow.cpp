// The follow box: following a score through skipped, extra, late and octave notes; "next";
// playback of the score's pitches; creation arguments.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "objects/seq/seq_test_support.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

// Six notes 100 ms apart: 60 62 64 65 67 69, with a controller between that is stepped over.
const char* const kScore =
    "0 144 60 100;\n100 144 62 100;\n150 176 1 2;\n200 144 64 100;\n300 144 65 100;\n"
    "400 144 67 100;\n500 144 69 100;\n";

class Follow : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        write_file("score.txt", kScore);
    }
    void* make(const std::string& args)
    {
        std::string text = args;
        const size_t at = text.find('@');
        if (at != std::string::npos)
            text.replace(at, 1, path("score.txt"));
        return make_box("follow", text.c_str());
    }
};

TEST_F(Follow, PlayedNotesReportTheirPlaceInTheScore)
{
    const struct {
        const char* args;
        const char* played;  // messages separated by ","
        Log left;
    } rows[] = {
        {"@", "follow 0, int 60", {"int 0", "int 1"}},
        {"@", "follow 2, int 65", {"int 2", "int 3", "int 4"}},
        // The third note with the first two missed; then the missed first and second are
        // swallowed as late notes, and the fourth moves on.
        {"@ 2 150", "follow 0, int 64, int 60, int 62, int 65", {"int 0", "int 1", "int 2", "int 3", "int 4"}},
        // Beyond look-ahead + 1 notes only the window reaches: 65 (at 300 <= 200 + 150) but
        // not 67 (at 400).
        {"@ 2 150", "follow 0, int 67", {"int 0"}},
        {"@ 2 150", "follow 0, int 65", {"int 0", "int 1", "int 2", "int 3", "int 4"}},
        {"@ 0 0", "follow 0, int 62", {"int 0"}},
        {"@ 0 100", "follow 0, int 62", {"int 0", "int 1", "int 2"}},
        {"@ -3 100", "follow 0, int 62", {"int 0", "int 1", "int 2"}},  // a negative count is 0
        // Octaves match only with -o.
        {"@", "follow 0, int 72", {"int 0"}},
        {"-o @", "follow 0, int 72, int 50", {"int 0", "int 1", "int 2"}},
        {"-o @", "follow 0, int 9223372036854775807, int -9223372036854775808, int 60", {"int 0", "int 1"}},
        // Not following: nothing.
        {"@", "int 60", {}},
        // A wrong note leaves the place unchanged.
        {"@", "follow 1, int 30, int 62", {"int 1", "int 2"}},
        // The end of the score.
        {"@", "follow 5, int 69, int 69", {"int 5", "int 6"}},
    };
    for (const auto& r : rows) {
        void* x = make(r.args);
        ASSERT_NE(x, nullptr) << r.args;
        Caught left(x, 0);
        std::istringstream in(r.played);
        std::string message;
        while (std::getline(in, message, ','))
            send(x, message.c_str() + (message[0] == ' ' ? 1 : 0));
        EXPECT_EQ(left.log, r.left) << r.args << " | " << r.played;
        object_free(x);
    }
}

TEST_F(Follow, NextStepsThroughTheScore)
{
    void* x = make("@");
    ASSERT_NE(x, nullptr);
    Caught left(x, 0);
    Caught right(x, 1);
    console().take();
    send(x, "next");
    EXPECT_EQ(console().take(), Log{"error: next: need to turn on follow"});
    send(x, "follow 4");
    send(x, "next");
    send(x, "next");
    send(x, "next");
    EXPECT_EQ(left.log, (Log{"int 4", "int 5", "int 6", "int 6"}));
    EXPECT_EQ(right.log, (Log{"int 67", "int 69"}));
    EXPECT_EQ(console().take(), (Log{"end of score"}));
    object_free(x);
}

TEST_F(Follow, PlaybackSendsTheScorePitches)
{
    void* x = make("@");
    ASSERT_NE(x, nullptr);
    Log log;
    catch_outlet(x, 1, log);
    catch_outlet(x, 0, log);
    at(1000, [x] { send(x, "start"); });
    advance(3000);
    EXPECT_EQ(log, (Log{"1000 60", "1100 62", "1200 64", "1300 65", "1400 67", "1500 69"}));
    object_free(x);
}

TEST_F(Follow, RecordingMakesAScoreOfNoteOns)
{
    void* x = make("");
    ASSERT_NE(x, nullptr);
    at(0, [x] { send(x, "record"); });
    at(10, [x] { send(x, "int 60"); });
    at(30, [x] { send(x, "int 190"); });
    at(40, [x] { send(x, "stop"); });
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(10) 144 60 60", "(30) 144 62 60"}));
    Caught left(x, 0);
    send(x, "follow 0");
    send(x, "int 62");
    EXPECT_EQ(left.log, (Log{"int 0", "int 1", "int 2"}));
    object_free(x);
}

TEST_F(Follow, CreationArgumentErrors)
{
    const struct {
        const char* args;
        const char* error;
    } rows[] = {
        {"5", "bad filename"},
        {"-o 5", "bad filename"},
        {"nothing_here.txt", "couldn't read nothing_here.txt"},
        {"@ two", "third arg needs an integer"},
        {"@ 2 1.5", "fourth arg needs an integer"},
        {"@ 2 150", ""},
    };
    for (const auto& r : rows) {
        console().take();
        void* x = make(r.args);
        ASSERT_NE(x, nullptr) << r.args;
        EXPECT_EQ(console().first_error(), r.error) << r.args;
        object_free(x);
    }
}

}  // namespace
}  // namespace kiv::test
