// The program on patcher files with a preset box whose include outlet reaches pack boxes: slots
// stored, written to preset files, read back and recalled; and slots kept in a saved patcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "editing_environment.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpreset.h"
#include "program_support.h"
#include "view_support.h"

namespace preset_in_program {
namespace {

using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

std::string box(const std::string& id, const std::string& text, int y)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [20.0, )" + std::to_string(y) + ", 160.0, 22.0]}}";
}

std::string preset_box(const std::string& extra = "")
{
    return R"({"box": {"id": "obj-3", "kivclass": "preset", "patching_rect": [200.0, 20.0, 100.0, 40.0])" + extra +
           "}}";
}

std::string cord(const std::string& from, int outlet, const std::string& to)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" + to +
           R"(", 0]}})";
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

// A loadbang whose trigger sends the messages to the preset box right to left (the last one
// first); the box's include outlet reaches "pack 5 7" (obj-4, printed as "a"), its recalled outlet
// prints "recalled".
std::string patcher_file(const std::vector<std::string>& messages, const std::string& preset_extra = "")
{
    std::vector<std::string> boxes{box("obj-1", "loadbang", 20), preset_box(preset_extra), box("obj-4", "pack 5 7", 60),
                                   box("obj-6", "print a", 100), box("obj-11", "print recalled", 140)};
    std::vector<std::string> lines{cord("obj-3", 0, "obj-4"), cord("obj-4", 0, "obj-6"), cord("obj-3", 1, "obj-11")};
    std::string trigger = "t";
    for (size_t i = 0; i < messages.size(); ++i) {
        trigger += " b";
        const std::string id = "obj-m" + std::to_string(i);
        boxes.push_back(box(id, messages[i], 200 + 30 * static_cast<int>(i)));
        lines.push_back(cord("obj-2", static_cast<int>(i), id));
        // "t 9" changes the pack; every other message goes to the preset box.
        lines.push_back(cord(id, 0, messages[i] == "t 9" ? "obj-4" : "obj-3"));
    }
    boxes.push_back(box("obj-2", trigger, 180));
    lines.push_back(cord("obj-1", 0, "obj-2"));
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + join(boxes) +
           R"(], "lines": [)" + join(lines) + "]}}";
}

void expect_in_order(const std::string& text, const std::vector<std::string>& lines, const std::string& all)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << all;
        at = found + line.size();
    }
}

// Slots 1 and 4 are stored, all are written, slot 4 alone is written to another file, and slot 1
// is recalled; a second run reads each file into a fresh box and recalls from it.
TEST(PresetBoxInProgram, SlotsAreStoredWrittenReadAndRecalled)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/store.kivpat") << patcher_file(
        {"t 1", "pack write 4 four.json", "pack write 0 all.json", "pack store 4", "t 9", "pack store 1"});
    const ProgramRun stored = run_program(folder, "--until-idle store.kivpat");
    const std::string all = stored.out + stored.err;
    EXPECT_EQ(stored.exit_code(), 0) << all;
    expect_in_order(stored.out, {"a: 9 7\n", "a: 5 7\n", "recalled: 1\n"}, all);
    const std::string written = read_all(folder.path() + "/all.json");
    EXPECT_NE(written.find(R"("number" : 1)"), std::string::npos) << written;
    EXPECT_NE(written.find(R"([ 6, "obj-4", "pack", "list", 5, 7 ])"), std::string::npos) << written;
    EXPECT_NE(written.find(R"([ 6, "obj-4", "pack", "list", 9, 7 ])"), std::string::npos) << written;
    const std::string four = read_all(folder.path() + "/four.json");
    EXPECT_NE(four.find(R"("number" : 4)"), std::string::npos) << four;
    EXPECT_EQ(four.find(R"("number" : 1)"), std::string::npos) << four;

    std::ofstream(folder.path() + "/read.kivpat") << patcher_file({"t 1", "t 4", "pack read all.json"});
    const ProgramRun read = run_program(folder, "--until-idle read.kivpat");
    EXPECT_EQ(read.exit_code(), 0) << read.err;
    expect_in_order(read.out, {"a: 9 7\n", "recalled: 4\n", "a: 5 7\n", "recalled: 1\n"}, read.out + read.err);

    // The file of slot 4 alone has no slot 1: "int 1" recalls nothing and sends nothing.
    std::ofstream(folder.path() + "/four.kivpat") << patcher_file({"t 1", "t 4", "pack read four.json"});
    const ProgramRun only = run_program(folder, "--until-idle four.kivpat");
    expect_in_order(only.out, {"a: 9 7\n", "recalled: 4\n"}, only.out + only.err);
    EXPECT_EQ(only.out.find("recalled: 1\n"), std::string::npos) << only.out;
}

// A missing file and a file that is no JSON are refused with the box's errors.
TEST(PresetBoxInProgram, MissingAndOlderFilesAreRefused)
{
    TempFolder folder;
    std::ofstream(folder.path() + "/old.txt") << "not a preset\n";
    std::ofstream(folder.path() + "/refused.kivpat") << patcher_file({"pack read old.txt", "pack read missing.json"});
    const ProgramRun run = run_program(folder, "--until-idle refused.kivpat");
    const std::string all = run.out + run.err;
    EXPECT_EQ(run.exit_code(), 0) << all;
    EXPECT_NE(all.find("preset: file missing.json not found"), std::string::npos) << all;
    EXPECT_NE(all.find("importing old preset files not implemented"), std::string::npos) << all;
}

