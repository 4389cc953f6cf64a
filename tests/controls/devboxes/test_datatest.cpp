// The data view test boxes as their data view sees them: jdatatest's texts, values, cell kinds,
// check boxes and editability, fcb's grid of numbers, its selection and growth, and indexes
// outside either box's tables.
#include <string>

#include "devboxes/datatest.h"
#include "devboxes_fixture.h"
#include "kiv/jdataview.h"
#include "support/atoms.h"

namespace kiv::test::devboxes {
namespace {

using kiv::controls::devboxes::as_row;
using kiv::controls::devboxes::datatest_shared;
using kiv::controls::devboxes::t_fcb;
using kiv::controls::devboxes::t_jdatatest;

// The layers start once for both files of cases.
::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new DevBoxLayers);

// The "?" stays if the client never writes the buffer, which tells that case from an empty text,
// the answer expected for an fcb row outside its table.
std::string text_of(t_jdataview* dv, const char* column, long row)
{
    char text[64] = "?";
    jdataview_getcelltext(dv, gensym(column), as_row(row), text, sizeof text);
    return text;
}

// The one atom a cell's value is, as an integer; "none" when the client gave no atom.
std::string value_of(t_jdataview* dv, const char* column, long row)
{
    // The atom starts as a symbol so that an untouched one can be told from a number; a symbol
    // written by the client would read as "none" too.
    atom a[1];
    atom_setsym(a, gensym("none"));
    t_atom_long count = 1;
    jdataview_getcellvalue(dv, gensym(column), as_row(row), &count, a);
    return atom_gettype(a) == atomtype_symbol ? "none" : std::to_string(atom_getlong(a));
}

// Holds the jdatatest box and its data view, both valid only until the base TearDown frees the
// patcher. The check table and values are shared by all such boxes and outlive them, so a copy is
// taken before the test edits anything.
class Datatest : public DevBoxes {
protected:
    void SetUp() override
    {
        DevBoxes::SetUp();
        saved = datatest_shared();
        x = box<t_jdatatest>("obj-2");
        ASSERT_NE(x, nullptr);
        dv = x->dv;
    }
    // The boxes share their check table and values: each case starts from the first ones.
    void TearDown() override
    {
        datatest_shared() = saved;
        DevBoxes::TearDown();
    }
    kiv::controls::devboxes::DatatestShared saved;
    t_jdatatest* x = nullptr;
    t_jdataview* dv = nullptr;
};

TEST_F(Datatest, CellsShowTheirColumnAndRow)
{
    // Text and value are asked for separately: column four shows "0--2" for row 2 while its value
    // is the check state 0. Row 9 is beyond the four rows in the view, yet the client still
    // answers, with 0 in place of the row number.
    const struct {
        const char* column;
        long row;
        const char* text;
        const char* value;
    } cases[] = {
        {"one", 1, "1--1", "none"}, {"two", 3, "6", "6"},     {"three", 4, "3--4", "none"},
        {"four", 1, "0--1", "1"},   {"four", 2, "0--2", "0"}, {"five", 1, "0--1", "1"},
        {"five", 3, "0--3", "0"},   {"one", 9, "1--0", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(dv, c.column, c.row), c.text) << c.column << " " << c.row;
        EXPECT_EQ(value_of(dv, c.column, c.row), c.value) << c.column << " " << c.row;
    }
    // The two named sections follow the data view's own first one, which holds added rows.
    ASSERT_EQ(jdataview_numsections(dv), 3);
    EXPECT_EQ(jdataview_getnumrows(dv), 4);
    // Sections count from 0. This third one has two of the four rows and the first is still empty,
    // which leaves two for the second.
    EXPECT_EQ(jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, 2)), 2);
}

TEST_F(Datatest, AddrowAppendsRowsFourAndFive)
{
    send(x, "addrow");
    send(x, "addrow");
    ASSERT_EQ(jdataview_getnumrows(dv), 6);
    t_jdataview_section* added = jdataview_getnthsection(dv, 0);
    ASSERT_EQ(jdataview_section_getnumrows(dv, added), 2);
    // The position within the section counts from 0, while the row it maps to carries the box's
    // own number, 4 and then 5.
    EXPECT_EQ(jdataview_id2row(dv, added, 0), as_row(4));
    EXPECT_EQ(jdataview_id2row(dv, added, 1), as_row(5));
    EXPECT_EQ(text_of(dv, "one", 4), "1--4");
    // Column one knows row numbers up to 4 only, so row 5 shows 0, just as row 9 does in the test
    // above.
    EXPECT_EQ(text_of(dv, "one", 5), "1--0");
}

TEST_F(Datatest, ColumnFiveGivesEachRowItsCellKind)
{
    for (long row = 1; row <= 6; ++row) {
        // Starts at a nonzero value so that the check for 0 proves the client wrote it.
        long flags = 7;
        symbol* options = nullptr;
        // Rows 1 to 4 each get the cell kind equal to their row number; rows 5 and 6 fall back to
        // 0.
        EXPECT_EQ(jdataview_getcellcomponent(dv, gensym("five"), as_row(row), &flags, &options), row <= 4 ? row : 0)
            << "row " << row;
        EXPECT_EQ(flags, 0);
    }
}

