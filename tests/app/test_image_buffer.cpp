// The image buffer and the resizer as an external uses them, in the kiv program on a patcher.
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

TEST(ProgramImageBuffer, AnExternalMakesAndWorksAnImage)
{
    TempFolder folder;
    // The bundle is a folder tree; without the recursive option, copy would not descend into its
    // subfolders.
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/imageprobe.qvo", folder.path() + "/imageprobe.qvo",
                          std::filesystem::copy_options::recursive);
    // Each cord is source box, outlet, target box, inlet, so loadbang triggers imageprobe, whose
    // output goes to print.
    write_patcher(folder.path() + "/image.kivpat", {"loadbang", "imageprobe", "print image"},
                  {{0, 0, 1, 0}, {1, 0, 2, 0}});
    const ProgramRun run = run_program(folder, "--until-idle image.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // The whole of standard output must match, so an extra, missing or reordered line fails.
    // Premultiplying scales the first channel by the last: 255 * 127 / 255 = 127.
    EXPECT_EQ(run.out,
              "image: new 0 32 32\n"
              "image: black 0 0 0 0 255\n"
              "image: setpixel 0 255 0 127 255\n"
              "image: outside -1 0 0 0 255\n"
              "image: clear 0 255 0 0 127\n"
              "image: premultiply 0 127 0 0 127\n"
              "image: scale 0 4 4\n"
              "image: resize 0 10 220\n")
        << run.err;
}

TEST(ProgramImageBuffer, StartUpTimesTheImageSteps)
{
    TempFolder folder;
    const ProgramRun run = run_program(folder, "--log trace");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // Both streams are joined so that the check holds whichever one carries the trace.
    const std::string output = run.out + run.err;
    // The exit entries stop after the colon, leaving the text that follows unchecked; order is not
    // checked either.
    for (const char* line : {"-> sketch_image_init()", "<- sketch_image_init(): ", "-> bitwrap_init()",
                             "<- bitwrap_init(): "})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

}  // namespace
