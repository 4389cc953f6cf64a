// The dict box's entry messages: set, replace, append, get, remove, contains, keys, sizes,
// types, parsing, and the transfers to and from a coll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dict/coll_data.h"
#include "dict_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// A box with contents set from JSON, the messages sent, and what is left and posted.
struct EntryRow {
    // JSON for the dictionary the box holds before the first message.
    const char* start;
    Lines messages;
    // Compact JSON compared as plain text, so the order of the keys counts as well as their
    // values.
    const char* after;
    // First console message expected from the whole run of messages; an empty string means that
    // nothing may be posted.
    const char* error;
};

// Builds a new box from the same arguments for each row, so no row sees what an earlier one left
// behind. The messages of a row all go to one box in order, and contents and errors are checked
// only after the last of them.
void run_rows(const char* args, std::initializer_list<EntryRow> rows)
{
    for (const EntryRow& r : rows) {
        t_dictobj* x = dict_box(args);
        set_contents(x, r.start);
        // Drops whatever creating and filling the box posted, so that first_error() below can only
        // report the row's own messages.
        console().take();
        for (const std::string& m : r.messages)
            send(x, m.c_str());
        EXPECT_EQ(box_json(x), r.after) << r.start << " " << r.messages.front();
        EXPECT_EQ(console().first_error(), r.error) << r.messages.front();
        object_free(x);
    }
}

TEST(DictEntries, SetReplaceAndAppendStoreValuesByKeyPath)
{
    // The rows pin down how the messages differ. Only replace makes missing levels: "replace
    // x::y::z 1" builds x and y, while set with the same path fails and leaves {}. Indexes count
    // from zero, so "set k[1] 5" turns [1,2,3] into [1,5,3], and k[5] changes nothing. append
    // makes an array of a single value, 1 becoming [1,4], but on a missing key stores the plain
    // value 4. parse drops the old contents, while setparse fills just the key it names.
    run_rows("entries_box", {
        {"{}", {"set k"}, R"({"k":""})", ""},
        {"{}", {"set k 1 2 3"}, R"({"k":[1,2,3]})", ""},
        {"{}", {"set k 2.5", "set s word"}, R"({"k":2.5,"s":"word"})", ""},
        {R"({"k":[1,2,3]})", {"set k[1] 5"}, R"({"k":[1,5,3]})", ""},
        {R"({"k":[1,2,3]})", {"set k[5] 5"}, R"({"k":[1,2,3]})", "index out of range for key k[5]"},
        {R"({"k":[1,2,3]})", {"set k[1] 5 6"}, R"({"k":[1,2,3]})",
         "wrong number of values for setting array member k[1]"},
        {"{}", {"replace x::y::z 1"}, R"({"x":{"y":{"z":1}}})", ""},
        {"{}", {"set x::y::z 1"}, "{}", "no dictionary named x, cannot access values"},
        {R"({"k":1})", {"append k 4"}, R"({"k":[1,4]})", ""},
        {R"({"k":[1,2]})", {"append k 3 4"}, R"({"k":[1,2,3,4]})", ""},
        {"{}", {"append k 4"}, R"({"k":4})", ""},
        {R"({"a":1,"b":2})", {"remove a"}, R"({"b":2})", ""},
        {R"({"k":[1,2,3]})", {"remove k[0]"}, R"({"k":[2,3]})", ""},
        {"{}", {"remove nothing"}, "{}", "failed to remove key named 'nothing'"},
        {R"({"old":1})", {"parse a : 1 b : { c : 2 }"}, R"({"a":1,"b":{"c":2}})", ""},
        {R"({"x":{}})", {"setparse x::in a : 1"}, R"({"x":{"in":{"a":1}}})", ""},
        {R"({"a":1})", {"clear"}, "{}", ""},
    });
}

TEST(DictEntries, QuietSilencesPathAndIndexErrors)
{
    // The same kinds of failing message as above: with quiet on they still fail and leave the
    // contents alone, but post nothing.
    run_rows("quiet_box @quiet 1", {
        {"{}", {"set x::y 1"}, "{}", ""},
        {R"({"k":[1,2,3]})", {"set k[5] 5"}, R"({"k":[1,2,3]})", ""},
        {"{}", {"remove nothing", "get nothing"}, "{}", ""},
    });
}

