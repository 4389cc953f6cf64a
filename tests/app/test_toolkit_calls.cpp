// Popup menus, window titles, desktop windows and dialogs as an external reaches them: the kiv
// program runs a patcher whose test box calls them.
#include <gtest/gtest.h>

#include <filesystem>

#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

TEST(ProgramToolkitCalls, AnExternalGetsTitlesEmptyRectanglesAndSuppressedDialogs)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/menuprobe.qvo", folder.path() + "/menuprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "menuprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("no menu style 7 defined"), std::string::npos) << all;
    EXPECT_NE(run.out.find("probe: titles Untitled1 Untitled2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("probe: rect 0. 0. 0. 0."), std::string::npos) << run.out;
    // The text question answers 0 and the folder panel -1, without waiting for anyone.
    EXPECT_NE(run.out.find("probe: dialogs 0 -1"), std::string::npos) << run.out;
}

TEST(ProgramToolkitCalls, TheClipboardClassCountsPatcherDataPutOnTheClipboard)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/clipprobe.qvo", folder.path() + "/clipprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "clipprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    // JSON patcher data (types 1 + 4) with two boxes; an image cannot be put; the text's size;
    // a document named Untitled7 moves the untitled names on.
    EXPECT_NE(run.out.find("probe: clip 5 2 -1 87 Untitled8"), std::string::npos) << run.out << run.err;
}

}  // namespace

namespace {

TEST(ProgramToolkitCalls, AnExternalBuildsMenusAndABarOfAtMostAHundredMenus)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/jmprobe.qvo", folder.path() + "/jmprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "jmprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    for (const char* line : {"probe: class 1\n", "probe: checks 1 0 0 -1\n", "probe: text Ope keep\n",
                             "probe: bar -1 0 -1\n", "probe: ownbar 1 1\n", "probe: submenu 0\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

}  // namespace

namespace {

TEST(ProgramToolkitCalls, AnExternalReadsItsBoxFontTheKeysAndDisplayScales)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/bridgeprobe.qvo", folder.path() + "/bridgeprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "bridgeprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    // Bold italic; no key held (and never auto-repeat); displays out of range scale by 1.
    for (const char* line : {"probe: face 1 1 1\n", "probe: keys 0\n", "probe: scale 1. 1.\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out << run.err;
}

// The cursor, key-state and platform menu calls reach an external: only the unsupported
// cursor 3 says so, no key is held, menu items are prepared as the menu shows them.
TEST(ProgramToolkitCalls, AnExternalCallsTheCursorKeyAndPlatformMenuFunctions)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/shellprobe.qvo", folder.path() + "/shellprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/probe.kivpat", {"loadbang", "shellprobe", "print probe"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle probe.kivpat");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("editcursor: not supported"), std::string::npos) << all;
    EXPECT_EQ(all.find("not supported"), all.rfind("not supported")) << all;
    for (const char* line : {"probe: keys 0 0\n", "probe: item \"[ -foo]\"\n", "probe: item [x/y]\n",
                             "probe: item \"[ ]\"\n", "probe: check 0\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out << run.err;
}

}  // namespace
