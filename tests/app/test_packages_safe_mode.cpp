// Safe mode in the program: with Shift, Alt and Ctrl held on the X server when the program
// starts, no package is read, so a patcher does not find an abstraction a package keeps.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "packages_program_support.h"
#include "toolkit/support/xtest_input.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::greeter_abstraction;
using kiv::test::program_beside_packages;
using kiv::test::ProgramRun;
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
    const fs::path program = program_beside_packages(folder);
    greeter_abstraction(folder, "abstraction");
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
