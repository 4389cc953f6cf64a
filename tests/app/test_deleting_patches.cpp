// Patcher files whose boxes delete boxes still inside their own sends (themselves, a box
// upstream, a receiver of a name being sent to, the holder of their subpatcher): each run ends
// by itself and prints what the patch says after the delete.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(DeletingPatches, EndByThemselvesAndPrintWhatFollowsTheDelete)
{
    struct Case {
        const char* file;
        const char* printed;
    };
    const Case cases[] = {
        {"trigger_deletes_itself", "after: bang\n"},
        {"trigger_deleted_twice", "after: bang\n"},
        {"unpack_deletes_itself", "after: bang\n"},
        {"if_deletes_itself", "after: bang\n"},
        {"bangbang_deletes_itself", "after: bang\n"},
        {"route_deletes_itself", "after: bang\n"},
        {"box_deletes_upstream", "after: bang\n"},
        {"receiver_deletes_itself", "after: bang\n"},
        {"receiver_deletes_its_sender", "after: bang\n"},
        {"subpatcher_deletes_holder", "inside: bang\nafter: bang\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = std::string(KIV_DELETING_DIR) + "/" + c.file + ".kivpat";
        const ProgramRun run = run_program(folder, "--until-idle '" + file + "'");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(own_errors(run.err), "");
        EXPECT_EQ(run.out, c.printed);
    }
}

}  // namespace