TEST_F(Datatest, CheckBoxesAndValuesReachTheClient)
{
    atom one = L(1);
    jdataview_setcellvalue(dv, gensym("four"), as_row(2), 1, &one);
    // The table is indexed by row number itself, so row 2 is check[2] and not check[1].
    EXPECT_EQ(datatest_shared().check[2], 1);
    EXPECT_EQ(value_of(dv, "four", 2), "1");

    atom seven = L(7);
    jdataview_setcellvalue(dv, gensym("five"), as_row(3), 1, &seven);
    EXPECT_TRUE(console_lines().saw("row three value5"));
    EXPECT_EQ(value_of(dv, "five", 3), "7");
    // A symbol sent to row 2 is only reported on the console. Nothing is stored, which is why this
    // cell's value still reads 0 below.
    atom text = S("hello");
    jdataview_setcellvalue(dv, gensym("five"), as_row(2), 1, &text);
    EXPECT_TRUE(console_lines().saw("some other value row 2"));

    // Rows past the check table are refused; rows of column five without a value answer 0.
    atom on = L(1);
    jdataview_setcellvalue(dv, gensym("four"), as_row(60), 1, &on);
    EXPECT_EQ(value_of(dv, "four", 60), "0");
    EXPECT_EQ(value_of(dv, "five", 2), "0");
    // The check table keeps the integer as sent, 7 here, and does not reduce it to 0 or 1.
    jdataview_setcellvalue(dv, gensym("four"), as_row(2), 1, &seven);
    EXPECT_EQ(datatest_shared().check[2], 7);
}

TEST_F(Datatest, RowTwoIsEditableEveryOtherTime)
{
    EXPECT_EQ(jdataview_getcelleditable(dv, gensym("five"), as_row(1)), 1);
    // Asking is what flips the answer, so one more query of row 2 anywhere in this test would
    // shift the sequence.
    for (const t_atom_long want : {1, 0, 1})
        EXPECT_EQ(jdataview_getcelleditable(dv, gensym("five"), as_row(2)), want);
}

TEST_F(Datatest, ColumnMessagesChangeTheNamedColumnOnly)
{
    // Without arguments the box picks the name and widths itself; "col 6" follows the five columns
    // it starts with.
    send(x, "addcolumn");
    t_jcolumn* added = jdataview_getnamedcolumn(dv, gensym("col 6"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(jcolumn_getwidth(added), 100);
    EXPECT_EQ(jcolumn_getmaxwidth(added), 200);
    EXPECT_TRUE(jcolumn_getvisible(added));
    // The first two arguments are the name and the label. The last names the column to insert
    // before, so "extra" ends up at index 0.
    send(x, "addcolumn", {S("extra"), S("Extra"), L(80), L(40), L(120), S("one")});
    ASSERT_NE(jdataview_getnamedcolumn(dv, gensym("extra")), nullptr);
    EXPECT_EQ(jcolumn_getlabel(jdataview_getnamedcolumn(dv, gensym("extra"))), gensym("Extra"));
    EXPECT_EQ(jdataview_getnthcolumn(dv, 0), jdataview_getnamedcolumn(dv, gensym("extra")));

    send(x, "setcolumnwidth", {S("two"), L(77)});
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(dv, gensym("two"))), 77);
    send(x, "setcolumnwidth", {S("nosuch"), L(77)});
    // The argument has no effect on the result: column three is the one relabelled, and always to
    // "oof!".
    send(x, "colname", {S("anything")});
    EXPECT_EQ(jcolumn_getlabel(jdataview_getnamedcolumn(dv, gensym("three"))), gensym("oof!"));
    send(x, "deletecolumn", {S("extra")});
    EXPECT_EQ(jdataview_getnamedcolumn(dv, gensym("extra")), nullptr);
    send(x, "deletecolumn", {S("nosuch")});
    // Five columns at first, plus "col 6"; "extra" came and went, and deleting an unknown name
    // removed nothing.
    EXPECT_EQ(jdataview_getnumcolumns(dv), 6);
}

class Fcb : public DevBoxes {
protected:
    void SetUp() override
    {
        DevBoxes::SetUp();
        x = box<t_fcb>("obj-3");
        ASSERT_NE(x, nullptr);
        dv = x->dv;
    }
    // Rows count from 1 here but columns from 0, while setcell, list and fcb_flag count both from
    // 0. So cell(3, 4) is the cell that setcell addresses as 2 4.
    std::string cell(long row, long column)
    {
        return text_of(dv, ("c " + std::to_string(column)).c_str(), row);
    }
    t_fcb* x = nullptr;
    t_jdataview* dv = nullptr;
};

