// The program run on patcher files as users have them: legacy text with object boxes, a box
// asking for more than it may have, text that never finishes its patchers, a damaged device
// file, and the file listing without a window.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_support.h"

namespace {

using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

ProgramRun run_file(const TempFolder& folder, const std::string& name, const std::string& text)
{
    std::ofstream(folder.path() + "/" + name, std::ios::binary) << text;
    return run_program(folder, "--until-idle " + name);
}

// Legacy text: "newex" lines are object boxes, connected and run; the header is understood;
// a box kind without a class stands in as a placeholder and the rest still runs.
TEST(LegacyText, ObjectBoxLinesAreMadeAndRun)
{
    const std::string text = "kiv v2;\n"
                             "#N vpatcher 10 10 400 400;\n"
                             "#P newex 20 20 60 196617 loadbang;\n"
                             "#P newex 20 50 60 196617 t 3 2 1;\n"
                             "#P newex 20 80 60 196617 print count;\n"
                             "#P user gadget 20 120 80 80;\n"
                             "#P connect 3 0 2 0;\n"
                             "#P connect 2 0 1 0;\n"
                             "#P connect 2 1 1 0;\n"
                             "#P connect 2 2 1 0;\n"
                             "#P pop;\n";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "counting.txt", text);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(own_errors(run.err), "");
    EXPECT_EQ(run.out, "gadget: no such object\ncount: 1\ncount: 2\ncount: 3\n");
}

// Subpatchers nested two deep, with inlets, outlets and a loadbang of their own: the older text
// file prints what the same patch in the JSON format prints.
TEST(LegacyText, NestedSubpatchersRunAsTheSamePatchInTheJsonFormat)
{
    const std::string text = "kiv v2;\n"
                             "#N vpatcher 10 10 400 400;\n"
                             "#P newex 20 20 60 196617 loadbang;\n"
                             "#P newex 20 50 60 196617 t 1 2;\n"
                             "#N vpatcher 20 20 300 300;\n"
                             "#P inlet 20 20 15 0;\n"
                             "#N vpatcher 30 30 300 300;\n"
                             "#P inlet 20 20 15 0;\n"
                             "#P newex 20 50 60 196617 * 20;\n"
                             "#P outlet 20 80 15 0;\n"
                             "#P connect 2 0 1 0;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n"
                             "#P newex 20 50 60 196617 p times;\n"
                             "#P newex 20 80 60 196617 + 2;\n"
                             "#P outlet 20 110 15 0;\n"
                             "#P newex 100 20 60 196617 loadbang;\n"
                             "#P newex 100 50 60 196617 print innerload;\n"
                             "#P connect 5 0 4 0;\n"
                             "#P connect 4 0 3 0;\n"
                             "#P connect 3 0 2 0;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n"
                             "#P newex 20 80 60 196617 p adder;\n"
                             "#P newex 20 110 60 196617 print result;\n"
                             "#P connect 3 0 2 0;\n"
                             "#P connect 2 1 1 0;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P connect 2 0 0 0;\n"
                             "#P pop;\n";
    auto box = [](int id, const std::string& cls, const std::string& text, int y, const std::string& extra = "") {
        return R"({"box": {"id": "obj-)" + std::to_string(id) + R"(", "kivclass": ")" + cls + R"(", )" +
               (text.empty() ? "" : R"("text": ")" + text + R"(", )") + R"("patching_rect": [20, )" +
               std::to_string(y) + ", 60, 22]" + extra + "}}";
    };
    auto cord = [](int from, int outlet, int to) {
        return R"({"patchline": {"source": ["obj-)" + std::to_string(from) + R"(", )" + std::to_string(outlet) +
               R"(], "destination": ["obj-)" + std::to_string(to) + R"(", 0]}})";
    };
    auto patcher = [](const std::string& boxes, const std::string& lines) {
        return R"(, "patcher": {"boxes": [)" + boxes + R"(], "lines": [)" + lines + "]}";
    };
    const std::string times = box(2, "newobj", "p times", 50,
                                  patcher(box(1, "inlet", "", 20) + "," + box(2, "newobj", "* 20", 50) + "," +
                                              box(3, "outlet", "", 80),
                                          cord(1, 0, 2) + "," + cord(2, 0, 3)));
    const std::string adder =
        box(3, "newobj", "p adder", 80,
            patcher(box(1, "inlet", "", 20) + "," + times + "," + box(3, "newobj", "+ 2", 80) + "," +
                        box(4, "outlet", "", 110) + "," + box(5, "newobj", "loadbang", 20) + "," +
                        box(6, "newobj", "print innerload", 50),
                    cord(1, 0, 2) + "," + cord(2, 0, 3) + "," + cord(3, 0, 4) + "," + cord(5, 0, 6)));
    const std::string json = R"({"patcher": {"boxes": [)" + box(1, "newobj", "loadbang", 20) + "," +
                             box(2, "newobj", "t 1 2", 50) + "," + adder + "," + box(4, "newobj", "print result", 110) +
                             R"(], "lines": [)" + cord(1, 0, 2) + "," + cord(2, 1, 3) + "," + cord(3, 0, 4) + "," +
                             cord(2, 0, 4) + "]}}";
    TempFolder folder;
    const ProgramRun older = run_file(folder, "nested.txt", text);
    const ProgramRun current = run_file(folder, "nested.kivpat", json);
    EXPECT_EQ(older.exit_code(), 0) << older.err;
    EXPECT_EQ(own_errors(older.err), "");
    EXPECT_EQ(current.out, "innerload: bang\nresult: 42\nresult: 1\n");
    EXPECT_EQ(older.out, current.out);
}

