// The themecolor box in a patcher run by the program, with the interface colours the program
// reads at start.
#include <gtest/gtest.h>

#include "patcher_text.h"
#include "program_support.h"

namespace {

using kiv::test::Cord;
using kiv::test::own_errors;
using kiv::test::run_program;
using kiv::test::TempFolder;
using kiv::test::write_patcher;

// One trigger fires right to left: report, set by name, a short list, an unknown name, the
// colour watched by boxes without a name, then a list that sets the box's own colour.
TEST(ThemeColor, ReportsSetsAndAnnouncesNamedColours)
{
    TempFolder folder;
    const std::string file = folder.path() + "/themecolor.kivpat";
    write_patcher(file,
                  {"loadbang", "t b b b b b b", "themecolor toolbar_enabled_off", "print a", "print abang",
                   "pack toolbar_enabled_off 1 0 0 1", "themecolor", "print b", "print bbang", "pack 1 0 0",
                   "pack nosuch_colour", "pack toolbar_background_active 0 0 0 1", "pack 0 1 0 1"},
                  {{0, 0, 1, 0}, {1, 5, 2, 0}, {2, 0, 3, 0}, {2, 1, 4, 0}, {1, 4, 5, 0}, {5, 0, 6, 0}, {6, 0, 7, 0},
                   {6, 1, 8, 0}, {1, 3, 9, 0}, {9, 0, 2, 0}, {1, 2, 10, 0}, {10, 0, 2, 0}, {1, 1, 11, 0},
                   {11, 0, 6, 0}, {1, 0, 12, 0}, {12, 0, 2, 0}});
    const auto run = run_program(folder, "--until-idle '" + file + "'");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(own_errors(run.err), "");
    EXPECT_EQ(run.out,
              "a: 0.72 0.73 0.74 1.\n"
              "abang: bang\n"
              "a: 1. 0. 0. 1.\n"
              "themecolor: unknown color name 'nosuch_colour'\n"
              "bbang: bang\n"
              "abang: bang\n"
              "a: 0. 1. 0. 1.\n");
}

}  // namespace
