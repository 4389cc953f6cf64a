// The drag object as an external uses it, in the kiv program on a patcher: it is set up at
// start-up, its payload names only itself, and a drop runs the first action per item.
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

TEST(ProgramDragObject, AnExternalMakesDragsAndRunsADrop)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/dragprobe.qvo", folder.path() + "/dragprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/drag.kivpat", {"loadbang", "dragprobe", "print drag"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle drag.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out,
              "drag: payload 1\n"
              "drag: bogus 0\n"
              "drag: forcemenu 0\n"
              "drag: object 1\n"
              "drag: name metro\n"
              "drag: color 1\n"
              "drag: dropped 0\n"
              "drag: dropped 1\n"
              "drag: location 10 21\n")
        << run.err;
}

}  // namespace
