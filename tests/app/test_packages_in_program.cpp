// Packages beside the program: a package's start-up folder runs when the program starts, unless
// the package preferences file disables the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;
using kiv::test::run_program;
using kiv::test::TempFolder;

TEST(PackagesInProgram, StartUpFoldersOfEnabledPackagesRun)
{
    const struct {
        const char* preferences;  // "kivpackages.json", or none
        bool runs;
    } cases[] = {
        {nullptr, true},
        {R"({"Greeter": {"enable": 1}})", true},
        {R"({"Greeter": {"enable": 0}})", false},
        {R"({"Other": {"enable": 0}})", true},
    };
    TempFolder folder;
    // The program's own folder holds its packages: a link to the program in the temporary folder
    // (a copy where the two lie on different file systems).
    const fs::path program = fs::path(folder.path()) / "kiv";
    std::error_code linked;
    fs::create_hard_link(KIV_PROGRAM_PATH, program, linked);
    if (linked)
        fs::copy_file(KIV_PROGRAM_PATH, program);
    const fs::path init = fs::path(folder.path()) / "packages" / "Greeter" / "init";
    fs::create_directories(init);
    std::ofstream(fs::path(folder.path()) / "packages" / "Greeter" / "package-info.json") << R"({"name": "Greeter"})";
    std::ofstream(init / "hello.json") << program_patcher(
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "print greeter", 50),
        program_cord("obj-1", 0, "obj-2"));
    const fs::path settings = fs::path(folder.path()) / "Norwend" / "kiv" / "Settings";
    fs::create_directories(settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferences ? c.preferences : "(no file)");
        fs::remove(settings / "kivpackages.json");
        if (c.preferences)
            std::ofstream(settings / "kivpackages.json") << c.preferences;
        const ProgramRun run = run_program(folder, "--headless --until-idle", false, program.string());
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out.find("greeter: bang") != std::string::npos, c.runs) << run.out;
    }
}

}  // namespace
