// Finding rows by typing in a data view.
#include "dataview_fixture.h"

namespace {

using kiv::test::client_heard;
using kiv::test::DataView;
using kiv::test::RecordingView;
using kiv::test::Row;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A typed key and the text of the row it should lead to.
struct KeyCase {
    const char* key;
    const char* found;
};

// The search runs over the texts in sorted order, here apple, banana, bar, and not in row order.
// That is why "ba" finds banana although bar is the first row.
TEST_F(DataView, KeysFindTheRowTheyLeadTo)
{
    client();
    jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
    std::vector<Row> table{{"bar"}, {"apple"}, {"banana"}};
    rows(table);
    // Case is ignored. A key that matches no entry falls back on what it shares with one: "bz"
    // shares only the b, and banana is the first entry with it.
    const std::vector<KeyCase> cases{{"ba", "banana"}, {"bar", "bar"}, {"BAN", "banana"}, {"a", "apple"},
                                     {"bz", "banana"},
                                     // no entry shares or follows the first letter: the nearer end
                                     {"c", "bar"}, {"zz", "bar"}, {"0", "apple"}};
    for (const KeyCase& k : cases) {
        // Ends the typing sequence of the previous case, so each key is searched on its own.
        jdataview_keynavigate(dv, "");
        auto* row = static_cast<Row*>(jdataview_keynavigate(dv, k.key));
        ASSERT_NE(row, nullptr) << k.key;
        EXPECT_EQ(row->text, k.found) << k.key;
    }
}

// In the sorted order c falls between apple and dog, and the later neighbour wins. Only a letter
// past the last entry goes back to that last entry, as "c" does in the table above.
TEST_F(DataView, FirstLetterBetweenEntriesLeadsToTheNextEntry)
{
    client();
    jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
    std::vector<Row> table{{"apple"}, {"dog"}, {"egg"}};
    rows(table);
    EXPECT_EQ(static_cast<Row*>(jdataview_keynavigate(dv, "c"))->text, "dog");
}

TEST_F(DataView, FoundRowIsShownAndSelectedInItsCell)
{
    client();
    t_jcolumn* name = jdataview_addcolumn(dv, gensym("name"), nullptr);
    // A second column, so that the ids checked below show that the search column was chosen.
    jdataview_addcolumn(dv, gensym("size"), nullptr);
    jdataview_setsearchcolumn(dv, name);
    std::vector<Row> table{{"apple"}, {"banana"}};
    rows(table);
    RecordingView* v = show();
    jdataview_keynavigate(dv, "b");
    // A hit has three effects: the views scroll to the row and column, they are told to select the
    // cell, and the client hears which cell was selected.
    ASSERT_THAT(v->scrolled, ElementsAre(std::make_pair(1L, static_cast<int>(jcolumn_getid(name)))));
    ASSERT_THAT(v->notices(), ElementsAre("selectcell"));
    EXPECT_EQ(v->heard[0].cell.row, 1);
    EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(name));
    EXPECT_THAT(client_heard(), ElementsAre("selected name banana"));
}

// The first key of a sequence reads and stores the texts, and later keys use the stored ones. Row
// changes made while typing are seen only after an empty key has dropped the store.
TEST_F(DataView, EmptyKeyEndsTheTypingSequence)
{
    client();
    jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
    std::vector<Row> table{{"apple"}, {"banana"}, {"bar"}};
    rows(table);
    EXPECT_EQ(static_cast<Row*>(jdataview_keynavigate(dv, "ba"))->text, "banana");
    // The texts are read once per typing sequence.
    table[1].text = "cherry";
    // The row now says "cherry" but is still found under its stored text "banana", so the pointer
    // is compared instead of the text.
    EXPECT_EQ(jdataview_keynavigate(dv, "ba"), &table[1]);
    EXPECT_EQ(jdataview_keynavigate(dv, ""), nullptr);
    EXPECT_EQ(dv->state->navcache, nullptr);
    // The texts are read again as apple, bar and cherry, which makes bar the first match.
    EXPECT_EQ(static_cast<Row*>(jdataview_keynavigate(dv, "ba"))->text, "bar");
}

