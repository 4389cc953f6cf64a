// The object box as the program starts it: its text field measures the box text, and patcher
// files with placeholders and retyped boxes run in the kiv program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kiv/dictionary.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jtextfield.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;

std::string obj(const std::string& id, const std::string& text, const std::string& extra = "")
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": ")" + text +
           R"(", "patching_rect": [20.0, 20.0, 80.0, 22.0])" + extra + "}}";
}

std::string cord(const std::string& from, int outlet, const std::string& to, int inlet)
{
    return R"({"patchline": {"source": [")" + from + R"(", )" + std::to_string(outlet) + R"(], "destination": [")" +
           to + R"(", )" + std::to_string(inlet) + "]}}";
}

std::string patcher_file(const std::string& boxes, const std::string& lines)
{
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" + boxes +
           R"(], "lines": [)" + lines + "]}}";
}

// Started as the program starts: object boxes get a text field that measures their text.
TEST(ObjectBoxStartUp, TheTextFieldMeasuresBoxTexts)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    ASSERT_NE(jbox_textlayout()->getlayoutinfo, nullptr);
    t_dictionary* d = dictionary_fromjson(patcher_file(obj("obj-1", "metro 100 @active 1"), "").c_str());
    ASSERT_NE(d, nullptr);
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("measured.kivpat", 0, d, 0, nullptr));
    object_free(d);
    ASSERT_NE(p, nullptr);
    auto* b = static_cast<t_jbox*>(linklist_getindex(p->boxes, 0));
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_textfield, nullptr);
    EXPECT_EQ(object_classname(b->b_textfield), gensym("textfield"));
    EXPECT_STREQ(textfield_getptr(b->b_textfield), "metro 100 @active 1");
    t_atom_long lines = 0;
    double ratio = 0;
    ASSERT_EQ(jbox_measuretext(b, gensym("patching_rect"), &lines, &ratio), 0);
    EXPECT_GE(lines, 1);
    EXPECT_GT(ratio, 0);
    object_free(p);
    kiv::app::stop_layers();
}

// In the program, a box whose class cannot be found is a placeholder that keeps its cords, a
// "noeval" box is a placeholder with a port each side, and the other boxes run.
TEST(ObjectBoxProgram, PlaceholdersLoadAndTheRestRuns)
{
    TempFolder folder;
    const std::string boxes = obj("obj-1", "loadbang") + "," + obj("obj-2", "nosuchclass 1") + "," +
                              obj("obj-3", "+ 5", R"(, "noeval": 1)") + "," + obj("obj-4", "print ran") + "," +
                              obj("obj-5", "t b b");
    const std::string lines = cord("obj-1", 0, "obj-5", 0) + "," + cord("obj-5", 0, "obj-2", 0) + "," +
                              cord("obj-5", 1, "obj-3", 0) + "," + cord("obj-3", 0, "obj-4", 0) + "," +
                              cord("obj-5", 0, "obj-4", 0);
    std::ofstream(folder.path() + "/placeholders.kivpat") << patcher_file(boxes, lines);
    const ProgramRun run = run_program(folder, "--until-idle placeholders.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE((run.out + run.err).find("nosuchclass: No such object"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("ran: bang"), std::string::npos) << run.out;
    // Every cord found its ports.
    EXPECT_EQ((run.out + run.err).find("connect"), std::string::npos) << run.out << run.err;
}

}  // namespace
