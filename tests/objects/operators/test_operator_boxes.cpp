// The operator boxes: one fixture box per case, rows of input and the outputs in order.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

// Checks the operator boxes through rows that send to the left inlet to calculate, to the right
// inlet to store an operand, and set to replace the left operand silently. The argument's type
// picks integer or float arithmetic, while comparisons answer with an integer in both forms. The
// remaining tests make boxes directly to check attributes, refused arguments, class lookup and
// hover texts.
TEST(OperatorBoxes, ArithmeticRows)
{
    // Integer division by 0 returns the left operand, while the float form of / gives inf. Integer
    // quotients truncate toward zero: -7 / 2 is -3, and -7 % 3 is -1. Shift counts wrap at 64, so
    // 65 shifts by 1 (8 >> 65 is 4) and -1 shifts by 63. Integer forms truncate a float input
    // first: 3.9 + 2 is 5, and 0.5 && 1 is 0.
    run_cases({
        {"+", "2", {{0, "int 3", {"0: int 5"}}, {0, "bang", {"0: int 5"}}, {0, "set 10", {}}, {0, "bang", {"0: int 12"}}}},
        {"+", "2.5", {{0, "int 3", {"0: float 5.5"}}}},
        {"+", "2", {{0, "float 3.9", {"0: int 5"}}, {1, "int 7", {}}, {0, "bang", {"0: int 10"}}}},
        {"-", "", {{0, "int -4", {"0: int -4"}}, {1, "int 6", {}}, {0, "int 1", {"0: int -5"}}}},
        {"*", "3", {{0, "int -4", {"0: int -12"}}}},
        {"/", "0", {{0, "int 7", {"0: int 7"}}, {1, "int 0", {}}, {0, "int 9", {"0: int 9"}}}},
        {"/", "2", {{0, "int -7", {"0: int -3"}}}},
        {"%", "3", {{0, "int -7", {"0: int -1"}}}},
        {"%", "0.", {{0, "float 2.5", {"0: float 0.5"}}}},
        {"/", "4.", {{0, "int 1", {"0: float 0.25"}}, {1, "float 0.", {}}, {0, "int 1", {"0: float inf"}}}},
        {"-", "0.5", {{0, "int 2", {"0: float 1.5"}}, {0, "set 1.", {}}, {0, "bang", {"0: float 0.5"}}}},
        {"&&", "1", {{0, "float 0.5", {"0: int 0"}}, {0, "int 3", {"0: int 1"}}}},
        {"||", "0", {{0, "int 0", {"0: int 0"}}, {0, "int -1", {"0: int 1"}}}},
        {"&", "6", {{0, "int 3", {"0: int 2"}}}},
        {"|", "6", {{0, "int 3", {"0: int 7"}}}},
        {">>", "65", {{0, "int 8", {"0: int 4"}}}},
        {">>", "1", {{0, "int -8", {"0: int -4"}}}},
        {"<<", "-1", {{0, "int 1", {"0: int " + std::to_string(LLONG_MIN)}}}},
        {">", "2.5", {{0, "int 3", {"0: int 1"}}, {0, "float 2.5", {"0: int 0"}}}},
        {"<=", "2", {{0, "int 2", {"0: int 1"}}, {0, "int 3", {"0: int 0"}}}},
    });
}

// Overflow wraps in two's complement and never traps.
TEST(OperatorBoxes, TheMostNegativeIntegerWraps)
{
    const std::string min = std::to_string(LLONG_MIN);
    const std::string max = std::to_string(LLONG_MAX);
    const std::string in_min = "int " + min;
    // Dividing by -1 would give 2^63, one past the largest value, so it wraps back to the minimum
    // with remainder 0. Shifting the minimum left by 1 drops its single set bit.
    run_cases({
        {"/", "-1", {{0, in_min.c_str(), {"0: int " + min}}}},
        {"%", "-1", {{0, in_min.c_str(), {"0: int 0"}}}},
        {"-", "1", {{0, in_min.c_str(), {"0: int " + max}}}},
        {"*", "-1", {{0, in_min.c_str(), {"0: int " + min}}}},
        {"+", "1", {{0, ("int " + max).c_str(), {"0: int " + min}}}},
        {"<<", "1", {{0, in_min.c_str(), {"0: int 0"}}}},
    });
}