// The stored entries point to rows, so deleting rows has to take them out of the store as well.
// Otherwise the second key would return banana, which is no longer in the data view.
TEST_F(DataView, RowsDeletedDuringATypingSequenceAreNotFound)
{
    client();
    jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
    std::vector<Row> table{{"apple"}, {"banana"}, {"bar"}};
    rows(table);
    RecordingView* v = show();
    ASSERT_EQ(jdataview_keynavigate(dv, "b"), &table[1]);
    jdataview_deleterow(dv, &table[1]);
    EXPECT_EQ(jdataview_keynavigate(dv, "ba"), &table[2]);
    jdataview_clear(dv);
    // Removes what the earlier hits left behind, so the empty records below prove that a search
    // without a result selects nothing.
    client_heard().clear();
    v->heard.clear();
    EXPECT_EQ(jdataview_keynavigate(dv, "bar"), nullptr);
    EXPECT_THAT(client_heard(), IsEmpty());
    EXPECT_THAT(v->notices(), IsEmpty());
}

// Cell texts are read into buffers of fixed size, so a longer text must be cut and still be
// terminated. A buffer of 512 holds 511 characters and the final zero.
TEST_F(DataView, TextsLongerThanTheCellBufferAreCutNotOverrun)
{
    client();
    jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr));
    std::vector<Row> table{{std::string(600, 'b') + "2"}, {std::string(600, 'a')}, {std::string(600, 'b') + "1"}};
    rows(table);
    char cell[512];
    EXPECT_EQ(jdataview_getcelltext(dv, gensym("name"), &table[0], cell, sizeof cell), 0);
    EXPECT_EQ(std::string(cell), std::string(511, 'b'));
    // Only the first 31 characters are searched: the first b row of the cache is found.
    EXPECT_EQ(jdataview_keynavigate(dv, std::string(100, 'B').c_str()), &table[0]);
    // Rows equal in the first 511 characters keep their order.
    jdataview_sort(dv, gensym("name"), 1);
    EXPECT_EQ(jdataview_id2row(dv, jdataview_getnthsection(dv, 0), 0), &table[1]);
    EXPECT_EQ(jdataview_id2row(dv, jdataview_getnthsection(dv, 0), 1), &table[0]);
}

// There are two reasons for finding nothing: first no search column is set, then the only row lies
// in a closed section.
TEST_F(DataView, SearchNeedsASearchColumnAndRowsInOpenSections)
{
    client();
    t_jcolumn* name = jdataview_addcolumn(dv, gensym("name"), nullptr);
    std::vector<Row> table{{"apple"}};
    rows(table);
    EXPECT_EQ(jdataview_keynavigate(dv, "a"), nullptr);
    jdataview_setsearchcolumn(dv, name);
    jdataview_section_setopen(dv, jdataview_getnthsection(dv, 0), 0);
    EXPECT_EQ(jdataview_keynavigate(dv, "a"), nullptr);
}

TEST_F(DataView, ScrollingToASectionSetsTheProportionOfItsFirstLine)
{
    // Lines: 0-2 the default section's rows, 3 the header of "more", 4-5 its rows.
    std::vector<Row> table{{"a"}, {"b"}, {"c"}};
    rows(table);
    t_jdataview_section* more = jdataview_newsection(dv, "more", nullptr, nullptr, 1, 1);
    Row d{"d"}, e{"e"};
    jdataview_addrowtosection(dv, more, &d);
    jdataview_addrowtosection(dv, more, &e);
    RecordingView* v = show();
    v->visible_lines = 2;
    jdataview_scrolltosection(dv, more);
    jdataview_scrolltotop(dv);
    // All six lines fit, so the range is 6 - 6 = 0. The proportion has to be 0 then, and not the
    // result of a division by zero.
    v->visible_lines = 6;
    jdataview_scrolltosection(dv, more);
    EXPECT_THAT(v->proportions, ElementsAre(0.75, 0.0, 0.0));
}

}  // namespace
