// The expr box: inlets from the variables, the hot left inlet, "set", lists and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Tests the expr box from creation to output: the expression's variables fix the inlets and the
// kind each one stores, and messages at the left inlet trigger evaluation. The tests follow values
// through conversion, storage and output, including "set", which stores without evaluating, and
// symbols that name tables. Bad input is checked twice over, by the posted error text and by the
// absence of output.
TEST(ExprBox, InletsFollowTheHighestVariable)
{
    void* x = make_box("expr", "$i1 + $f3");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(outlet_count(x), 1);
    Caught out(x);
    send(x, "int 4", 2);  // an integer at a float inlet is converted
    send(x, "int 1");
    send(x, "float 2.5", 2);
    send(x, "int 1");
    send(x, "float 7.5", 1);  // variable 2 is not used: stored nowhere
    send(x, "bang");
    // Six messages give three results, since only those at the left inlet evaluate. The last bang
    // repeats 1 + 2.5, which shows that the 7.5 changed nothing.
    EXPECT_EQ(out.log, (Lines{"float 5", "float 3.5", "float 3.5"}));
    object_free(x);

    // No gaps: unused variables below a used one get integer inlets; none above it.
    for (auto [args, inlets] : {std::pair{"$i1", 1}, {"$f1 + $i9", 9}, {"1", 1}, {"$s4[0]", 4}}) {
        void* y = make_box("expr", args);
        ASSERT_NE(y, nullptr) << args;
        EXPECT_EQ(inlet_count(y), inlets) << args;
        object_free(y);
    }
}

TEST(ExprBox, TheLeftInletConvertsToTheVariableKind)
{
    struct Row {
        const char* args;
        const char* message;
        Lines out;
    };
    // Conversion to an integer truncates, so 2.7 becomes 2 and the result is 4. A symbol whose
    // text is a number is converted too, and a list fills the variables from left to right.
    const Row rows[] = {
        {"$f1 * 2", "int 3", {"float 6"}},
        {"$i1 * 2", "float 2.7", {"int 4"}},
        {"$i1 + $i2 + $i3", "list 1 2 3", {"int 6"}},
        {"$i1 * 2", "symbol 3", {"int 6"}},
        {"7 / 2.", "bang", {"float 3.5"}},
        {"1", "int 5", {"int 1"}},
    };
    for (const Row& r : rows) {
        void* x = make_box("expr", r.args);
        ASSERT_NE(x, nullptr) << r.args;
        Caught out(x);
        send(x, r.message);
        EXPECT_EQ(out.log, r.out) << r.args << " <- " << r.message;
        object_free(x);
    }
}

TEST(ExprBox, SetStoresWithoutOutput)
{
    void* x = make_box("expr", "$i1 - $f2");
    ASSERT_NE(x, nullptr);
    Caught out(x);
    send(x, "set 10 2.5");
    EXPECT_TRUE(out.log.empty());
    send(x, "bang");
    send(x, "set 3.9 1");  // each atom converted to its variable's kind
    send(x, "bang");
    EXPECT_EQ(out.log, (Lines{"float 7.5", "float 2"}));
    console().take();
    // Variables go up to 9, so the tenth atom has no place and the error names its position.
    send(x, "set 1 2 3 4 5 6 7 8 9 10");
    EXPECT_EQ(console().first_error(), "expr_integer: inlet out of range 10");
    object_free(x);
}

TEST(ExprBox, SymbolVariablesNameTables)
{
    Table tab("tab", {5, 6, 7});
    void* x = make_box("expr", "$s1[$i2]");
    ASSERT_NE(x, nullptr);
    Caught out(x);
    // This also evaluates: $i2 is still 0, which gives element 0, the 5. The later bang reads
    // element 2, the 7.
    send(x, "symbol tab");
    send(x, "int 2", 1);
    send(x, "bang");
    EXPECT_EQ(out.log, (Lines{"int 5", "int 7"}));
    object_free(x);
}

TEST(ExprBox, WrongKindsAndResultsArePosted)
{
    void* x = make_box("expr", "$i1 + $i2");
    ASSERT_NE(x, nullptr);
    Caught out(x);
    // The digit in in9, ft9 or sm1 counts inlets from 0, while the error text counts from 1: in9
    // is reported as 10.
    const std::pair<const char*, const char*> rows[] = {
        {"in9 1", "expr_integer: inlet out of range 10"},
        {"ft9 1.5", "expr_flt: inlet out of range 10"},
        {"sm9 foo", "list: inlet out of range 10"},
        {"sm1 foo", "list: bad type for inlet 2"},
        {"set foo", "set: bad type for inlet 1"},
        {"set 1 foo", "list: bad type for inlet 2"},
    };
    for (auto [message, error] : rows) {
        console().take();
        send(x, message);
        EXPECT_EQ(console().first_error(), error) << message;
    }
    EXPECT_TRUE(out.log.empty());
    object_free(x);

    Table tab("tab", {5});
    // Reading before the start of the table yields a result the box cannot send, so it posts an
    // error and stays silent.
    void* y = make_box("expr", "tab[-1]");
    ASSERT_NE(y, nullptr);
    Caught none(y);
    console().take();
    send(y, "bang");
    EXPECT_EQ(console().first_error(), "bang: unrecognized result 7");
    EXPECT_TRUE(none.log.empty());
    object_free(y);
}

TEST(ExprBox, CreationFailures)
{
    // The second check relies on first_error() consuming what it reads; otherwise "missing an
    // expression" would come up again.
    console().take();
    EXPECT_EQ(make_box("expr", ""), nullptr);
    EXPECT_EQ(console().first_error(), "missing an expression");
    EXPECT_EQ(make_box("expr", "1 +"), nullptr);
    EXPECT_EQ(console().first_error(), "missing operand");
}

TEST(ExprBox, HoverTexts)
{
    // Inlet indices start at 0 and variables at 1, so inlet 1 describes $i2.
    expect_hover_texts("expr", "$i1 + $i2",
                       {{1, 0, " Evaluate Expression, int $i1, float $f1, table $s1"},
                        {1, 1, "int $i2, float $f2, table $s2"},
                        {2, 0, " Expression Result"}});
}

}  // namespace
}  // namespace kiv::test
