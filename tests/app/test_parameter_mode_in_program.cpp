// The program on patcher files with boxes saved in parameter mode and param.api boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

std::string box(const std::string& id, const std::string& cls, const std::string& text, int y,
                const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": ")" + cls + R"(", "text": ")" + text +
           R"(", "patching_rect": [20.0, )" + std::to_string(y) + R"(, 120.0, 22.0])" + extra + "}}";
}

std::string cord(const std::string& from, int outlet, const std::string& to)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", 0]}})";
}

// The array box comes back in parameter mode and says so from its dump outlet; the first param.api box of
// the run warns, the second does not.
TEST(ParameterModeInProgram, ASavedParameterBoxAndParamApi)
{
    TempFolder folder;
    const std::string boxes =
        box("obj-1", "newobj", "loadbang", 20) + ", " + box("obj-2", "newobj", "t getparameter_enable", 60) + ", " +
        box("obj-3", "newobj", "array", 100, R"(, "saved_object_attributes": {"parameter_enable": 1})") + ", " +
        box("obj-4", "newobj", "print mode", 140) + ", " + box("obj-5", "newobj", "param.api stash", 180) + ", " +
        box("obj-6", "newobj", "param.api", 220);
    const std::string lines = cord("obj-1", 0, "obj-2") + ", " + cord("obj-2", 0, "obj-3") + ", " + cord("obj-3", 2, "obj-4");
    std::ofstream(folder.path() + "/param.kivpat")
        << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" << boxes
        << R"(], "lines": [)" << lines << "]}}";
    const ProgramRun run = run_program(folder, "--until-idle param.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(run.out.find("mode: parameter_enable 1\n"), std::string::npos) << all;
    const std::string warning = "the param.api object is unsupported and subject to change.";
    const size_t first = all.find(warning);
    EXPECT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(warning, first + 1), std::string::npos) << all;
}

// Two boxes saved in parameter mode under one long name: the patcher's hub makes the second name
// unique as the file loads.
TEST(ParameterHubInProgram, TheSecondGainBecomesGainOne)
{
    TempFolder folder;
    const std::string gain = R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": "Gain"})";
    const std::string boxes =
        box("obj-1", "newobj", "loadbang", 20) + ", " + box("obj-2", "newobj", "t getparameter_longname", 60) + ", " +
        box("obj-3", "newobj", "array", 100, gain) + ", " + box("obj-4", "newobj", "array", 140, gain) + ", " +
        box("obj-5", "newobj", "print first", 180) + ", " + box("obj-6", "newobj", "print second", 220);
    const std::string lines = cord("obj-1", 0, "obj-2") + ", " + cord("obj-2", 0, "obj-3") + ", " + cord("obj-2", 0, "obj-4") +
                              ", " + cord("obj-3", 2, "obj-5") + ", " + cord("obj-4", 2, "obj-6");
    std::ofstream(folder.path() + "/gains.kivpat")
        << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" << boxes
        << R"(], "lines": [)" << lines << "]}}";
    const ProgramRun run = run_program(folder, "--until-idle gains.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(run.out.find("first: parameter_longname Gain\n"), std::string::npos) << all;
    EXPECT_NE(run.out.find("second: parameter_longname Gain[1]\n"), std::string::npos) << all;
}

}  // namespace
