// The program's console: each line of a text that spans several lines carries its source's
// name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(Console, EveryLineOfATextCarriesTheSourceName)
{
    TempFolder folder;
    // "t" sends a symbol holding line breaks, "print" shows it.
    std::ofstream(folder.path() + "/lines.kivpat") << R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [0, 0, 60, 22]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": "t \"one\ntwo\r\n\nfour\"", "patching_rect": [0, 40, 60, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": "print several", "patching_rect": [0, 80, 60, 22]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}})";
    const ProgramRun run = run_program(folder, "--until-idle lines.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "several: \"one\nseveral: two\nseveral: \nseveral: four\"\n");
}

// loadbang, then a trigger of `first` bangs each into a trigger of `second` bangs, into a print:
// first x second lines in one pass of the main thread.
std::string flood_patcher(int first, int second)
{
    auto bangs = [](int n) {
        std::string t = "t";
        for (int i = 0; i < n; ++i)
            t += " b";
        return t;
    };
    std::ostringstream p;
    p << R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [0, 0, 60, 22]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": ")" << bangs(first) << R"(", "patching_rect": [0, 40, 300, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": ")" << bangs(second) << R"(", "patching_rect": [0, 80, 300, 22]}},
        {"box": {"id": "obj-4", "kivclass": "newobj", "text": "print flood", "patching_rect": [0, 120, 60, 22]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}})";
    for (int i = 0; i < first; ++i)
        p << R"(, {"patchline": {"source": ["obj-2", )" << i << R"(], "destination": ["obj-3", 0]}})";
    for (int i = 0; i < second; ++i)
        p << R"(, {"patchline": {"source": ["obj-3", )" << i << R"(], "destination": ["obj-4", 0]}})";
    p << "]}}";
    return p.str();
}

long count_lines(const std::string& text, const std::string& line)
{
    long n = 0;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

// More lines at once than the console's queue holds: each still reaches the terminal, and the
// user is told once that the console's output was cut; fewer lines tell nothing.
TEST(Console, AFloodOfLinesIsReportedOnceWithTheQueuesSize)
{
    const std::string notice =
        "flood: Too many lines (more than 10000) were posted to the Kiv Console at once; output truncated.";
    struct Case {
        int first, second;
        long notices;
    };
    for (const Case c : {Case{101, 100, 1}, Case{99, 100, 0}}) {
        SCOPED_TRACE(c.first * c.second);
        TempFolder folder;
        std::ofstream(folder.path() + "/flood.kivpat") << flood_patcher(c.first, c.second);
        const ProgramRun run = run_program(folder, "--until-idle flood.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(count_lines(run.out, "flood: bang"), long(c.first) * c.second);
        EXPECT_EQ(count_lines(run.out, notice), c.notices);
    }
}

}  // namespace
