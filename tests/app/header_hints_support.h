// The program's hint texts read for a test, and the check that a table's headers show them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "docs/clue_table.h"
#include "kiv/jdataview.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace kiv::test {

// The hint texts shipped with the program, read for the test's lifetime.
struct ProgramClues {
    ProgramClues()
    {
        short folder = 0;
        char file[MAX_FILENAME_CHARS] = "";
        const std::string clues = std::string(KIV_EXAMPLES_DIR) + "/../resources/interfaces/kivclues.json";
        EXPECT_EQ(path_frompathname(clues.c_str(), &folder, file), 0);
        kiv::app::docs::clue_table_read(folder);
    }
    ~ProgramClues() { kiv::app::docs::clue_table_clear(); }
};

// Every column header of the table shows a hint of its own, looked up under the window's hint
// class: never the column's key or label.
inline void expect_header_hints(t_jdataview* dv, const char* topic)
{
    ASSERT_NE(dv, nullptr);
    EXPECT_TRUE(jdataview_getshowcolumnheadercaptions(dv));
    const long count = jdataview_getnumcolumns(dv);
    ASSERT_GT(count, 0);
    for (long i = 0; i < count; ++i) {
        t_jcolumn* column = jdataview_getnthcolumn(dv, i);
        ASSERT_NE(column, nullptr);
        const std::string key = jcolumn_getname(column)->name;
        SCOPED_TRACE(key);
        symbol* name = nullptr;
        char* text = nullptr;
        jdataview_getcolumnheaderclue(dv, column, &name, &text);
        EXPECT_EQ(name, gensym(topic));
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text), key);
        EXPECT_NE(std::string(text), jcolumn_getlabel(column)->name);
        EXPECT_GT(std::string(text).size(), 10u);
    }
}

}  // namespace kiv::test
