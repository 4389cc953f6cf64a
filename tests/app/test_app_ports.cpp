// Subpatchers and abstractions that take and send messages through their inlet and outlet
// boxes, run by the program on patcher files.
#include <gtest/gtest.h>

#include <string>

#include "program_support.h"

namespace {

using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(PortBoxes, PatchesComputeThroughTheirInletsAndOutlets)
{
    struct Case {
        const char* file;
        const char* printed;
    };
    const Case cases[] = {
        // Ports written right to left in the file: the parent box's ports still go by x.
        {"subpatcher_ports", "times: 40\nsum: 7\n"},
        // One abstraction twice, with different arguments: each answers its own cords.
        {"abstraction_ports", "tenadd: 15\nhundredmul: 500\n"},
        // An inlet box deleted by scripting while its message is being sent.
        {"inlet_deleted_during_send", "after: bang\nafter: 2\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = std::string(KIV_PORTS_DIR) + "/" + c.file + ".kivpat";
        const ProgramRun run = run_program(folder, "--until-idle '" + file + "'");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(own_errors(run.err), "");
        EXPECT_EQ(run.out, c.printed);
    }
}

}  // namespace
