// Edits reached from a running patch: "script duplicate" sent to the patcher copies the named
// boxes with the cord between them, and the copies run beside the originals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

std::string box(const std::string& id, const std::string& text, int y, const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [20, )" + std::to_string(y) + ", 120, 22]" + extra + "}}";
}

std::string cord(const std::string& from, int outlet, const std::string& to)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", 0]}})";
}

// On load the patcher is asked to duplicate the receiver and its printer, then to have the
// sender send once; each receiver prints.
TEST(ScriptedEdits, DuplicatedBoxesRunBesideTheOriginals)
{
    struct Case {
        const char* names;
        const char* printed;
    };
    const Case cases[] = {
        {"rr pp", "got: bang\ngot: bang\n"},  // both boxes and the cord between them
        {"pp", "got: bang\n"},                // the printer alone has no input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const std::string patch =
            R"({"patcher": {"fileversion": 1, "rect": [0, 0, 640, 480], "boxes": [)" + box("lb", "loadbang", 20) + "," +
            box("tbb", "t b b", 50) + "," + box("dup", std::string("pack script duplicate ") + c.names, 80) + "," +
            box("tp", "thispatcher", 110) + "," + box("snd", "s x", 140, R"(, "varname": "ss")") + "," +
            box("go", "pack script send ss bang", 230) + "," +
            box("rcv", "r x", 170, R"(, "varname": "rr")") + "," + box("prt", "print got", 200, R"(, "varname": "pp")") +
            R"(], "lines": [)" + cord("lb", 0, "tbb") + "," + cord("tbb", 1, "dup") + "," + cord("dup", 0, "tp") + "," +
            cord("tbb", 0, "go") + "," + cord("go", 0, "tp") + "," + cord("rcv", 0, "prt") + "]}}";
        TempFolder folder;
        std::ofstream(folder.path() + "/dup.kivpat", std::ios::binary) << patch;
        const ProgramRun run = run_program(folder, "--until-idle dup.kivpat");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(own_errors(run.err), "");
        EXPECT_EQ(run.out, c.printed);
    }
}

}  // namespace
