// Rows and sections of a data view: inserting, opening and closing sections with a selection,
// finding rows, and the texts of rows.
#include "dataview_fixture.h"

namespace {

using kiv::test::DataView;
using kiv::test::RecordingView;
using kiv::test::Row;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Positions outside the section are moved to its nearer end. 1000 becomes the end, 1 puts "second"
// behind a, and -4 becomes 0, which pushes the rest down, so "late" finishes at index 5. Every
// insertion sends its own notice.
TEST_F(DataView, InsertedRowsAreClampedToTheSection)
{
    std::vector<Row> table{{"a"}, {"b"}, {"c"}};
    rows(table);
    Row late{"late"}, second{"second"}, early{"early"};
    RecordingView* v = show();
    jdataview_insertrow(dv, 1000, &late);
    jdataview_insertrow(dv, 1, &second);
    jdataview_insertrow(dv, -4, &early);
    EXPECT_THAT(order(), ElementsAre("early", "a", "second", "b", "c", "late"));
    EXPECT_THAT(v->notices(), ElementsAre("numrowschanged", "numrowschanged", "numrowschanged"));
    t_jdataview_section* s = nullptr;
    EXPECT_EQ(jdataview_row2id(dv, &late, &s), 5);
    EXPECT_EQ(s, jdataview_getnthsection(dv, 0));
}

TEST_F(DataView, DeletedRowsLeaveTheOthersInOrderWithTheirIndexes)
{
    std::vector<Row> table{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}};
    rows(table);
    Row stray{"stray"};
    RecordingView* v = show();
    // Unknown rows and a row given twice are skipped.
    void* gone[] = {&table[4], &stray, &table[1], &table[4], &table[2]};
    jdataview_deleterows(dv, 5, gone);
    EXPECT_THAT(order(), ElementsAre("a", "d", "f"));
    EXPECT_THAT(v->notices(), ElementsAre("numrowschanged"));
    // Goes from index to row and back again, which fails if the remaining rows kept their old
    // indexes. Row f moves from 5 to 2 here, and to 1 after a is deleted below.
    for (t_atom_long i = 0; i < 3; ++i)
        EXPECT_EQ(jdataview_row2id(dv, jdataview_id2row(dv, jdataview_getnthsection(dv, 0), i), nullptr), i);
    jdataview_deleterow(dv, &table[0]);
    jdataview_deleterow(dv, &stray);
    EXPECT_THAT(order(), ElementsAre("d", "f"));
    EXPECT_EQ(jdataview_row2id(dv, &table[5], nullptr), 1);
}

// A row that is not found gives index 0 and the first section, the same answer as for the first
// row itself. The result alone therefore cannot tell a caller whether the row exists.
TEST_F(DataView, RowsFoundNowhereStandAtTheStartOfTheFirstSection)
{
    std::vector<Row> table{{"a"}};
    rows(table);
    t_jdataview_section* other = jdataview_newsection(dv, "other", nullptr, nullptr, 1, 1);
    Row there{"there"}, stray{"stray"};
    jdataview_addrowtosection(dv, other, &there);
    t_jdataview_section* s = nullptr;
    EXPECT_EQ(jdataview_row2id(dv, &there, &s), 0);
    EXPECT_EQ(s, other);
    // s still points to the other section from the call before, so this shows that the lookup
    // writes the section even for an unknown row.
    EXPECT_EQ(jdataview_row2id(dv, &stray, &s), 0);
    EXPECT_EQ(s, jdataview_getnthsection(dv, 0));
    EXPECT_EQ(jdataview_getnumrows(dv), 2);

    // Clearing removes the rows and the added section but keeps the default one, so a data view is
    // never left without a section.
    jdataview_clear(dv);
    EXPECT_EQ(jdataview_numsections(dv), 1);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
}

// Openness is compared as true or false, so 5 counts as already open. The record still holds just
// the one notice from the real change.
TEST_F(DataView, ClosingAClosedSectionSendsNothing)
{
    t_jdataview_section* s = jdataview_newsection(dv, "more", nullptr, nullptr, 0, 1);
    RecordingView* v = show();
    jdataview_section_setopen(dv, s, 0);
    EXPECT_THAT(v->notices(), IsEmpty());
    jdataview_section_setopen(dv, s, 1);
    EXPECT_THAT(v->notices(), ElementsAre("numrowschanged"));
    jdataview_section_setopen(dv, s, 5);
    EXPECT_THAT(v->notices(), ElementsAre("numrowschanged"));
}