// A subpatcher block that no "p" box line follows is named as dropped; the rest runs.
TEST(LegacyText, ASubpatcherNoBoxHoldsIsNamed)
{
    const std::string text = "kiv v2;\n"
                             "#N vpatcher 10 10 400 400;\n"
                             "#N vpatcher 20 20 300 300;\n"
                             "#P newex 100 20 60 196617 loadbang;\n"
                             "#P newex 100 50 60 196617 print lost;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n"
                             "#P newex 20 20 60 196617 loadbang;\n"
                             "#P newex 20 50 60 196617 print kept;\n"
                             "#P connect 1 0 0 0;\n"
                             "#P pop;\n";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "dropped.txt", text);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "older text: a subpatcher not followed by its \"p\" box is dropped\nkept: bang\n");
}

// A patcher file with a box of a missing class and an object box of a missing class: each
// complaint names the box once (the console puts the box's name first), and the patch runs.
TEST(PlaceholderProgram, BoxesOfMissingClassesAreNamedOnceAndThePatchRuns)
{
    const std::string patch = R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "gadget", "patching_rect": [20, 20, 80, 80]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": "nosuchthing 1 2", "patching_rect": [20, 110, 60, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": "loadbang", "patching_rect": [120, 20, 60, 22]}},
        {"box": {"id": "obj-4", "kivclass": "newobj", "text": "print ran", "patching_rect": [120, 50, 60, 22]}}],
        "lines": [{"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}]}})";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "missing.kivpat", patch);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "gadget: no such object\nnewobj: nosuchthing: No such object\nran: bang\n");
}

// A grab box asking for a billion result outlets is capped with a console message; the patch
// runs on.
TEST(BoxLimits, AGrabOfTooManyOutletsIsCappedAndThePatchRuns)
{
    const std::string patch = R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [20, 20, 60, 22]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": "grab 1000000000", "patching_rect": [20, 50, 60, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": "print ran", "patching_rect": [20, 80, 60, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}}]}})";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "grab.kivpat", patch);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "grab: 1000000000 result outlets are too many: 256 made\nran: bang\n");
}

// Legacy text that opens thousands of patchers and never pops them still loads as its
// outermost patcher, which runs.
TEST(LegacyText, PatchersLeftOpenAtAnyDepthAreFinished)
{
    std::string text = "#N vpatcher 10 10 400 400;\n"
                       "#P newex 20 20 60 196617 loadbang;\n"
                       "#P newex 20 50 60 196617 print outer;\n"
                       "#P connect 1 0 0 0;\n";
    for (int i = 0; i < 4100; ++i)
        text += "#N vpatcher;\n";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "open.txt", text);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(own_errors(run.err), "");
    EXPECT_EQ(run.out, "open.txt: patchers nested too deeply (more than 256 levels): the deeper ones are left out\n"
                       "open.txt: the text ends before its patcher is finished\nouter: bang\n");
}

