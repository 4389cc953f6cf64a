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

// A patcher elsewhere names an abstraction kept in a package's "patchers" folder: found while
// the package is enabled, not once "kivpackages.json" disables it (in the editing environment,
// whose own folder is not searched with its sub-folders).
TEST(PackagesInProgram, PatchersOfEnabledPackagesAreFoundByName)
{
    const struct {
        const char* mode;
        const char* preferences;
        bool found;
    } cases[] = {
        {"", nullptr, true},
        {"--edit", nullptr, true},
        {"--edit", R"({"Greeter": {"enable": 1}})", true},
        {"--edit", R"({"Greeter": {"enable": 0}})", false},
    };
    TempFolder folder;
    const fs::path program = fs::path(folder.path()) / "kiv";
    std::error_code linked;
    fs::create_hard_link(KIV_PROGRAM_PATH, program, linked);
    if (linked)
        fs::copy_file(KIV_PROGRAM_PATH, program);
    const fs::path package = fs::path(folder.path()) / "packages" / "Greeter";
    fs::create_directories(package / "patchers");
    std::ofstream(package / "package-info.json") << R"({"name": "Greeter"})";
    std::ofstream(package / "patchers" / "greetabs.kivpat") << program_patcher(
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "print greeter", 50),
        program_cord("obj-1", 0, "obj-2"));
    fs::create_directories(fs::path(folder.path()) / "elsewhere");
    std::ofstream(fs::path(folder.path()) / "elsewhere" / "main.kivpat")
        << program_patcher(program_box("obj-1", "newobj", "greetabs", 20), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + (c.preferences ? c.preferences : "(no file)"));
        // The runtime program's and the editing environment's Settings folders.
        for (const char* product : {"kiv", "Kiv 8"}) {
            const fs::path settings = fs::path(folder.path()) / "Norwend" / product / "Settings";
            fs::create_directories(settings);
            fs::remove(settings / "kivpackages.json");
            if (c.preferences)
                std::ofstream(settings / "kivpackages.json") << c.preferences;
        }
        const ProgramRun run = run_program(folder, std::string(c.mode) + " --headless --until-idle elsewhere/main.kivpat",
                                           false, program.string());
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out.find("greeter: bang") != std::string::npos, c.found) << run.out;
        EXPECT_EQ(run.out.find("greetabs: No such object") != std::string::npos, !c.found) << run.out;
    }
}

}  // namespace
