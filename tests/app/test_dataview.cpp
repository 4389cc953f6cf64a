// The data view as an external uses it, in the kiv program on a patcher.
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

// Runs the program on a patcher where loadbang sets off the probe external and the probe's outlet
// feeds "print table", then compares everything the program printed.
TEST(ProgramDataView, AnExternalSortsAndSearchesItsRows)
{
    TempFolder folder;
    // The bundle is copied as a directory, so the copy has to be recursive to bring its subfolders
    // along.
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/dataviewprobe.qvo", folder.path() + "/dataviewprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/table.kivpat", {"loadbang", "dataviewprobe", "print table"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle table.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // Matching the complete text also fixes the order of the lines and rules out extra ones.
    EXPECT_EQ(run.out,
              "table: class 1\n"
              "table: idstep 1\n"
              "table: bysize banana apple bar\n"
              "table: byname bar banana apple\n"
              "table: typed \"banana 1\"\n"
              "jdataview: no column nosuch to delete\n")
        << run.err;
}

}  // namespace
