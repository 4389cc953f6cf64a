// The seq box: recording bytes with their times, and playback on its own clock, at other
// tempi and rates, and on external ticks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "objects/seq/seq_test_support.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

class Seq : public SeqBoxTest {
protected:
    // Records the rows of (ms after the start of recording, bytes) from origin + start.
    void record(double start, const std::vector<std::pair<double, const char*>>& rows)
    {
        at(start, [this] { send(x, "record"); });
        for (const auto& [ms, bytes] : rows)
            at(start + ms, [this, b = bytes] { send_bytes(b); });
        at(start + rows.back().first, [this] { send(x, "stop"); });
    }
    void send_bytes(const char* bytes)
    {
        std::istringstream in(bytes);
        std::string word;
        while (in >> word)
            send(x, ("int " + word).c_str());
    }
};

TEST_F(Seq, RecordingKeepsTimesAndDropsActiveSensing)
{
    record(0, {{0, "144 60 100 254"}, {100, "254 144 62"}, {150, "90"}, {250, "176 7 254 99"}});
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(0) 144 60 100", "(150) 144 62 90", "(250) 176 7 99"}));
    // Bytes outside recording are ignored.
    send_bytes("144 1 1");
    EXPECT_EQ(printed(x).size(), 4u);
}

TEST_F(Seq, AnOpenSysexIsClosedByStop)
{
    // Inside one poll, so the bytes come at the logical time of "record" on a loaded machine too.
    at(0, [this] {
        send(x, "record");
        send_bytes("240 1 2");
        console().take();
        send(x, "stop");
    });
    EXPECT_EQ(console().take(), Log{"incomplete sysex"});
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(0) -> sysex start -> 240 1 2 247 "}));
    // A closed one posts nothing.
    at(10, [this] {
        send(x, "record");
        send_bytes("240 5 247");
        send(x, "stop");
    });
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(0) -> sysex start -> 240 5 247 "}));
}

TEST_F(Seq, AppendRecordsAfterTheLastEvent)
{
    record(0, {{0, "144 60 100"}, {40, "144 61 100"}});
    at(1000, [this] { send(x, "append"); });
    at(1010, [this] { send_bytes("144 62 100"); });
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(0) 144 60 100", "(40) 144 61 100", "(50) 144 62 100"}));
}

TEST_F(Seq, PlaybackTimingFollowsTempoAndRate)
{
    const struct {
        const char* before;  // a message before the start, or ""
        const char* start;
        Log expected;  // ms after the start
    } rows[] = {
        {"", "start", {"0 144", "0 60", "0 100", "100 176", "100 7", "100 9", "300 192", "300 5", "300 bang"}},
        {"", "bang", {"0 144", "0 60", "0 100", "100 176", "100 7", "100 9", "300 192", "300 5", "300 bang"}},
        {"", "start 2048", {"0 144", "0 60", "0 100", "50 176", "50 7", "50 9", "150 192", "150 5", "150 bang"}},
        {"", "start 0", {"0 144", "0 60", "0 100", "100 176", "100 7", "100 9", "300 192", "300 5", "300 bang"}},
        {"tempo 60", "start", {"0 144", "0 60", "0 100", "200 176", "200 7", "200 9", "600 192", "600 5", "600 bang"}},
        {"tempo 0.5", "start", {"0 144", "0 60", "0 100", "100 176", "100 7", "100 9", "300 192", "300 5", "300 bang"}},
        {"tempo 240", "start", {"0 144", "0 60", "0 100", "50 176", "50 7", "50 9", "150 192", "150 5", "150 bang"}},
    };
    for (const auto& r : rows) {
        Seq::TearDown();
        Seq::SetUp();
        record(0, {{0, "144 60 100"}, {100, "176 7 9"}, {300, "192 5"}});
        Log log;
        catch_outlet(x, 0, log);
        catch_outlet(x, 1, log);
        const double start = 10000;
        at(start, [&] {
            if (*r.before)
                send(x, r.before);
            send(x, r.start);
        });
        advance(start + 2000);
        Log shifted;
        for (const std::string& l : log) {
            const size_t sp = l.find(' ');
            shifted.push_back(std::to_string(static_cast<long>(std::stod(l.substr(0, sp)) - start + 0.5)) +
                              l.substr(sp));
        }
        EXPECT_EQ(shifted, r.expected) << r.before << " / " << r.start;
    }
}

TEST_F(Seq, StopEndsPlayback)
{
    record(0, {{0, "144 60 100"}, {100, "144 61 100"}});
    Log log;
    catch_outlet(x, 0, log);
    at(1000, [this] { send(x, "start"); });
    at(1050, [this] { send(x, "stop"); });
    advance(3000);
    EXPECT_EQ(log, (Log{"1000 144", "1000 60", "1000 100"}));
}

TEST_F(Seq, TicksDriveNegativeRatePlayback)
{
    // Events at 0 and 10 ms: after the second tick the first plays at once and the second
    // after 10 x (the clamped tick gap / one tick of 20.83 ms).
    const struct {
        double gap;
        double second_after;  // ms after the second tick
    } rows[] = {{1000, 480}, {5000, 10 * 1249.9999997999998 / 20.83333333}, {20.83333333, 10}};
    for (const auto& r : rows) {
        Seq::TearDown();
        Seq::SetUp();
        record(0, {{0, "144 60 100"}, {10, "144 61 100"}});
        Log log;
        catch_outlet(x, 0, log);
        at(1000, [this] { send(x, "start -1"); });
        advance(3000);
        EXPECT_TRUE(log.empty()) << "no ticks yet";
        at(3000, [this] { send(x, "tick"); });
        advance(3000 + r.gap - 1);
        EXPECT_TRUE(log.empty()) << "the first tick only primes";
        at(3000 + r.gap, [this] { send(x, "tick"); });
        advance(3000 + r.gap + 2000);
        ASSERT_EQ(log.size(), 6u) << r.gap;
        EXPECT_NEAR(std::stod(log[0]), 3000 + r.gap, 1e-3);
        EXPECT_NEAR(std::stod(log[3]) - std::stod(log[0]), r.second_after, 1e-3) << r.gap;
    }
}

}  // namespace
}  // namespace kiv::test
