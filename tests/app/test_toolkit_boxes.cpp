// The toolkit's boxes and interface in the kiv program: an external following the mouse, and
// the data tree boxes in a patcher file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

TEST(ProgramToolkitBoxes, AnExternalFollowsTheMouseFromItsRegistration)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/mousefollower.qvo", folder.path() + "/mousefollower.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/follow.kivpat", {"loadbang", "mousefollower", "print follow"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle follow.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // The first registration calls it at once (with no view); the second adds nothing.
    EXPECT_EQ(run.out, "follow: mousemove 1 1\n") << run.err;
}

TEST(ProgramToolkitBoxes, DataTreeBoxesAreMadeFromTheirNames)
{
    TempFolder folder;
    write_patcher(folder.path() + "/trees.kivpat", {"loadbang", "jdtquery", "jdatatreetest", "print done"},
                  {{0, 0, 3, 0}});
    const ProgramRun run = run_program(folder, "--until-idle trees.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // No console line says a box could not be made.
    EXPECT_EQ(run.out, "done: bang\n");
}

}  // namespace
