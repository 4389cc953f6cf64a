// Window objects as an external asks the kiv program for them: the program registers the
// class and gives each a document window; the objects answer scripting, saving and closing.
#include <gtest/gtest.h>

#include <filesystem>

#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

TEST(ProgramWindowObject, AnExternalGetsAWindowObjectThatScriptsSavesAndCloses)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/windprobe.qvo", folder.path() + "/windprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "windprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(run.out.find("probe: made 1 0"), std::string::npos) << run.out;
    EXPECT_NE(all.find("patcher: window: bad arguments"), std::string::npos) << all;
    // The program gives the window object a document window, whose window lines are saved.
    const auto saved = run.out.find("probe: saved ");
    ASSERT_NE(saved, std::string::npos) << run.out;
    EXPECT_GT(std::stoi(run.out.substr(saved + 13)), 0) << run.out;
    const auto closed = run.out.find("probe: owner close");
    ASSERT_NE(closed, std::string::npos) << run.out;
    EXPECT_LT(closed, run.out.find("probe: closed 0")) << run.out;
}

}  // namespace
