// The program on patcher files with parameter mappings: the mappings a patcher file carries come
// back with it, a "mappings" box reads and writes mapping files, and MIDI input drives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::program_box;
using kiv::test::program_cord;
using kiv::test::program_patcher;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// The saved attributes of an array box in parameter mode over low..high, as a box's extra entries.
std::string parameter_attributes(const std::string& name, const std::string& low, const std::string& high)
{
    return R"(, "saved_object_attributes": {"parameter_enable": 1, "parameter_longname": ")" + name + R"("}, )"
           R"("saved_attribute_attributes": {"valueof": {"parameter_longname": ")" + name +
           R"(", "parameter_type": 0, "parameter_mmin": )" + low + R"(, "parameter_mmax": )" + high + "}}";
}

// A parameter "Level" (0 to 127) and a mappings box that hears, at load, "read" of the file
// named first (when there is one) and then "write" of the second, each from an if box; the
// patcher's own mappings are given as a "parameter_map" entry.
std::string mapping_patcher_file(const std::string& read, const std::string& write, const std::string& entry)
{
    const std::string level = parameter_attributes("Level", "0.0", "127.0");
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

// MIDI played into the loopback port comes back as device input does, through the program's
// MIDI input: control change 7 drives "Level" (0 to 127), the pair 7 and 39 drives "Fine" as one
// 14-bit controller, and a note after them has each parameter print its value.
TEST(ParameterMappingInProgram, MidiInputDrivesTheMappedParameters)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/played.txt") << "0 176 7 100;\n0 176 39 64;\n0 144 60 100;\n";
    const std::string boxes =
        program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-2", "newobj", "seq played.txt", 50) + ", " +
        program_box("obj-3", "newobj", R"(midiout \"loop 1\")", 80) + ", " +
        program_box("obj-4", "newobj", R"(notein \"loop 1\")", 110) + ", " +
        program_box("obj-5", "newobj", "array", 140, parameter_attributes("Level", "0.0", "127.0")) + ", " +
        program_box("obj-6", "newobj", "t atoms", 170) + ", " + program_box("obj-7", "newobj", "print level", 200) + ", " +
        program_box("obj-8", "newobj", "array", 230, parameter_attributes("Fine", "0.0", "1.0")) + ", " +
        program_box("obj-9", "newobj", "t atoms", 260) + ", " + program_box("obj-10", "newobj", "print fine", 290);
    const std::string lines = program_cord("obj-1", 0, "obj-2") + ", " + program_cord("obj-2", 0, "obj-3") + ", " +
                              program_cord("obj-4", 0, "obj-6") + ", " + program_cord("obj-6", 0, "obj-5") + ", " +
                              program_cord("obj-5", 1, "obj-7") + ", " + program_cord("obj-4", 0, "obj-9") + ", " +
                              program_cord("obj-9", 0, "obj-8") + ", " + program_cord("obj-8", 1, "obj-10");
    const std::string patch = program_patcher(boxes, lines);
    std::ofstream(folder.path() + "/driven.kivpat")
        << patch.substr(0, patch.size() - 2) +
               R"(, "parameter_map": {"midi": {"Level": {"srcname": "7.ctrl.0.chan.midi", "min": 0.0, "raz": 127.0}, )"
               R"("Fine": {"srcname": "7.ctrl14.0.chan.midi", "min": 0.0, "raz": 1.0}}}}})";
    const ProgramRun run = run_program(folder, "--until-idle driven.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // (100 × 128 + 64) / 16383 for the pair.
    EXPECT_NE(run.out.find("level: 100.\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("fine: 0.785204\n"), std::string::npos) << run.out << run.err;
}

// A mapped parameter's value goes back out on the output ports whose mapping is on: MIDI played
// into "loop 1" drives the parameter, and what "loop 2" sends comes back through a "midiin" box,
// one line a byte. A stream gives one message once it stops; a note is sent back with the
// velocity it came with. The driver's settings file turns mapping on for output "loop 2" only,
// and off for its input, so that the feedback does not drive the parameter again.
TEST(ParameterMappingInProgram, MappedValuesAreSentBackOutOnThePortsWhoseMappingIsOn)
{
    struct Case {
        const char* name;
        const char* played;  // seq lines into "loop 1"
        const char* source;
        const char* high;    // the parameter's range is 0 to this
        bool mapping_on;
        const char* sent;    // the bytes "loop 2" sent, a line each
    };
    const Case cases[] = {
        {"a stream of positions", "0 176 7 10;\n0 176 7 20;\n0 176 7 30;\n", "7.ctrl.0.chan.midi", "127.0", true,
         "fb: 176\nfb: 7\nfb: 30\n"},
        {"a 14-bit pair", "0 176 7 100;\n0 176 39 64;\n", "7.ctrl14.0.chan.midi", "1.0", true,
         "fb: 176\nfb: 7\nfb: 100\nfb: 176\nfb: 39\nfb: 64\n"},
        {"a bend", "0 224 0 80;\n", "bend.0.chan.midi", "1.0", true, "fb: 224\nfb: 0\nfb: 80\n"},
        {"the second channel", "0 177 7 50;\n", "7.ctrl.1.chan.midi", "127.0", true, "fb: 177\nfb: 7\nfb: 50\n"},
        {"a note", "0 144 60 100;\n", "60.note.0.chan.midi", "1.0", true, "fb: 144\nfb: 60\nfb: 100\n"},
        {"no port with mapping on", "0 176 7 30;\n", "7.ctrl.0.chan.midi", "127.0", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::filesystem::path settings = std::filesystem::path(folder.path()) / "Norwend" / "kiv" / "Settings";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "midi@loopmidi.txt")
            << (c.mapping_on ? "#SM mappingenable \"loop 2\" 1 1;\n#SM mappingenable \"loop 2\" 0 0;\n"
                             : "#SM mappingenable \"loop 2\" 0 0;\n");
        std::ofstream(folder.path() + "/played.txt") << c.played;
        const std::string boxes =
            program_box("obj-1", "newobj", "loadbang", 20) + ", " + program_box("obj-3", "newobj", "seq played.txt", 80) + ", " +
            program_box("obj-4", "newobj", R"(midiout \"loop 1\")", 110) + ", " +
            program_box("obj-7", "newobj", "array", 200, parameter_attributes("Mapped", "0.0", c.high)) + ", " +
            program_box("obj-8", "newobj", R"(midiin \"loop 2\")", 230) + ", " + program_box("obj-9", "newobj", "print fb", 260);
        const std::string lines = program_cord("obj-1", 0, "obj-3") + ", " + program_cord("obj-3", 0, "obj-4") + ", " +
                                  program_cord("obj-8", 0, "obj-9");
        const std::string patch = program_patcher(boxes, lines);
        std::ofstream(folder.path() + "/fed.kivpat") << patch.substr(0, patch.size() - 2) +
                                                            R"(, "parameter_map": {"midi": {"Mapped": {"srcname": ")" +
                                                            c.source + R"(", "min": 0.0, "raz": )" + c.high + "}}}}}";
        const ProgramRun run = run_program(folder, "--until-idle fed.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        std::string sent;
        for (size_t at = run.out.find("fb: "); at != std::string::npos; at = run.out.find("fb: ", at + 1))
            sent += run.out.substr(at, run.out.find('\n', at) + 1 - at);
        EXPECT_EQ(sent, c.sent) << run.out << run.err;
    }
}

// A bare name with another extension is written beside the patcher as a ".kivmap" file.
TEST(ParameterMappingInProgram, ABareNameIsSavedWithTheMappingExtension)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/bare.kivpat")
        << mapping_patcher_file("", "bare.txt",
                        R"("parameter_map": {"midi": {"Level": {"srcname": "7.ctrl.0.chan.midi", "min": 10.0, "raz": 100.0}}})");
    const ProgramRun run = run_program(folder, "--until-idle bare.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(read_all(folder.path() + "/bare.kivmap").find("7.ctrl.0.chan.midi"), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(std::ifstream(folder.path() + "/bare.txt").good());
}

}  // namespace