// Subpatchers nested as deep as a text may nest them get their loadbang; nested deeper, they
// are left out with an error and the rest runs, however deep the text goes.
TEST(LegacyText, PatchersNestedTooDeeplyAreLeftOutAndTheRestRuns)
{
    struct Case {
        int levels;
        const char* out;
    };
    const std::string refused = "deep.txt: patchers nested too deeply (more than 256 levels): the deeper ones are left out\n";
    const Case cases[] = {
        {256, "deep: bang\ntop: bang\n"},
        {300, ""},
        {8000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        std::string text = "kiv v2;\n#N vpatcher 10 10 400 400;\n"
                           "#P newex 20 20 60 196617 loadbang;\n#P newex 20 50 60 196617 print top;\n#P connect 1 0 0 0;\n";
        for (int i = 1; i < c.levels; ++i)
            text += "#N vpatcher 10 10 400 400;\n";
        text += "#P newex 20 20 60 196617 loadbang;\n#P newex 20 50 60 196617 print deep;\n#P connect 1 0 0 0;\n";
        for (int i = 1; i < c.levels; ++i)
            text += "#P pop;\n#P newex 20 80 60 196617 p sub;\n";
        text += "#P pop;\n";
        TempFolder folder;
        const ProgramRun run = run_file(folder, "deep.txt", text);
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(own_errors(run.err), "");
        EXPECT_EQ(run.out, *c.out ? std::string(c.out) : refused + "top: bang\n");
    }
}

// The boxes of a part left out make nothing, not even the objects their "#N" lines stand for, and
// their script lines reach no box: the rest runs and the program ends cleanly.
TEST(LegacyText, APartLeftOutMakesNothingOfItsBoxes)
{
    std::string text = "kiv v2;\n#N vpatcher 10 10 400 400;\n"
                       "#P newex 20 20 60 196617 loadbang;\n#P newex 20 50 60 196617 print top;\n#P connect 1 0 0 0;\n";
    for (int i = 0; i < 256; ++i)
        text += "#N vpatcher 10 10 400 400;\n";
    text += "#N thispatcher;\n#Q window flags nogrow;\n#Q window exec;\n#Q end;\n"
            "#P newex 20 20 60 196617 thispatcher;\n#N comlet left out;\n#P inlet 20 50 15 0;\n";
    for (int i = 0; i < 256; ++i)
        text += "#P pop;\n#P newex 20 80 60 196617 p sub;\n";
    text += "#P pop;\n";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "left.txt", text);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(own_errors(run.err), "");
    EXPECT_EQ(run.out, "left.txt: patchers nested too deeply (more than 256 levels): the deeper ones are left out\n"
                       "top: bang\n");
}

// A "pop" before any patcher is open: the file cannot be loaded, and the program says why.
TEST(LegacyText, APopBeforeAnyPatcherGivesNothing)
{
    const std::string text = "kiv v2;\n#P pop;\n#P newex 20 20 60 196617 loadbang;\n#P newex 20 50 60 196617 print a;\n"
                             "#P connect 1 0 0 0;\n";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "stray.txt", text);
    EXPECT_EQ(run.exit_code(), 1) << run.err;
    EXPECT_NE(run.err.find("kiv: cannot load 'stray.txt': #P: no such object"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("a: bang"), std::string::npos) << run.out;
}

// A device file cut short is named as a damaged device file.
TEST(DeviceFiles, ATruncatedDeviceFileIsReportedAsDamaged)
{
    // The patcher block says 64 bytes; 11 follow.
    const std::string cut = std::string("reda\x04\0\0\0natt", 12) + std::string("ptch\x40\0\0\0", 8) + "{\"patcher\"";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "cut.aqvd", cut);
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(own_errors(run.err), "kiv: cannot load 'cut.aqvd': damaged device file\n");
}

// Without a window, "listfiles" and "collectfiles" post the listing to the console.
TEST(FileListing, WithoutAWindowTheListingGoesToTheConsole)
{
    const std::string patch = R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [20, 20, 60, 22]}},
        {"box": {"id": "obj-2", "kivclass": "newobj", "text": "t listfiles collectfiles", "patching_rect": [20, 50, 60, 22]}},
        {"box": {"id": "obj-3", "kivclass": "newobj", "text": "thispatcher", "patching_rect": [20, 80, 60, 22]}}],
        "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                  {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}},
                  {"patchline": {"source": ["obj-2", 1], "destination": ["obj-3", 0]}}]}})";
    TempFolder folder;
    const ProgramRun run = run_file(folder, "files.kivpat", patch);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out, "Externals and subpatcher files for files.kivpat:\n"
                       "Externals and subpatcher files for files.kivpat:\n");
}

}  // namespace
