// The order in which one outlet serves its cords, seen through the program: a loadbang fanned
// out to print boxes placed around the patcher.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

struct Receiver {
    const char* name;
    double x, y;
};

// A loadbang at the top left with one cord to a "print <name>" box at each place, in the
// order given; the words the prints write, in order.
std::string printed_order(const std::vector<Receiver>& receivers)
{
    TempFolder folder;
    std::string text = R"({"patcher": {"boxes": [{"box": {"id": "obj-0", "kivclass": "newobj",)"
                       R"( "patching_rect": [0, 0, 60, 22], "text": "loadbang"}})";
    std::string lines;
    for (size_t i = 0; i < receivers.size(); ++i) {
        const std::string id = "obj-" + std::to_string(i + 1);
        text += ", {\"box\": {\"id\": \"" + id + "\", \"kivclass\": \"newobj\", \"patching_rect\": [" +
                std::to_string(receivers[i].x) + ", " + std::to_string(receivers[i].y) +
                ", 60, 22], \"text\": \"print " + receivers[i].name + "\"}}";
        lines += std::string(i ? ", " : "") + R"({"patchline": {"source": ["obj-0", 0], "destination": [")" + id +
                 "\", 0]}}";
    }
    text += "], \"lines\": [" + lines + "]}}";
    std::ofstream(folder.path() + "/fan.kivpat") << text;
    const ProgramRun run = run_program(folder, "--until-idle fan.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    std::string order;
    for (size_t at = 0; (at = run.out.find(": bang", at)) != std::string::npos; at += 6) {
        const size_t start = run.out.rfind('\n', at) == std::string::npos ? 0 : run.out.rfind('\n', at) + 1;
        order += (order.empty() ? "" : " ") + run.out.substr(start, at - start);
    }
    return order;
}

TEST(CordOrderInProgram, OneOutletFiresRightToLeftThenBottomToTop)
{
    struct Case {
        const char* layout;
        std::vector<Receiver> receivers;
        const char* expected;
    };
    const Case cases[] = {
        {"whole positions",
         {{"a", 300, 100}, {"b", 100, 100}, {"c", 100, 160}, {"d", 200, 130}, {"e", 250, 100}, {"f", 250, 140}},
         "a f e d c b"},
        // Under a unit apart counts as one column (a, b) and one row (c, d).
        {"fractional positions",
         {{"a", 100.2, 40}, {"b", 100.7, 90}, {"c", 180.5, 60}, {"d", 180.5, 60.5}, {"e", 50, 10}},
         "d c b a e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(printed_order(c.receivers), c.expected);
    }
}

}  // namespace