TEST_F(Fcb, SetcellAndListChangeReadAndSelectCells)
{
    // A cell starts as 20 plus its zero-based row times its column: 20 + 2 x 4 = 28, and 20 + 0 x
    // 9 = 20.
    EXPECT_EQ(cell(3, 4), "28.00");
    EXPECT_EQ(cell(1, 9), "20.00");
    send(x, "setcell", {L(2), L(4), F(1.)});
    EXPECT_EQ(cell(3, 4), "1.00");
    // An integer sent by setcell does change the cell, here to 5.00; an integer edited in through
    // the data view does not, as the next test checks.
    send(x, "setcell", {L(0), L(0), L(5)});
    EXPECT_EQ(cell(1, 0), "5.00") << "an integer value is not taken";
    // With two numbers, list sends out the row, column and value, which reach the print box
    // through the patch's cord, and selects that cell. With a third number it stores the value, as
    // the last step here shows.
    send(x, "list", {L(2), L(4)});
    EXPECT_TRUE(console_lines().saw("fcbout: 2 4 1."));
    t_jrgba c{};
    // Selection is visible only through the colour: red is 0.67 for the selected cell and 0.9 for
    // its unselected neighbour.
    jdataview_getcellcolor(dv, gensym("c 4"), as_row(3), nullptr, &c);
    EXPECT_NEAR(c.red, 0.67, 1e-9) << "list did not select the cell";
    jdataview_getcellcolor(dv, gensym("c 3"), as_row(3), nullptr, &c);
    EXPECT_NEAR(c.red, 0.9, 1e-9);
    EXPECT_NEAR(c.green, 1.0, 1e-9);
    send(x, "list", {L(1), L(1), F(9.5)});
    EXPECT_EQ(cell(2, 1), "9.50");
}

TEST_F(Fcb, UserEditsAndSelectionsUseTheCellOfTheRowAndColumn)
{
    atom v = F(3.25);
    jdataview_setcellvalue(dv, gensym("c 2"), as_row(5), 1, &v);
    EXPECT_EQ(cell(5, 2), "3.25");
    atom i = L(4);
    jdataview_setcellvalue(dv, gensym("c 2"), as_row(5), 1, &i);
    EXPECT_EQ(cell(5, 2), "3.25") << "an integer edit was taken";
    jdataview_selected(dv, gensym("c 2"), as_row(5));
    // View row 5 is row 4 of the flag table.
    EXPECT_EQ(*kiv::controls::devboxes::fcb_flag(x, 4, 2), 1);
    jdataview_selected(dv, gensym("c 7"), as_row(5));
    // Selecting another cell clears the earlier flag, so the two do not stay selected together.
    EXPECT_EQ(*kiv::controls::devboxes::fcb_flag(x, 4, 2), 0);
    EXPECT_EQ(*kiv::controls::devboxes::fcb_flag(x, 4, 7), 1);
}

TEST_F(Fcb, GrowingKeepsValuesAndAddsZeros)
{
    // The cell at 9 9 is the last of the 10 by 10 table. Its value and its flag must both still be
    // found at the same row and column after the table has grown each way.
    send(x, "setcell", {L(9), L(9), F(4.5)});
    send(x, "list", {L(9), L(9)});
    send(x, "addcolumn");
    send(x, "addrow");
    EXPECT_EQ(jdataview_getnumcolumns(dv), 11);
    EXPECT_EQ(jdataview_getnumrows(dv), 11);
    EXPECT_EQ(cell(3, 4), "28.00");
    EXPECT_EQ(cell(10, 9), "4.50");
    EXPECT_EQ(*kiv::controls::devboxes::fcb_flag(x, 9, 9), 1) << "growth lost the selection";
    // Added cells do not follow the starting formula. Column 10 must be zero in the old rows too,
    // and cell(11, 3) reads 0.00 where the formula would give 50.
    for (long row = 1; row <= 11; ++row)
        EXPECT_EQ(cell(row, 10), "0.00") << "row " << row;
    EXPECT_EQ(cell(11, 3), "0.00");
}

TEST_F(Fcb, IndexesOutsideTheTablesAreRefused)
{
    // With ten rows and columns, 10 is the first index refused on either side and -1 the last one
    // below.
    const std::vector<std::vector<atom>> refused = {
        {L(10), L(0), F(1)}, {L(0), L(10), F(1)}, {L(-1), L(0), F(1)}, {L(0), L(-1), F(1)}, {L(100000), L(3), F(1)},
    };
    for (const auto& args : refused) {
        send(x, "setcell", args);
        send(x, "list", args);
        // The two-number form goes on its own because it reads a cell instead of storing one, and
        // would print a line if the index were accepted.
        send(x, "list", {args[0], args[1]});
    }
    // rfind with position 0 matches only at the start of the line, so a result of 0 means that the
    // print box received something.
    for (const std::string& line : console_lines().take())
        EXPECT_NE(line.rfind("fcbout", 0), 0u) << line;
    // Checks the whole table, so a refused index that landed in some other cell would show. Row 4,
    // column 3 must still be 20 + 3 x 3 = 29.
    for (long row = 1; row <= 10; ++row)
        for (long column = 0; column < 10; ++column)
            ASSERT_EQ(cell(row, column), std::to_string(20 + (row - 1) * column) + ".00");
    EXPECT_EQ(cell(11, 0), "");
}

}  // namespace
}  // namespace kiv::test::devboxes