TEST_F(DataView, ClosingASectionKeepsTheSelectionOfTheOthers)
{
    // Lines: 0 a, 1 b, 2 header of "more", 3 c, 4 d.
    std::vector<Row> table{{"a"}, {"b"}};
    rows(table);
    t_jdataview_section* more = jdataview_newsection(dv, "more", nullptr, nullptr, 1, 1);
    Row c{"c"}, d{"d"};
    jdataview_addrowtosection(dv, more, &c);
    jdataview_addrowtosection(dv, more, &d);
    RecordingView* v = show();
    v->selection = {&table[1], &d};
    // Closing changes the line numbers, so the selection is cleared and built again from the rows.
    // Row d has no line while its section is closed and is left out.
    jdataview_section_setopen(dv, more, 0);
    EXPECT_THAT(v->selected_lines, ElementsAre(-1, 1));  // line 0 alone, then b again

    v->selected_lines.clear();
    jdataview_section_setopen(dv, more, 1);
    EXPECT_THAT(v->selected_lines, ElementsAre(-1, 1, 4));
}

// The buffer holds one number per section, 0 or 1, followed by a 0. A closed section is also 0, as
// in 1, 0, 0 here, so its length must come from the number of sections and not from a search for
// the end. The caller frees it.
TEST_F(DataView, OpennessIsReadAndAppliedPerSection)
{
    jdataview_newsection(dv, "shut", nullptr, nullptr, 0, 1);
    char* state = nullptr;
    jdataview_getsectionopenness(dv, &state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 0);
    EXPECT_EQ(state[2], 0);
    state[0] = 0;
    state[1] = 1;
    jdataview_setsectionopenness(dv, state);
    EXPECT_FALSE(jdataview_section_isopen(dv, jdataview_getnthsection(dv, 0)));
    EXPECT_TRUE(jdataview_section_isopen(dv, jdataview_getnthsection(dv, 1)));
    sysmem_freeptr(state);
}

TEST_F(DataView, TextOfRowsJoinsNonEmptyCells)
{
    client();
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_addcolumn(dv, gensym("b"), nullptr);
    Row one{"x"}, empty{""};
    // The list of rows ends with a null pointer, because no count is passed.
    void* both[] = {&one, &empty, nullptr};
    char* text = nullptr;
    jdataview_gettextinrows(dv, both, "\t", &text);
    ASSERT_NE(text, nullptr);
    // The client gives the same text for both columns, so the first row becomes x, tab, x and a
    // carriage return. The empty row adds nothing, not even a line end.
    EXPECT_STREQ(text, "x\tx\r");
    sysmem_freeptr(text);

    // When no row has any text the output pointer is not written. A caller has to set it
    // beforehand and may free it only if it was changed.
    char untouched[] = "keep";
    text = untouched;
    void* blank[] = {&empty, nullptr};
    jdataview_gettextinrows(dv, blank, "\t", &text);
    EXPECT_EQ(text, untouched);
}

TEST_F(DataView, CellQueriesWithoutClientAnswerMinusOneAndAnEmptyBuffer)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    Row r{"x"};
    // Filled beforehand to show that a failed query empties the buffer instead of leaving old text
    // in it.
    char text[8] = "junk";
    EXPECT_EQ(jdataview_getcelltext(dv, gensym("a"), &r, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    // Editability is the exception: without a client to ask, the cell counts as editable.
    EXPECT_EQ(jdataview_getcelleditable(dv, gensym("a"), &r), 1);
    client();
    EXPECT_EQ(jdataview_getcelltext(dv, gensym("a"), &r, text, sizeof text), 0);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(jdataview_getcelltext(dv, gensym("a"), nullptr, text, sizeof text), -1);
}

TEST_F(DataView, DeletingSelectedRowsNeedsAViewAndASelection)
{
    std::vector<Row> table{{"a"}, {"b"}, {"c"}};
    rows(table);
    // No component is attached, so there is no selection to read and the rows stay.
    jdataview_deleteselectedrows(dv);
    EXPECT_EQ(jdataview_getnumrows(dv), 3);
    RecordingView* v = show();
    v->selection = {&table[0], &table[2]};
    // Both rows go in one step with a single notice, and the selection is emptied so that it does
    // not keep pointers to deleted rows.
    jdataview_deleteselectedrows(dv);
    EXPECT_THAT(order(), ElementsAre("b"));
    EXPECT_THAT(v->selection, IsEmpty());
    EXPECT_THAT(v->notices(), ElementsAre("numrowschanged"));
}

}  // namespace