TEST(DictEntries, GetSendsTheValueInTheLegacyOrTheValueForm)
{
    struct Row {
        const char* args;
        const char* message;
        const char* sent;
    };
    // With legacy on, an array goes out as its key followed by the elements. A single number such
    // as k[1] looks the same in both forms, which the last row shows.
    const Row rows[] = {
        {"get_box @legacy 1", "get k", "k 1 2 3"},
        {"get_box @legacy 1", "get k[1]", "k[1] 2"},
        {"get_box @legacy 1", "get n::m", "n::m text"},
        {"get_box", "get k[1]", "k[1] 2"},
    };
    for (const Row& r : rows) {
        t_dictobj* x = dict_box(r.args);
        set_contents(x, R"({"k":[1,2,3],"n":{"m":"text"}})");
        // Records what leaves outlet 1 in the log, one string for each message sent.
        Caught got(x, 1);
        send(x, r.message);
        EXPECT_EQ(got.log, Lines{r.sent}) << r.args << " " << r.message;
        // The catcher is still in scope when the box is freed, so it lets go of the outlet first.
        got.disconnect();
        object_free(x);
    }
    // With legacy off arrays and strings go out by name.
    t_dictobj* x = dict_box("get_array_box");
    set_contents(x, R"({"k":[1,2,3],"n":{"m":"text"}})");
    Caught got(x, 1);
    send(x, "get k");
    send(x, "get n::m");
    ASSERT_EQ(got.log.size(), 2u);
    // rfind with position 0 is a "starts with" test. The rest of the name is made at run time, so
    // only its first letter is checked.
    EXPECT_EQ(got.log[0].rfind("k array u", 0), 0u) << got.log[0];
    EXPECT_EQ(got.log[1].rfind("n::m string u", 0), 0u) << got.log[1];
    console().take();
    send(x, "get missing");
    EXPECT_EQ(console().first_error(), "could not retrieve key missing");
    got.disconnect();
    object_free(x);
}

TEST(DictEntries, QueriesAnswerFromTheirOutlets)
{
    struct Row {
        const char* message;
        // Outlet to listen on: sizes and types are expected from 1, contains and getkeys from 2.
        long outlet;
        Lines sent;
    };
    // A missing key is an answer here and not an error. getsize gives 0, contains gives 0 even
    // when the parent level is missing, and gettype sends nothing. The size of list[0] is 2
    // because that element is a dictionary with two keys. Plain getkeys keeps the stored order k s
    // list, and the argument 1 sorts it to k list s.
    const Row rows[] = {
        {"getsize k", 1, {"k 3"}},
        {"getsize missing", 1, {"missing 0"}},
        {"getsize list[0]", 1, {"list[0] 2"}},
        {"gettype k", 1, {"k array"}},
        {"gettype k[0]", 1, {"k[0] int"}},
        {"gettype s", 1, {"s string"}},
        {"gettype missing", 1, {}},
        {"contains k", 2, {"int 1"}},
        {"contains nope::deeper", 2, {"int 0"}},
        {"getkeys", 2, {"k s list"}},
        {"getkeys 1", 2, {"k list s"}},
    };
    for (const Row& r : rows) {
        t_dictobj* x = dict_box("query_box");
        // No quiet argument is given, so the empty error expected below comes from the queries
        // themselves and not from silencing.
        set_contents(x, R"({"k":[1,2,3],"s":"word","list":[{"a":1,"b":2},5]})");
        Caught got(x, r.outlet);
        console().take();
        send(x, r.message);
        EXPECT_EQ(got.log, r.sent) << r.message;
        EXPECT_EQ(console().first_error(), "") << r.message;
        got.disconnect();
        object_free(x);
    }
}

TEST(DictEntries, CollTransfersCheckTheNameAndCopyEntries)
{
    t_dictobj* x = dict_box("coll_dict");
    console().take();
    send(x, "pull_from_coll nosuch_coll_name");
    EXPECT_EQ(console().first_error(), "nosuch_coll_name is not an object reference");
    // A name bound to something else is no coll.
    t_dictobj* other = dict_box("not_a_coll");
    // Binds the symbol by hand to a dict box, so the name does resolve to an object, only not to a
    // coll. This has to give a different error from the unbound name above.
    gensym("bound_elsewhere")->binding = other;
    send(x, "push_to_coll bound_elsewhere");
    EXPECT_EQ(console().first_error(), "bound_elsewhere is not a valid coll reference");
    // Unbound before the box is freed; otherwise the symbol would keep pointing at a dead object
    // for the tests that follow.
    gensym("bound_elsewhere")->binding = nullptr;
    object_free(other);

    void* coll = make_box("coll", "test_coll 1");
    ASSERT_NE(coll, nullptr);
    send(coll, "store 1 one two");
    send(coll, "store key 5");
    // One key that the coll also has and one that it lacks, to tell merging from replacing.
    set_contents(x, R"({"key":0,"first":"stays"})");
    send(x, "pull_from_coll test_coll");
    // Pulling merges. "first" is not in the coll and stays, the coll's number index 1 becomes the
    // key "1", and "key" takes the value 5. The replaced entry also moves from the front to the
    // end.
    EXPECT_EQ(box_json(x), R"({"first":"stays","1":["one","two"],"key":5})");
    // Empties only the dict. The coll keeps its two entries, which the count below relies on.
    send(x, "clear");
    send(x, "set extra 7 8");
    send(x, "push_to_coll test_coll");
    t_coll_data* data = objects::coll_data_of(gensym("test_coll"));
    ASSERT_NE(data, nullptr);
    // The two entries stored at the start plus "extra": pushing adds to the coll and does not
    // clear it.
    ASSERT_EQ(data->entries->size(), 3u);
    EXPECT_EQ(data->entries->back().sym_key, gensym("extra"));
    EXPECT_EQ(data->entries->back().atoms.size(), 2u);
    // data points into the coll's storage, so it is not used after this.
    object_free(coll);
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
