// What arrives on the program's main thread from other threads, run by the kiv program on
// patcher files: HTTP results to a jurl's receiver, and MIDI through the loopback driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "objects/jurl/tiny_http_server.h"
#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::Cord;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

// The answer comes after the patch has loaded, so the run has to wait for it.
TEST(ProgramAsync, AJurlReceiverGetsTheBodyOfALocalRequest)
{
    kiv::test::TinyHttpServer server;
    server.answer("/hello", {"200 OK", "", "hello there", 300});
    server.answer("/cut", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nyyy"});
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/jurlprint.qvo", folder.path() + "/jurlprint.qvo",
                          std::filesystem::copy_options::recursive);
    const std::pair<const char*, const char*> rows[] = {
        {"/hello", "body: 200 \"hello there\"\n"},
        {"/cut", "body: 0 \n"},
    };
    for (const auto& [path, printed] : rows) {
        write_patcher(folder.path() + "/fetch.kivpat", {"loadbang", "jurlprint " + server.url(path), "print body"},
                      {{0, 0, 1, 0}, {1, 0, 2, 0}});
        const ProgramRun run = run_program(folder, "--until-idle fetch.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out, printed) << path << "\n" << run.err;
    }
}

// The time of day, in seconds, of the first log line holding the text ("[date hh:mm:ss.micro").
double log_seconds(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return -1e9;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    const size_t clock = log.find(' ', line) + 1;
    return std::stod(log.substr(clock, 2)) * 3600 + std::stod(log.substr(clock + 3, 2)) * 60 +
           std::stod(log.substr(clock + 6, 9));
}

// 1 MiB of system-exclusive data from a seq through midiout and the loopback port comes back
// whole (its data bytes counted and summed) before the notes played after it.
TEST(ProgramAsync, ALongSysexComesBackWholeAndNotesFollowInOrder)
{
    constexpr long kData = (1L << 20) - 2;
    TempFolder folder;
    {
        std::ofstream seq(folder.path() + "/sysex.txt", std::ios::binary);
        seq << "0 240";
        long long sum = 0;
        for (long i = 0; i < kData; ++i) {
            seq << ' ' << i % 128;
            sum += i % 128;
        }
        seq << " 247;\n1 144 60 100;\n2 144 62 100;\n";
        seq.close();
        write_patcher(folder.path() + "/sysex.kivpat",
                      {
                          "loadbang", "seq sysex.txt", "midiout \"loop 1\"",                  // 0-2: play
                          "sysexin \"loop 1\"", "select 240 247", "t i b",                      // 3-5: take apart
                          "int", "+ 1", "int",                                                  // 6-8: count
                          "+", "int",                                                           // 9-10: sum
                          "t b b", "print bytes", "print sum", "notein \"loop 1\"", "print note",  // 11-15
                      },
                      {{0, 0, 1, 0}, {1, 0, 2, 0}, {3, 0, 4, 0}, {4, 2, 5, 0},
                       {5, 1, 6, 0}, {6, 0, 7, 0}, {7, 0, 6, 1}, {7, 0, 8, 1},
                       {5, 0, 9, 0}, {9, 0, 9, 1}, {9, 0, 10, 1},
                       {4, 1, 11, 0}, {11, 0, 8, 0}, {11, 1, 10, 0}, {8, 0, 12, 0}, {10, 0, 13, 0},
                       {14, 0, 15, 0}});
        const ProgramRun run = run_program(folder, "--log info --until-idle sysex.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        // The terminal shows the console's lines and, with "--log", the log's records ("[date ...").
        std::istringstream shown(run.out);
        std::string printed;
        for (std::string line; std::getline(shown, line);)
            if (line.rfind("[", 0) != 0)
                printed += line + "\n";
        EXPECT_EQ(printed, "seq: reading sysex.txt\nsum: " + std::to_string(sum) + "\nbytes: " + std::to_string(kData) +
                               "\nnote: 60\nnote: 62\n")
            << run.err;
        // From the start of the run to its end, after the last note: sent, back and counted.
        const double span = log_seconds(run.out, "nothing left to do") - log_seconds(run.out, "running 1 loaded file");
        // Recorded, not bounded: a timed bound fails on a loaded machine; a stall ends in the
        // run's kill and fails the output check above.
        RecordProperty("round_trip_seconds", std::to_string(span));
    }
}

}  // namespace
