// Sorting a data view's sections by a column, with the built-in comparisons and a client's.
#include "dataview_fixture.h"

namespace {

using kiv::test::client_heard;
using kiv::test::DataView;
using kiv::test::RecordingView;
using kiv::test::Row;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One sort to try: the column's settings, the direction (1 ascending, 0 descending), the rows and
// the texts expected in order.
struct SortCase {
    const char* what;
    bool numeric;
    bool casesensitive;
    t_atom_long direction;
    std::vector<Row> rows;             // the text names the row; numeric sorts read the value
    std::vector<std::string> expected;
};

TEST_F(DataView, SortsOrderTheRowsOfEverySection)
{
    // Equal rows are treated differently by the comparisons. An ascending numeric sort turns A, B
    // with equal values into B, A, while the text sorts and the descending numeric one keep their
    // order. Case-sensitive text puts all capitals before the small letters.
    const std::vector<SortCase> cases{
        SortCase{"ascending numeric, equal values change places", true, false, 1, {{"A", 1}, {"B", 1}}, {"B", "A"}},
        SortCase{"descending numeric, equal values stay", true, false, 0, {{"A", 1}, {"B", 1}}, {"A", "B"}},
        SortCase{"ascending numeric", true, false, 1, {{"ten", 10}, {"two", 2}, {"minus", -1}}, {"minus", "two", "ten"}},
        SortCase{"descending text keeps equal texts in order", false, false, 0, {{"b", 1}, {"a", 2}, {"b", 3}},
                 {"b", "b", "a"}},
        SortCase{"ascending text ignores case", false, false, 1, {{"b"}, {"A"}, {"a"}, {"B"}}, {"A", "a", "b", "B"}},
        SortCase{"case-sensitive ascending text", false, true, 1, {{"b"}, {"A"}, {"a"}, {"B"}}, {"A", "B", "a", "b"}}};
    for (const SortCase& k : cases) {
        SCOPED_TRACE(k.what);
        renew();
        client();
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("col"), nullptr);
        jcolumn_setnumeric(c, k.numeric);
        c->casesensitive = k.casesensitive;
        // The data view is given the addresses of the rows, so they are copied into a table that
        // is complete before they are added and does not grow afterwards.
        std::vector<Row> table = k.rows;
        rows(table);
        // The second section holds the same rows again and is sorted the same way.
        t_jdataview_section* second = jdataview_newsection(dv, "second", nullptr, nullptr, 0, 1);
        for (Row& r : table)
            jdataview_addrowtosection(dv, second, &r);
        jdataview_sort(dv, gensym("col"), k.direction);
        EXPECT_THAT(order(), ElementsAreArray(k.expected));
        EXPECT_THAT(order(second), ElementsAreArray(k.expected));
        EXPECT_EQ(jcolumn_getsortdirection(c), k.direction);
    }
}

// Both outer rows say "b", so their texts cannot show which comes first. The pointers are compared
// instead.
TEST_F(DataView, DescendingTextSortKeepsTheFormerOrderOfEqualRows)
{
    client();
    jdataview_addcolumn(dv, gensym("col"), nullptr);
    std::vector<Row> table{{"b"}, {"a"}, {"b"}};
    std::vector<Row*> r = rows(table);
    jdataview_sort(dv, gensym("col"), 0);
    t_jdataview_section* s = jdataview_getnthsection(dv, 0);
    EXPECT_EQ(jdataview_id2row(dv, s, 0), r[0]);
    EXPECT_EQ(jdataview_id2row(dv, s, 1), r[2]);
    EXPECT_EQ(jdataview_id2row(dv, s, 2), r[1]);
    // The lookup from row to index must follow the new order too: a has moved from index 1 to 2.
    EXPECT_EQ(jdataview_row2id(dv, r[1], nullptr), 2);
}

// The column names a comparison that this client does not have. There is no fallback to the
// built-in text sort, which would keep b, a in descending order, and the client is not asked for
// sort data.
TEST_F(DataView, CustomSortThatTheClientLacksLeavesRowsButRecordsTheDirection)
{
    client();
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("col"), nullptr);
    jcolumn_setcustomsort(c, gensym("bylength"));
    std::vector<Row> table{{"b"}, {"a"}};
    rows(table);
    jdataview_sort(dv, gensym("col"), 0);
    EXPECT_THAT(order(), ElementsAre("b", "a"));
    EXPECT_EQ(jcolumn_getsortdirection(c), 0);
    EXPECT_THAT(client_heard(), IsEmpty());
}

// The comparison gives ccc, aa, b, whereas a text sort would give aa, b, ccc. The client is asked
// for sort data with a slot to fill before the sorting, and hears the message again with null
// afterwards.
TEST_F(DataView, CustomSortUsesTheClientsComparisonBetweenSortData)
{
    client(true);
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("col"), nullptr);
    jcolumn_setcustomsort(c, gensym("bylength"));
    std::vector<Row> table{{"b"}, {"ccc"}, {"aa"}};
    rows(table);
    jdataview_sort(dv, gensym("col"), 1);
    EXPECT_THAT(order(), ElementsAre("ccc", "aa", "b"));
    EXPECT_THAT(client_heard(), ElementsAre("sortdata col slot", "sortdata col null"));

    // With the override the client sorts by itself: the rows stay.
    client_heard().clear();
    jcolumn_setoverridesort(c, 1);
    std::vector<Row> more{{"dddd"}};
    // Had the data view sorted, the longest text would have moved to the front. It stays at the
    // end, while both sort data messages are still sent.
    rows(more);
    jdataview_sort(dv, gensym("col"), 1);
    EXPECT_THAT(order(), ElementsAre("ccc", "aa", "b", "dddd"));
    EXPECT_THAT(client_heard(), ElementsAre("sortdata col slot", "sortdata col null"));
}

// Both calls return without touching the rows. An ascending sort would have changed b, a into a,
// b.
TEST_F(DataView, UnsortableOrUnknownColumnsSortNothing)
{
    client();
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("col"), nullptr);
    jcolumn_setsortable(c, 0);
    std::vector<Row> table{{"b"}, {"a"}};
    rows(table);
    jdataview_sort(dv, gensym("col"), 1);
    jdataview_sort(dv, gensym("nosuch"), 1);
    EXPECT_THAT(order(), ElementsAre("b", "a"));
}

// A sort request needs a component to carry it out. Until one exists the column is kept in
// pendingsort, and an unknown name leaves that empty.
TEST_F(DataView, SortColumnGoesToTheViewsOrWaitsForTheFirst)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("col"), nullptr);
    jdataview_sortcolumn(dv, gensym("nosuch"), 0);
    EXPECT_EQ(dv->pendingsort, nullptr);
    jdataview_sortcolumn(dv, gensym("col"), 0);
    EXPECT_EQ(dv->pendingsort, c);
    // Attaching the first view hands the request over and clears it, so a later request goes
    // straight to the view as a notice.
    RecordingView* v = show();
    EXPECT_EQ(dv->pendingsort, nullptr);
    jdataview_sortcolumn(dv, gensym("col"), 1);
    ASSERT_THAT(v->notices(), ElementsAre("sortcolumn"));
    EXPECT_EQ(v->heard[0].data, c);
    EXPECT_EQ(jcolumn_getsortdirection(c), 1);
}

}  // namespace
