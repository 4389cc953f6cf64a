// The colour panel, the swatches and the colorselector box in the program: the classes its
// start-up makes, a patcher with a colour selector, and the swatch file of the settings folder
// read on first use and written when the program quits after a change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jcolorpanel.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "patcher_text.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

TEST(ProgramColourSelector, APatcherWithAColourSelectorRunsAndWritesNoSwatches)
{
    TempFolder folder;
    write_patcher(folder.path() + "/colours.kivpat", {"loadbang", "colorselector", "print done"}, {{0, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle colours.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // No console line says the box could not be made.
    EXPECT_EQ(run.out, "done: bang\n");
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "Norwend" / "kiv" / "Settings" / "swatches.kivswatches"));
}

class AppSwatches : public ::testing::Test {
protected:
    void SetUp() override
    {
        short folder = 0;
        char name[4096] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
        ASSERT_EQ(path_toabsolutesystempath(folder, "", name), 0);
        settings = name;
        remove_files();
    }
    void TearDown() override
    {
        remove_files();
        swatches_reset();
    }
    void remove_files()
    {
        fs::remove(settings / "swatches.kivswatches");
        fs::remove(settings / "swatches.kivpref");
    }
    static std::string file_with_second(double red)
    {
        return "{\"swatches\": [{\"color\": [0, 0, 0, 1]}, {\"color\": [" + std::to_string(red) + ", 0, 0, 1]}]}";
    }

    fs::path settings;
};

TEST_F(AppSwatches, StartUpMakesThePanelAndTheColourClasses)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    EXPECT_NE(colorpanel_get(), nullptr);
    EXPECT_NE(class_findbyname(gensym("box"), gensym("colorselector")), nullptr);
    t_colorproxy* proxy = colorproxy_new(nullptr, nullptr);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->state, COLORPROXY_READY);
    object_free(proxy);
    kiv::app::stop_layers();
}

// A well still holding the panel when the layers stop, after a drag with the window hidden: the
// panel's mouse-tracking timer is running when the toolkit goes down, and the next start uses it.
TEST_F(AppSwatches, StoppingWhileThePanelTracksTheMouseLeavesItsTimerUsableAfterARestart)
{
    const t_jrgba red{1, 0, 0, 1};
    t_colorproxy* held = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        t_colorproxy* proxy = colorproxy_new(nullptr, nullptr);
        ASSERT_NE(proxy, nullptr);
        colorproxy_enable(proxy, &red, 0);
        object_method(colorpanel_get(), gensym("colorchanged"), const_cast<t_jrgba*>(&red));
        ASSERT_TRUE(colorpanel_get()->tracking);
        if (held)
            object_free(held);
        held = proxy;
        kiv::app::stop_layers();
        EXPECT_FALSE(colorpanel_get()->tracking);
    }
    object_free(held);
}

TEST_F(AppSwatches, TheSettingsFileIsReadOnFirstUseAndAChangeIsSavedAtShutdown)
{
    const struct {
        const char* what;
        const char* name;  // the file present in the settings folder
        double red1;
    } cases[] = {
        {"current name", "swatches.kivswatches", 0.5},
        {"older name", "swatches.kivpref", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remove_files();
        swatches_reset();
        std::ofstream(settings / c.name) << file_with_second(c.red1);
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // Each start makes the classes and the panel anew.
        EXPECT_NE(class_findbyname(gensym("box"), gensym("colorselector")), nullptr);
        EXPECT_NE(colorpanel_get(), nullptr);
        EXPECT_EQ(swatches_getcount(), SWATCHES_COUNT);
        EXPECT_DOUBLE_EQ(swatches_getcolor(1).red, c.red1);
        const t_jrgba changed{0.125, 0.25, 0.5, 1};
        swatches_setcolor(3, &changed);
        kiv::app::stop_layers();
        const std::string saved = read_all((settings / "swatches.kivswatches").string());
        EXPECT_NE(saved.find("0.125"), std::string::npos) << saved;
    }
}

}  // namespace
