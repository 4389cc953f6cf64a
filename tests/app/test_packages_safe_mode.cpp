// Safe mode in the program: with Shift, Alt and Ctrl held on the X server when the program
// starts, no package is read, so a patcher does not find an abstraction a package keeps.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "program_support.h"
#include "toolkit/support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;
using kiv::test::run_program;
using kiv::test::TempFolder;

constexpr KeySym kSafeKeys[] = {XK_Shift_L, XK_Alt_L, XK_Control_L};

// Holds the keys down while it lives.
class HeldKeys {
public:
    explicit HeldKeys(Display* display) : display_(display)
    {
        for (KeySym k : kSafeKeys)
            kiv::toolkit::test::set_key(display_, k, true);
    }
    ~HeldKeys()
    {
        for (KeySym k : kSafeKeys)
            kiv::toolkit::test::set_key(display_, k, false);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    Display* display_;
};

TEST(PackagesInSafeMode, NoPackageIsReadWhileTheKeysAreHeld)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs an X server";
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
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "print abstraction", 50),
        program_cord("obj-1", 0, "obj-2"));
    fs::create_directories(fs::path(folder.path()) / "elsewhere");
    std::ofstream(fs::path(folder.path()) / "elsewhere" / "main.kivpat")
        << program_patcher(program_box("obj-1", "newobj", "greetabs", 20), "");
    for (const bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "keys held" : "no keys");
        ProgramRun run;
        {
            std::optional<HeldKeys> keys;
            if (safe)
                keys.emplace(display);
            // The editing environment (its own folder is not searched with its sub-folders), with
            // a display: the program reads the keys from the X server.
            run = run_program(folder, "--edit --until-idle elsewhere/main.kivpat", false, program.string());
        }
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out.find("abstraction: bang") != std::string::npos, !safe) << run.out;
        EXPECT_EQ(run.out.find("greetabs: No such object") != std::string::npos, safe) << run.out;
    }
    XCloseDisplay(display);
}

}  // namespace
