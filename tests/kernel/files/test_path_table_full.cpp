// A full path table refuses new folders. A program of its own: the table stays full for the
// rest of the process.
#include <gtest/gtest.h>

#include <string>

#include "kernel/files/path_test_support.h"
#include "support/log_capture.h"

namespace {

using kiv::test::folder_id;

class PathTableFull : public kiv::test::PathFixture {};

TEST_F(PathTableFull, NoFolderIsEnteredPastTheLastId)
{
    kiv::test::LogCapture log;
    t_pathobject obj;
    ASSERT_EQ(pathobject_fromstring(&obj, native("desktop").c_str()), 0);
    while (kiv::files::path_table_maxindex() < PATH_TABLE_MAX_INDEX) {
        t_pathobject copy = obj;
        ASSERT_NE(path_newfrompathobject(&copy), 0);
    }
    t_pathobject copy = obj;
    EXPECT_EQ(path_newfrompathobject(&copy), 0);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(path_newfrompathobject(&copy), 0);
    EXPECT_EQ(folder_id(native("home/new")), 0);
    size_t logged = 0;
    for (const std::string& line : log.lines())
        logged += line.find("path table full") != std::string::npos;
    EXPECT_EQ(logged, 1u);
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_getname(-32768, name, nullptr), 0);
    EXPECT_STREQ(name, "desktop");
}

}  // namespace
