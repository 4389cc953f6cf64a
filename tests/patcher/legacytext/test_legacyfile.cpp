// A patcher file in the older text form opened like any other patcher file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kiv/jloading.h"
#include "kiv/path.h"
#include "patcher/legacytext/legacy_fixture.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

class LegacyFile : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        char tmpl[] = "/tmp/kiv_legacy_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        LegacyTest::TearDown();
    }
    std::string dir;
    short folder = 0;
};

TEST_F(LegacyFile, OpensWithItsBoxesAndCords)
{
    std::ofstream(fs::path(dir) / "old.txt") << "kiv v2;\n"
                                                "#N vpatcher 10 59 610 459;\n"
                                                "#P button 50 60 15;\n"
                                                "#P user com 50 100 100 196617 a note;\n"
                                                "#P button 50 150 15;\n"
                                                "#P fasten 2 0 0 0 70 120;\n"
                                                "#P pop;\n";
    void* before = sym("#P")->binding;
    auto made = static_cast<t_jpatcher*>(fileload("old.txt", folder));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), sym("jpatcher"));
    EXPECT_EQ(made->defrect.width, 600);
    EXPECT_EQ(box_count(made), 3);
    ASSERT_EQ(linklist_getsize(made->lines), 1);
    auto cord = static_cast<t_jpatchline*>(linklist_getindex(made->lines, 0));
    EXPECT_EQ(cord->box1->b_patching_rect.y, 60);
    EXPECT_EQ(cord->box2->b_patching_rect.y, 150);
    EXPECT_EQ(attr_numbers(cord, "midpoints"), (std::vector<double>{70, 120}));
    EXPECT_EQ(comment_atoms(), (std::vector<std::string>{"twobytecomment 50 100 100 196617 a note"}));
    EXPECT_EQ(sym("#P")->binding, before);
    object_free(made);
}

}  // namespace
}  // namespace kiv::test
