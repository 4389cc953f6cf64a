// The if box: the condition chooses a message, sent with the variables in place, out of the
// left or right outlet or to the receivers of a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Covers the if box: its condition picks the "then" or "else" message, whose variables are filled
// in before it leaves by an outlet or goes to a named receiver. A table of rows sends messages
// through send_all to a fresh box and compares the log of each outlet. Separate tests cover named
// receivers, inlet counts, refused arguments, type conflicts and hover texts.
struct Row {
    const char* args;
    std::vector<const char*> messages;  // to the left inlet, or "N: message" to inlet N
    long outlets;
    Lines left;
    Lines right;
};

void send_all(void* x, const std::vector<const char*>& messages)
{
    for (const char* m : messages) {
        // A digit and a colon mark an inlet prefix. Skipping three characters assumes exactly one
        // space after the colon: "2: symbol a" sends "symbol a" to inlet 2.
        if (m[0] >= '1' && m[0] <= '9' && m[1] == ':')
            send(x, m + 3, m[0] - '0');
        else
            send(x, m);
    }
}

TEST(IfBox, ChoosesAndSendsTheMessage)
{
    // Edge cases in the rows: 2.7 truncates to 2 for $i1, -0. counts as true although 0. does not,
    // an empty message sends nothing, and an unset $f2 goes out as int 0.
    const Row rows[] = {
        {"$i1 > 10 then big $i1 else small $i1", {"int 12", "int 3"}, 1, {"big 12", "small 3"}, {}},
        {"$i1 == 1 then out2 bang", {"int 1", "int 0"}, 2, {}, {"bang"}},
        {"$i1 == 1 then out2 yes else no", {"int 1", "int 0"}, 2, {"no"}, {"yes"}},
        {"$i1 then $i2", {"1: int 5", "int 1", "int 0"}, 1, {"int 5"}, {}},
        {"$i1 == 2 then yes", {"float 2.7"}, 1, {"yes"}, {}},
        {"$f1 then neg else pos", {"float -0.", "float 0."}, 1, {"neg", "pos"}, {}},
        {"$i1 then $f2 $s3", {"2: symbol a", "1: float 1.5", "int 1"}, 1, {"list 1.5 a"}, {}},
        {"1 then", {"bang"}, 1, {}, {}},
        {"1 then $f2", {"bang", "1: float 2.5", "bang"}, 1, {"int 0", "float 2.5"}, {}},
        {"$i1 then $i1", {"list 4 5", "set 6", "bang"}, 1, {"int 4", "int 6"}, {}},
    };
    for (const Row& r : rows) {
        void* x = make_box("if", r.args);
        ASSERT_NE(x, nullptr) << r.args;
        ASSERT_EQ(outlet_count(x), r.outlets) << r.args;
        Caught left(x, 0);
        Caught right(x, 1);
        send_all(x, r.messages);
        EXPECT_EQ(left.log, r.left) << r.args;
        // A box has a second outlet only when out2 appears in one of its messages.
        if (r.outlets > 1) {
            EXPECT_EQ(right.log, r.right) << r.args;
        }
        object_free(x);
    }
}

TEST(IfBox, SendReachesTheReceiversOfTheName)
{
    void* x = make_box("if", "$f1 >= 0.5 then send foo $f1");
    ASSERT_NE(x, nullptr);
    // With "send" as the only destination, the box has no outlets.
    EXPECT_EQ(outlet_count(x), 0);
    std::vector<std::string> got;
    auto* receiver = static_cast<Catcher*>(object_alloc(catcher_class()));
    receiver->log = &got;
    gensym("foo")->binding = receiver;
    send(x, "float 0.7");
    send(x, "float 0.2");
    // Unbinds the name before the receiver is freed, so that foo never points at a dead object.
    gensym("foo")->binding = nullptr;
    EXPECT_EQ(got, (Lines{"float 0.7"}));
    object_free(receiver);
    object_free(x);
}

TEST(IfBox, InletsFollowTheVariables)
{
    // The highest variable in either the condition or the message sets the count; $~2 adds no
    // inlet.
    for (auto [args, inlets] : {std::pair{"$i1 then x", 1}, {"$i1 then $f3", 3}, {"1 then $s2", 2}, {"$~2 then x", 1}}) {
        void* x = make_box("if", args);
        ASSERT_NE(x, nullptr) << args;
        EXPECT_EQ(inlet_count(x), inlets) << args;
        object_free(x);
    }
}

TEST(IfBox, RefusalsAndConflicts)
{
    console().take();
    EXPECT_EQ(make_box("if", "$i1 > 0"), nullptr);
    EXPECT_EQ(console().first_error(), "if: missing then");
    EXPECT_EQ(make_box("if", "1 + then x"), nullptr);
    const Lines lines = console().take();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, as other errors may be posted first. The quoted condition
    // keeps its trailing space.
    EXPECT_EQ(lines.back(), "error: bad expression 1 + ");

    void* x = make_box("if", "$i1 then x");
    ASSERT_NE(x, nullptr);
    Caught out(x);
    // A symbol does not fit the integer variable, so the box posts a conflict and sends nothing.
    send(x, "symbol foo");
    EXPECT_EQ(console().first_error(), "type conflict, 0, if 1, in 3");
    EXPECT_TRUE(out.log.empty());
    object_free(x);
}

TEST(IfBox, HoverTexts)
{
    expect_hover_texts("if", "$i1 then out2 x else y",
                       {{1, 0, "int = $i1, float = $f1"},
                        {2, 0, " Message Following \"then\" or \"else\""},
                        {2, 1, " Message if \"out2\" Follows then or else"}});
}

}  // namespace
}  // namespace kiv::test
