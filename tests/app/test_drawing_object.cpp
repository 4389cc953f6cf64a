// The scripted-drawing object and the pen-and-rectangle calls as an external uses them, in the
// kiv program on a patcher.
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

TEST(ProgramDrawingObject, AnExternalDrawsThroughMessagesAndThePen)
{
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/drawprobe.qvo", folder.path() + "/drawprobe.qvo",
                          std::filesystem::copy_options::recursive);
    write_patcher(folder.path() + "/draw.kivpat", {"loadbang", "drawprobe", "print draw"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle draw.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // The refused message, the relative point and its plain position, the autofilled rectangle
    // (-1 1 1 1 is the square (50, 0, 50, 50)) with the path used up, the temporary image buffer
    // that found no file, the pattern's unknown extend, then the pen.
    EXPECT_EQ(run.out,
              "mgraphics: not enough arguments for rectangle\n"
              "draw: relative 0. 0.\n"
              "draw: plain 100. 50.\n"
              "draw: filled 255 0 0 255\n"
              "draw: outside 0 0 0 0\n"
              "draw: emptied 1000000000. 1000000000. -1000000000. -1000000000.\n"
              "sketch_image: can't find file no_such_picture.png\n"
              "draw: extend none\n"
              "draw: forecolor 65535 32768 0\n"
              "draw: line 255 128 0 255\n"
              "draw: edge 1\n")
        << run.err;
}

TEST(ProgramDrawingObject, StartUpTimesTheClassSetUp)
{
    TempFolder folder;
    const ProgramRun run = run_program(folder, "--log info");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string output = run.out + run.err;
    for (const char* line : {"-> mgraphics_initclass()", "<- mgraphics_initclass(): "})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

}  // namespace