TEST(OperatorBoxes, FuzzyComparison)
{
    // A left input within 0.01 of the operand counts as equal, so 0.995 passes >= 1. The bang
    // after 1.005 compares without the tolerance and gives 0.
    run_cases({
        {"==", "1. @fuzzy 0.01",
         {{0, "float 1.005", {"0: int 1"}}, {0, "bang", {"0: int 0"}}, {0, "int 1", {"0: int 1"}}}},
        {"!=", "1. @fuzzy 0.01", {{0, "float 1.005", {"0: int 0"}}, {0, "float 1.5", {"0: int 1"}}}},
        {">=", "1. @fuzzy 0.01", {{0, "float 0.995", {"0: int 1"}}, {0, "float 0.9", {"0: int 0"}}}},
        {"<=", "1. @fuzzy 0.01", {{0, "float 1.005", {"0: int 1"}}, {0, "float 1.1", {"0: int 0"}}}},
        {"==", "1.", {{0, "float 1.005", {"0: int 0"}}, {0, "float 1.", {"0: int 1"}}}},
    });
}

TEST(OperatorBoxes, FuzzyAttributeTakesNumbersAndEpsilonOnly)
{
    BoxPatch p("==", "1.");
    ASSERT_NE(p.box(), nullptr);
    symbol* fuzzy = gensym("fuzzy");
    auto set = [&](const char* text) {
        std::vector<atom> av = parse(text);
        return object_attr_setvalueof(p.box(), fuzzy, static_cast<long>(av.size()), av.data());
    };
    EXPECT_EQ(set("epsilon"), 0);
    EXPECT_EQ(p.send("float 1.0000005"), std::vector<std::string>{"0: int 1"});
    EXPECT_EQ(p.send("float 1.00001"), std::vector<std::string>{"0: int 0"});
    // An unknown word is refused and leaves the earlier setting working, as the next send shows.
    EXPECT_NE(set("wide"), 0);
    EXPECT_EQ(p.send("float 1.0000005"), std::vector<std::string>{"0: int 1"});
    long ac = 0;
    atom* av = nullptr;
    // The setting reads back as the symbol epsilon, not as a number, in an atom array that the
    // caller must free.
    object_attr_getvalueof(p.box(), fuzzy, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("epsilon"));
    sysmem_freeptr(av);
    // Comparisons without tolerance have no such attribute.
    BoxPatch gt(">", "1.");
    EXPECT_EQ(object_attr_get(gt.box(), fuzzy), nullptr);
}

TEST(OperatorBoxes, FloatArgumentNeedsAFloatForm)
{
    // These classes have no float form, so a float argument yields no box, although && accepts a
    // float at its left inlet.
    for (const char* cls : {"&", "&&", "|", "||", ">>", "<<"}) {
        console().take();
        EXPECT_EQ(make_box(cls, "1.5"), nullptr) << cls;
        EXPECT_EQ(console().first_error(), "int only") << cls;
    }
}

TEST(OperatorBoxes, FloatFormsKeepTheIntegerClassName)
{
    void* i = make_box("+", "1");
    void* f = make_box("+", "1.");
    ASSERT_TRUE(i && f);
    EXPECT_NE(object_class(i), object_class(f));
    // A lookup by name finds the integer class, and the float box reports the same name, so
    // telling the two forms apart takes object_class().
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("+")), object_class(i));
    EXPECT_EQ(object_classname(f), gensym("+"));
    object_free(i);
    object_free(f);
}

TEST(OperatorBoxes, HoverTexts)
{
    expect_hover_texts("-", "1", {{1, 0, "Set Left Operand, Trigger the Calculation"},
                                  {1, 1, "Set Right Operand"},
                                  {2, 0, "Result = Left - Right"}});
    // The float form describes itself with the operator's own name too.
    expect_hover_texts("==", "1.", {{2, 0, "Result = Left == Right"}});
}

}  // namespace
}  // namespace kiv::test