// A patcher may name its own send and receive like the capture buffer: a "preset" message
// outside a store writes nowhere, a store and recall still work, and the receive still hears
// its send afterwards.
TEST(PresetBoxInProgram, ASendNamedLikeTheCaptureBufferIsLeftAlone)
{
    TempFolder folder;
    const std::vector<std::string> boxes{box("obj-1", "loadbang", 20),
                                         preset_box(),
                                         box("obj-4", "pack 5 7", 60),
                                         box("obj-6", "print a", 100),
                                         box("obj-7", "r _preset", 120),
                                         box("obj-8", "print heard", 140),
                                         box("obj-2", "t b b b b", 180),
                                         box("obj-m0", "pack preset", 200),
                                         box("obj-m1", "pack store 1", 230),
                                         box("obj-m2", "t 1", 260),
                                         box("obj-m3", "pack hello", 290),
                                         box("obj-9", "s _preset", 320)};
    const std::vector<std::string> lines{cord("obj-1", 0, "obj-2"),  cord("obj-2", 3, "obj-m0"),
                                         cord("obj-m0", 0, "obj-4"), cord("obj-2", 2, "obj-m1"),
                                         cord("obj-m1", 0, "obj-3"), cord("obj-2", 1, "obj-m2"),
                                         cord("obj-m2", 0, "obj-3"), cord("obj-2", 0, "obj-m3"),
                                         cord("obj-m3", 0, "obj-9"), cord("obj-3", 0, "obj-4"),
                                         cord("obj-4", 0, "obj-6"),  cord("obj-7", 0, "obj-8")};
    std::ofstream(folder.path() + "/named.kivpat")
        << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + join(boxes) +
               R"(], "lines": [)" + join(lines) + "]}}";
    const ProgramRun run = run_program(folder, "--until-idle named.kivpat");
    const std::string all = run.out + run.err;
    EXPECT_EQ(run.exit_code(), 0) << all;
    expect_in_order(run.out, {"a: 5 7\n", "heard: hello\n"}, all);
}

// The editing environment with the preset box class, which the program makes with its
// interface classes.
class PresetSaving : public kiv::test::EditingEnvironment {
protected:
    void SetUp() override
    {
        EditingEnvironment::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            jpreset_initclass();
    }
};

// Slots saved in the patcher come back when it loads, are saved again with their box ids, and
// are recalled from the saved file by the program; a record of a box that is gone is skipped.
TEST_F(PresetSaving, SlotsInThePatcherSurviveASaveAndAReload)
{
    TempFolder original;
    TempFolder saved;
    const std::string data = R"(, "preset_data": [{"number": 1, "data": [6, "obj-4", "pack", "list", 5, 7,)"
                             R"( 6, "obj-99", "pack", "list", 1, 2]}, {"number": 4, "data": [6, "obj-4", "pack", "list", 8, 3]}])";
    std::ofstream(original.path() + "/kept.kivpat") << patcher_file({"t 4", "t 1"}, data);
    load_and_save("kept.kivpat", original.path(), saved.path());
    const std::string text = read_all(saved.path() + "/kept.kivpat");
    EXPECT_NE(text.find(R"("preset_data")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(6, "obj-4", "pack", "list", 5, 7, 6, "<invalid>", "pack", "list", 1, 2 ])"),
              std::string::npos)
        << text;
    const ProgramRun run = run_program(saved, "--until-idle kept.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    expect_in_order(run.out, {"a: 5 7\n", "recalled: 1\n", "a: 8 3\n", "recalled: 4\n"}, run.out + run.err);
}

// The program's own view paints the box: stored, current and empty slots in their colours.
class PresetBoxWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
};

bool near(juce::Colour c, double r, double g, double b)
{
    return std::abs(c.getFloatRed() - r) < 0.03 && std::abs(c.getFloatGreen() - g) < 0.03 &&
           std::abs(c.getFloatBlue() - b) < 0.03;
}

TEST_F(PresetBoxWindow, TheViewPaintsTheSlotsByState)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    const std::string data = R"(, "preset_data": [{"number": 1, "data": [6, "obj-4", "pack", "list", 5, 7]},)"
                             R"( {"number": 2, "data": [6, "obj-4", "pack", "list", 1, 2]}])";
    const std::string file = folder.path() + "/shown.kivpat";
    std::ofstream(file) << patcher_file({"t 2"}, data);
    kiv::test::open_in_view(file, patcher, view);
    ASSERT_FALSE(HasFatalFailure());
    const std::string png = folder.path() + "/preset.png";
    patcherview_doexportimage(reinterpret_cast<object*>(view), gensym(png.c_str()), 72, t_rect{200, 20, 100, 40});
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(png));
    ASSERT_TRUE(image.isValid());
    // Kept for a look when KIV_TEST_CAPTURES names a folder.
    if (const char* captures = std::getenv("KIV_TEST_CAPTURES"); captures && *captures)
        juce::File(png).copyFileTo(juce::File(juce::String(captures) + "/preset_view.png"));
    const int scale = image.getWidth() / 100;
    ASSERT_GE(scale, 1);
    // Slot n's square starts at 4 + 12 (n - 1); its middle is 4 pixels further.
    auto middle = [&](int n) { return image.getPixelAt((8 + 12 * (n - 1)) * scale, 8 * scale); };
    EXPECT_TRUE(near(middle(1), .412, .412, .412)) << "stored: " << middle(1).toString();
    EXPECT_TRUE(near(middle(2), .79, .83, 1.)) << "current: " << middle(2).toString();
    EXPECT_TRUE(near(middle(3), .83, .83, .83)) << "empty: " << middle(3).toString();
    EXPECT_TRUE(near(image.getPixelAt(14 * scale, 8 * scale), .94, .94, .94)) << "between slots";
}

}  // namespace
}  // namespace preset_in_program
