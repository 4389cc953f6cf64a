// Inspector boxes in a patcher file, as the kiv program loads them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

std::string inspector_box(const std::string& id, const std::string& inspectees)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "inspector", "patching_rect": [20.0, 20.0, 200.0, 200.0])" +
           inspectees + "}}";
}

std::string object_box(const std::string& id, const std::string& text)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [300.0, 20.0, 80.0, 22.0]}})";
}

// A file cannot name live objects: integers in "inspectees" (unmapped, negative, small) are never
// read, the boxes are made with nothing to inspect and the patch runs on.
TEST(ProgramInspector, BoxesFromAFileAreMadeAndNeverReadTheirIntegers)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/inspect.kivpat", std::ios::binary)
        << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)"
        << inspector_box("obj-1", R"(, "inspectees": [140737488355328, -1, 0, 7, 17592186011648])") << ","
        << inspector_box("obj-2", R"(, "inspectees": [])") << "," << object_box("obj-3", "loadbang") << ","
        << object_box("obj-4", "print done")
        << R"(], "lines": [{"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]}})";
    const ProgramRun run = run_program(folder, "--until-idle inspect.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "done: bang\n") << run.err;
}

}  // namespace
