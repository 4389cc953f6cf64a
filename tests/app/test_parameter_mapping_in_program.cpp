// The program on patcher files with parameter mappings: the mappings a patcher file carries come
// back with it, and a "mappings" box reads and writes mapping files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// A parameter "Level" (0 to 127) and a mappings box that hears, at load, "read" of the file
// named first (when there is one) and then "write" of the second, each from an if box; the
// patcher's own mappings are given as a "parameter_map" entry.
std::string mapping_patcher_file(const std::string& read, const std::string& write, const std::string& entry)
{
    const std::string level = R"(, "saved_object_attributes": {"parameter_enable": 1, )"
                              R"("parameter_longname": "Level"}, )"
                              R"("saved_attribute_attributes": {"valueof": {"parameter_longname": "Level", )"
                              R"("parameter_type": 0, "parameter_mmin": 0.0, "parameter_mmax": 127.0}})";
    std::string boxes = program_box("obj-1", "newobj", "loadbang", 20) + ", " +
                        program_box("obj-2", "newobj", "t 0 0", 50) + ", " +
                        program_box("obj-3", "newobj", "array", 80, level) + ", " +
                        program_box("obj-4", "newobj", "mappings", 110) + ", " +
                        program_box("obj-5", "newobj", "if $i1 == 0 then write " + write, 140);
    std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-5") + ", " +
                        program_cord("obj-5", 0, "obj-4");
    if (!read.empty()) {
        boxes += ", " + program_box("obj-6", "newobj", "if $i1 == 0 then read " + read, 170);
        lines += ", " + program_cord("obj-2", 1, "obj-6") + ", " + program_cord("obj-6", 0, "obj-4");
    }
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]" + (entry.empty() ? "" : ", " + entry) + "}}";
}

// The mappings saved in the patcher file come back with it and are written to a mapping file.
TEST(ParameterMappingInProgram, APatchersMappingsComeBackWithIt)
{
    TempFolder folder;
    const std::string out = folder.path() + "/saved.txt";
    std::ofstream(folder.path() + "/mapped.kivpat")
        << mapping_patcher_file("", out,
                        R"("parameter_map": {"midi": {"Level": {"srcname": "7.ctrl.0.chan.midi", "min": 10.0, "raz": 100.0}}})");
    const ProgramRun run = run_program(folder, "--until-idle mapped.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string written = read_all(folder.path() + "/saved.kivmap");
    EXPECT_NE(written.find("\"parameter_map\""), std::string::npos) << run.out << run.err;
    EXPECT_NE(written.find("\"Level\""), std::string::npos) << written;
    EXPECT_NE(written.find("7.ctrl.0.chan.midi"), std::string::npos) << written;
    EXPECT_NE(written.find("100"), std::string::npos) << written;
}

// A mapping file read by the box replaces the mappings, without those of missing parameters;
// "toggle" is read as the trigger mode.
TEST(ParameterMappingInProgram, AMappingFileIsReadAndWritten)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/in.kivmap") << R"({"parameter_map": {"key": {
        "Level": {"srcname": "0.modifiers.0.code.key", "min": 0.0, "raz": 127.0, "toggle": 1},
        "Ghost": {"srcname": "0.modifiers.1.code.key"}}}})";
    std::ofstream(folder.path() + "/reads.kivpat")
        << mapping_patcher_file(folder.path() + "/in.kivmap", folder.path() + "/out.kivmap", "");
    const ProgramRun run = run_program(folder, "--until-idle reads.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    const std::string written = read_all(folder.path() + "/out.kivmap");
    EXPECT_NE(written.find("0.modifiers.0.code.key"), std::string::npos) << written << run.out << run.err;
    EXPECT_NE(written.find("\"trigger\""), std::string::npos) << written;
    EXPECT_EQ(written.find("Ghost"), std::string::npos) << written;
}

}  // namespace
