// expr_new and expr_eval, the exported interface: variable kinds, results, refusals, and the
// text made from the atoms.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "objects/objects_test_support.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

// Calls the exported expression functions with atoms and checks type codes, results and console
// lines. make() parses a text into atoms and compiles it, keeping the expression and its nine type
// entries together; the tests then evaluate the expression and free it. Other tests build their
// atoms by hand to reach float formatting, the length limit and several threads at once.
struct Made {
    void* x;
    atom types[9];
};

Made make(const char* text)
{
    Made m{};
    // Each entry starts as a symbol, so one that expr_new left alone could not pass for the 0
    // expected of an unused variable.
    for (atom& t : m.types)
        t = S("untouched");
    std::vector<atom> av = parse(text);
    m.x = expr_new(static_cast<long>(av.size()), av.data(), m.types);
    return m;
}

TEST(ExprApi, FillsTheNineTypeCodes)
{
    console().take();
    Made m = make("$i1 + $f2 + $s3[0] + $~5 + $i9");
    ASSERT_NE(m.x, nullptr);
    // Entry n - 1 belongs to variable n: $i gives 1, $f 2, $s 3 and $~ 4. Numbers 4, 6, 7 and 8 do
    // not occur in the text and give 0.
    const short expected[9] = {1, 2, 3, 0, 4, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.types[i].a_type, expected[i]) << i;
    object_free(m.x);
}

TEST(ExprApi, EvaluatesWithTheAtomsThatFit)
{
    Made m = make("$i1 + $f2");
    ASSERT_NE(m.x, nullptr);
    atom r{};
    atom good[2] = {L(2), F(0.5)};
    ASSERT_EQ(expr_eval(m.x, 2, good, &r), 1);
    EXPECT_EQ(r.a_type, atomtype_float);
    EXPECT_DOUBLE_EQ(r.a_w.w_float, 2.5);
    // Atoms of the wrong type are ignored: the variables keep their values.
    atom wrong[2] = {F(9.0), S("x")};
    ASSERT_EQ(expr_eval(m.x, 2, wrong, &r), 1);
    EXPECT_DOUBLE_EQ(r.a_w.w_float, 2.5);
    // Missing atoms become integer 0.
    ASSERT_EQ(expr_eval(m.x, 0, nullptr, &r), 1);
    EXPECT_DOUBLE_EQ(r.a_w.w_float, 0.0);
    object_free(m.x);
}

TEST(ExprApi, FailuresReturnNullOrZero)
{
    console().take();
    EXPECT_EQ(make("1 +").x, nullptr);
    // The text is rebuilt from the atoms with a space after each one, which is why the message
    // ends in a space.
    EXPECT_EQ(console().take().back(), "error: bad expression 1 + ");

    atom r{};
    EXPECT_EQ(expr_eval(nullptr, 0, nullptr, &r), 0);
    // A live object of another class has to be refused with an error line, while the null pointer
    // above returns 0.
    void* other = object_alloc(catcher_class());
    EXPECT_EQ(expr_eval(other, 0, nullptr, &r), 0);
    EXPECT_EQ(console().first_error(), "invalid object for expr_eval");
    object_free(other);

    // This compiles, because the table name is needed only at evaluation; with no symbol given, it
    // fails there.
    Made m = make("$s1[0]");
    ASSERT_NE(m.x, nullptr);
    EXPECT_EQ(expr_eval(m.x, 0, nullptr, &r), 0);
    EXPECT_EQ(console().first_error(), "no string for inlet 0");
    object_free(m.x);
}

TEST(ExprApi, FloatArgumentsKeepSixDecimals)
{
    // The constant is written as 0.000000 in the text, so adding it to 1.0 gives exactly 1.0.
    atom av[3] = {S("$f1"), S("+"), F(0.0000001)};
    atom types[9] = {};
    void* x = expr_new(3, av, types);
    ASSERT_NE(x, nullptr);
    atom r{};
    atom one = F(1.0);
    ASSERT_EQ(expr_eval(x, 1, &one, &r), 1);
    EXPECT_EQ(r.a_w.w_float, 1.0);
    object_free(x);
}

// "111 + " and n terms "1 + ", then "1".
std::vector<atom> long_sum(int n)
{
    std::vector<atom> av = {L(111), S("+")};
    for (int i = 0; i < n; ++i) {
        av.push_back(L(1));
        av.push_back(S("+"));
    }
    av.push_back(L(1));
    return av;
}

TEST(ExprApi, AnExpressionCutToFitIsRefused)
{
    // Cut at 255 characters the text would end "... + 1" and compile to another sum.
    std::vector<atom> av = long_sum(200);
    console().take();
    atom types[9] = {};
    EXPECT_EQ(expr_new(static_cast<long>(av.size()), av.data(), types), nullptr);
    const std::vector<std::string> lines = console().take();
    // At least two lines are needed: the first tells of the cut, and the last quotes the text that
    // was refused.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "error: expr: args truncated");
    EXPECT_EQ(lines.back().rfind("error: bad expression 111 + 1 + ", 0), 0u);

    // 248 characters fit.
    av = long_sum(60);
    void* x = expr_new(static_cast<long>(av.size()), av.data(), types);
    ASSERT_NE(x, nullptr);
    atom r{};
    ASSERT_EQ(expr_eval(x, 0, nullptr, &r), 1);
    EXPECT_EQ(r.a_w.w_long, 172);
    object_free(x);
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

TEST(ExprApi, CompilationsRunOnSeveralThreadsAtOnce)
{
    // Each compilation has its own text cursor.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it, while wrong is shared by the threads
        // and therefore atomic.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 300; ++i) {
                atom av[5] = {S("$i1"), S("*"), L(t + 2), S("+"), L(1000 * t)};
                atom types[9] = {};
                void* x = expr_new(5, av, types);
                atom one = L(i);
                atom r{};
                // For t = 1 and i = 10 the expression is 10 * 3 + 1000, which gives 1030. The null
                // test comes first so that a failed compilation is counted without being
                // evaluated.
                if (!x || expr_eval(x, 1, &one, &r) != 1 || r.a_w.w_long != i * (t + 2) + 1000 * t)
                    ++wrong;
                if (x)
                    object_free(x);
            }
        });
    }
    // All threads must be joined before the counter is read and before the thread objects are
    // destroyed.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kiv::test
