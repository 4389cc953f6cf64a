// Boxes the program makes from a patcher file take their class's default values for the
// attributes the file leaves out, and keep the values it gives.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "program_support.h"
#include "shell/startup.h"

namespace {

using kiv::test::TempFolder;

class ClassDefaultsInProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        kiv::app::stop_layers();
    }

    // The box with the id in the loaded patcher, or null.
    object* box(const char* id) const
    {
        for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            if (jbox_get_id(b) == gensym(id))
                return b;
        return nullptr;
    }
    // The object of the box with the id, or null.
    object* boxObject(const char* id) const
    {
        object* b = box(id);
        return b ? jbox_get_object(b) : nullptr;
    }

    // Loads the patcher file of the box entries.
    void load(const std::string& boxes)
    {
        const std::string file = folder.path() + "/defaults.kivpat";
        std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)" << boxes
                            << R"(], "lines": []}})";
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
        patcher = static_cast<object*>(fileload(name, path));
        ASSERT_NE(patcher, nullptr);
    }

    TempFolder folder;
    object* patcher = nullptr;
};

// Inspector boxes: one that names none of its column widths, one that names one of them.
TEST_F(ClassDefaultsInProgram, ABoxFromAFileTakesTheDefaultsItLeavesOut)
{
    const std::string file = folder.path() + "/defaults.kivpat";
    std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], "boxes": [)"
                        << R"({"box": {"id": "plain", "kivclass": "inspector", "patching_rect": [20, 20, 200, 200],)"
                        << R"( "inspectees": []}},)"
                        << R"({"box": {"id": "named", "kivclass": "inspector", "patching_rect": [240, 20, 200, 200],)"
                        << R"( "inspectees": [], "name_width": 210.0}})"
                        << R"(], "lines": []}})";
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    patcher = static_cast<object*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    struct Case {
        const char* box;
        const char* attr;
        double value;
    };
    const Case cases[] = {
        {"plain", "name_width", 160.0}, {"plain", "value_minwidth", 100.0}, {"plain", "value_width", 180.0},
        {"named", "name_width", 210.0}, {"named", "value_width", 180.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.box) + " " + k.attr);
        object* o = boxObject(k.box);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(object_attr_getfloat(o, gensym(k.attr)), k.value);
    }
}

// A box that gives its rectangle under another name ("rect", or its position alone) keeps it;
// one that gives none takes its class's default rectangle.
TEST_F(ClassDefaultsInProgram, ARectangleGivenUnderAnotherNameIsKept)
{
    load(R"({"box": {"id": "rect", "kivclass": "inspector", "rect": [50, 60, 210, 220], "inspectees": []}},)"
         R"({"box": {"id": "bprect", "kivclass": "bpatcher", "rect": [70, 80, 90, 100], "embed": 1,)"
         R"( "patcher": {"fileversion": 1, "boxes": [], "lines": []}}},)"
         R"({"box": {"id": "position", "kivclass": "colorwell", "patching_position": [30, 40]}},)"
         R"({"box": {"id": "bpposition", "kivclass": "bpatcher", "patching_position": [35, 45], "embed": 1,)"
         R"( "patcher": {"fileversion": 1, "boxes": [], "lines": []}}},)"
         R"({"box": {"id": "none", "kivclass": "colorwell"}})");
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* box;
        t_rect rect;  // a width or height of 0: not checked
    };
    const Case cases[] = {
        {"rect", {50, 60, 210, 220}}, {"bprect", {70, 80, 90, 100}}, {"position", {30, 40, 0, 0}},
        {"bpposition", {35, 45, 0, 0}}, {"none", {0, 0, 200, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.box);
        object* b = box(k.box);
        ASSERT_NE(b, nullptr);
        t_rect r{};
        ASSERT_EQ(jbox_get_patching_rect(b, &r), 0);
        EXPECT_EQ(r.x, k.rect.x);
        EXPECT_EQ(r.y, k.rect.y);
        EXPECT_TRUE(k.rect.width == 0 || r.width == k.rect.width) << r.width;
        EXPECT_TRUE(k.rect.height == 0 || r.height == k.rect.height) << r.height;
    }
}

}  // namespace
