// Packages beside the program: a package's start-up folder runs when the program starts and its
// patchers are found by name, unless the package preferences file disables the package. The
// install list left for a start is run and deleted, and installs nothing: the program has no user
// packages folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "packages_program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::greeter_abstraction;
using kiv::test::greeter_package;
using kiv::test::package_preferences;
using kiv::test::printing_patcher;
using kiv::test::program_beside_packages;
using kiv::test::ProgramRun;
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
    const fs::path program = program_beside_packages(folder);
    const fs::path init = greeter_package(folder) / "init";
    fs::create_directories(init);
    std::ofstream(init / "hello.json") << printing_patcher("greeter");
    // For the first start: an unpacked package to install, and a package to remove.
    const fs::path list = fs::path(folder.path()) / "Norwend" / "kiv" / "Settings" / "packages_install";
    const fs::path listed = list / "Listed" / "Listed";
    fs::create_directories(listed / "init");
    std::ofstream(listed / "package-info.json") << R"({"name": "Listed"})";
    std::ofstream(listed / "init" / "hello.json") << printing_patcher("listed");
    std::ofstream(list / "packages_install.json")
        << R"({"install": [{"name": "listed.kivpack", "unpacked": "Listed"}], "remove": ["Greeter"]})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferences ? c.preferences : "(no file)");
        package_preferences(folder, c.preferences);
        const ProgramRun run = run_program(folder, "--headless --until-idle", false, program.string());
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out.find("greeter: bang") != std::string::npos, c.runs) << run.out;
        EXPECT_EQ(run.out.find("listed: bang"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(list));
        EXPECT_TRUE(fs::exists(init / "hello.json"));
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
    const fs::path program = program_beside_packages(folder);
    greeter_abstraction(folder, "greeter");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + (c.preferences ? c.preferences : "(no file)"));
        package_preferences(folder, c.preferences);
        const ProgramRun run = run_program(folder, std::string(c.mode) + " --headless --until-idle elsewhere/main.kivpat",
                                           false, program.string());
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out.find("greeter: bang") != std::string::npos, c.found) << run.out;
        EXPECT_EQ(run.out.find("greetabs: No such object") != std::string::npos, !c.found) << run.out;
    }
}

}  // namespace
