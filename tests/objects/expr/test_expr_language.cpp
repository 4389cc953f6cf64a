// The expression language: a text compiled and evaluated, giving a typed result ("i:5",
// "f:3.5", "s:tab", "none" when compilation fails, "failed" when evaluation fails) and the
// error lines posted on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/ex_node.h"
#include "objects/objects_test_support.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

// Runs expression texts and compares a typed result and the posted errors with tables of
// expectations. run() compiles straight through ex_new, evaluates with the given variables and
// collects both parts in an Outcome; check() does so for each row. The console log is shared, so
// run() empties it first and errors() empties it again while reading. Table tests keep a named
// table alive while their rows refer to it by that name.
struct Outcome {
    std::string value;
    std::string errors;  // every error line, joined by " | "
};

// Takes the whole log, drops lines that are not errors and strips the 7 characters of "error: ".
// Taking empties the log, so a second call returns only what was posted since.
std::string errors()
{
    std::string out;
    for (const std::string& l : console().take())
        if (l.rfind("error: ", 0) == 0)
            out += (out.empty() ? "" : " | ") + l.substr(7);
    return out;
}

// The prefix keeps an integer 7 apart from a float 7, which are both written as 7 in the rows.
std::string typed(const atom& a)
{
    switch (a.a_type) {
    case atomtype_long:
        return "i:" + atom_text(a);
    case atomtype_float:
        return "f:" + atom_text(a);
    case atomtype_symbol:
        return "s:" + atom_text(a);
    default:
        return "type " + std::to_string(a.a_type);
    }
}

// Compiles the text as it stands (no atom conversion) and evaluates it with the variables.
Outcome run(const char* text, std::vector<atom> vars = {})
{
    // Lines left by earlier work would otherwise be counted as errors of this expression.
    console().take();
    auto* x = static_cast<kiv::expr::t_expr*>(object_alloc(kiv::expr::expr_class()));
    Outcome o;
    // ex_new returns nonzero on failure. The expression object exists in either case and is freed
    // below.
    if (kiv::expr::ex_new(x, text) != 0) {
        o.value = "none";
    } else {
        atom r{};
        o.value = expr_eval(x, static_cast<long>(vars.size()), vars.data(), &r) ? typed(r) : "failed";
    }
    // Read before the object is freed, so the errors belong to compiling and evaluating only.
    o.errors = errors();
    object_free(x);
    return o;
}

// One case: the text, the atoms for its variables in order, the typed result, and the joined
// errors, empty when nothing may be posted.
struct Row {
    const char* text;
    std::vector<atom> vars;
    const char* value;
    const char* errors;
};

void check(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        const Outcome o = run(r.text, r.vars);
        EXPECT_EQ(o.value, r.value) << r.text;
        EXPECT_EQ(o.errors, r.errors) << r.text;
    }
}

TEST(ExprArithmetic, OperatorsKindsAndDivisionByZero)
{
    // Integer division cuts toward zero, so -7 / 2 is -3. Division by zero yields the left
    // operand, and an integer one also posts an error. % and the logical operators cut floats to
    // integers first, so 7 % 0.5 has divisor 0 and 0.5 && 1 is 0. Precedence follows C: 6 & 3 | 8
    // ^ 1 is 2 | 9 = 11. Shift counts wrap at 64, so 1 << 65 equals 1 << 1.
    check({
        {"$i1 - $i2 - $i3", {L(10), L(3), L(2)}, "i:5", ""},
        {"2 * -3", {}, "i:-6", ""},
        {"(1 + 2) * 3", {}, "i:9", ""},
        {"1 + 2 * 3 == 7 && 4 > 3", {}, "i:1", ""},
        {"7 / 2", {}, "i:3", ""},
        {"-7 / 2", {}, "i:-3", ""},
        {"7. / 2", {}, "f:3.5", ""},
        {"7 / 0", {}, "i:7", "divide by zero detected"},
        {"7 / 0.", {}, "f:7", "divide by zero detected"},
        {"7. / 0", {}, "f:7", ""},
        {"-7 % 3", {}, "i:-1", ""},
        {"7 % 0.5", {}, "i:0", "divide by zero detected"},
        {"1 < 2", {}, "i:1", ""},
        {"1 < 2.", {}, "f:1", ""},
        {"0.5 && 1", {}, "i:0", ""},
        {"0.5 || 0", {}, "i:0", ""},
        {"!0.", {}, "i:1", ""},
        {"~0", {}, "i:-1", ""},
        {"6 & 3 | 8 ^ 1", {}, "i:11", ""},
        {"1 << 65", {}, "i:2", ""},
        {"-8 >> 1", {}, "i:-4", ""},
        {"$f1 * 2", {F(1.25)}, "f:2.5", ""},
    });
}

TEST(ExprArithmetic, IntegersWrapAndTheSmallestByMinusOneIsDefined)
{
    // Results wrap modulo 2^64: 3037000500 squared is 9223372037000250000, and less 2^64 that is
    // -9223372036709301616. The smallest integer divided by -1 has no 64-bit result and would trap
    // on some processors, so it has to wrap to itself, with remainder 0.
    check({
        {"9223372036854775807 + 1", {}, "i:-9223372036854775808", ""},
        {"-9223372036854775807 - 2", {}, "i:9223372036854775807", ""},
        {"(-9223372036854775807 - 1) / -1", {}, "i:-9223372036854775808", ""},
        {"(-9223372036854775807 - 1) % -1", {}, "i:0", ""},
        {"-(-9223372036854775807 - 1)", {}, "i:-9223372036854775808", ""},
        {"abs(-9223372036854775807 - 1)", {}, "i:-9223372036854775808", ""},
        {"3037000500 * 3037000500", {}, "i:-9223372036709301616", ""},
        {"-1 << 63", {}, "i:-9223372036854775808", ""},
    });
}

TEST(ExprArithmetic, AnOperandWithoutValueNamesTheOperator)
{
    // store() without a table name yields no value.
    check({
        {"1 + store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(776): bad right type 0"},
        {"store(1, 2, 3) * 2", {}, "failed", "store: need a table name | ex_eval(662): bad left type 0"},
        {"store(1, 2, 3) / 2", {}, "failed", "store: need a table name | ex_eval(713): bad left type 0"},
        {"1 / store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(684): bad right type 0"},
        {"1. / store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(707): bad right type 0"},
        {"1 % store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(739): bad right type 0"},
        {"1.5 % store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(763): bad right type 0"},
        {"1 || store(1, 2, 3)", {}, "failed", "store: need a table name | ex_eval(804): bad right type 0"},
    });
}

TEST(ExprCompile, LexingErrors)
{
    // Exponents and hexadecimal fractions are refused, while 0x and 0X both work. Variable numbers
    // run from 1 to 9, and one number cannot be used with two kinds. Some messages quote the rest
    // of the text from the point of failure, as in "@ 2".
    check({
        {"1e5", {}, "none", "expr: syntax error 1e5"},
        {"1.2.3", {}, "none", "expr: syntax error 1.2.3"},
        {"0x1.F", {}, "none", "expr: syntax error 0x1.F"},
        {"0x1F", {}, "i:31", ""},
        {"0XfF + 1", {}, "i:256", ""},
        {".5", {}, "f:0.5", ""},
        {"$i0", {}, "none", "inlet out of range: $i0"},
        {"$i10", {}, "none", "inlet out of range: $i10"},
        {"$x1", {}, "none", "syntax error $x1"},
        {"$i1.5", {}, "none", "syntax error $i1.5"},
        {"$i1 + $f1", {}, "none", "inlets can only have one type: $f1"},
        {"1 = 2", {}, "none", " ="},
        {"1 ; 2", {}, "none", "expr: ';' not implemented\n"},
        {"1 @ 2", {}, "none", "syntax error @ 2"},
        {"\"\"", {}, "none", "empty symbol: \"\""},
        {"size(\"12\")", {}, "none", "bad symbol name: \"12\")"},
        {"size(\"tab)", {}, "none", "missing '\"'"},
    });
}

TEST(ExprCompile, MatchingAndParsingErrors)
{
    // Two minus signs in a row are refused, although a single one after an operator, as in 2 * -3,
    // is accepted. A closing mark of the wrong kind and one without an opening mark give the same
    // message.
    check({
        {"- - 1", {}, "none", "missing operand"},
        {"1 +", {}, "none", "missing operand"},
        {"* 2", {}, "none", "not a unary operator"},
        {"1 2", {}, "none", "missing operation"},
        {"(1 + 2", {}, "none", "open parenthesis not matched"},
        {"tab[1", {}, "none", "open bracket not matched"},
        {"(1]", {}, "none", "parenthesis or brackets not matched"},
        {"1)", {}, "none", "parenthesis or brackets not matched"},
        {"()", {}, "none", "empty \"()\""},
        {"foo + 1", {}, "none", "bad string \"foo\""},
        {"foo(1)", {}, "none", "function foo not found"},
        {"pow(2)", {}, "none", "function \"pow\" needs 2 arguments"},
        {"min()", {}, "none", "missing argument"},
        {"min(1, 2, )", {}, "none", "illegal comma"},
        {"min(, 2)", {}, "none", "illegal comma"},
        {"1, 2", {}, "none", "illegal comma"},
        {"\"tab\"", {}, "none", "symbols allowed for functions only"},
        {"$s1 + 1", {}, "none", "tables need left bracket"},
        {"", {}, "none", "ex_parse: input is null, iptr = 0x0"},
    });
}

TEST(ExprFunctions, Library)
{
    // fact(21) wraps: 51090942171709440000 less three times 2^64 is -4249290049419214848. From 66
    // on a factorial holds at least 64 factors of two and is 0 in 64 bits, so the huge argument
    // needs no long loop. Rounding goes away from zero at halves, and 0.49999999999999994 must not
    // be rounded by adding 0.5, since that sum becomes 1. With integer arguments pow() stays
    // integer, so pow(2, -1) is 0.
    check({
        {"fact(5)", {}, "i:120", ""},
        {"fact(0)", {}, "i:1", ""},
        {"fact(-3)", {}, "i:0", ""},
        {"fact(21)", {}, "i:-4249290049419214848", ""},
        {"fact(1000000000000)", {}, "i:0", ""},
        {"round(-2.5)", {}, "f:-3", ""},
        {"round(2.5)", {}, "f:3", ""},
        {"round(0.49999999999999994)", {}, "f:0", ""},
        {"round(7)", {}, "f:7", ""},
        {"min(3, 2.5)", {}, "f:2.5", ""},
        {"min(2, 2.)", {}, "f:2", ""},
        {"raz(2., 2)", {}, "i:2", ""},
        {"pow(2, 10)", {}, "i:1024", ""},
        {"pow(2, -1)", {}, "i:0", ""},
        {"pow(2., -1)", {}, "f:0.5", ""},
        {"int(-2.7) + float(1)", {}, "f:-1", ""},
        {"abs(-2.5)", {}, "f:2.5", ""},
        {"fmod(7.5, 0)", {}, "f:0.5", ""},
        {"atan2(0, -1) > 3.14", {}, "f:1", ""},
        {"bitfill(3) + bitfill(2)", {}, "i:127", ""},
        {"sqrt(16) + ln(1) + log(1) + log10(100)", {}, "f:6", ""},
        {"floor(-1.5) + ceil(1.2)", {}, "f:0", ""},
    });
}

TEST(ExprFunctions, RandomStaysInItsRange)
{
    for (int i = 0; i < 200; ++i) {
        const Outcome o = run("random(-3, 4)");
        // The prefix is checked first, because a failed run gives a word that stol could not
        // convert.
        ASSERT_EQ(o.value.substr(0, 2), "i:");
        const long v = std::stol(o.value.substr(2));
        ASSERT_GE(v, -3);
        // The upper bound is exclusive: random(-3, 4) may give 3 but not 4.
        ASSERT_LT(v, 4);
    }
}

TEST(ExprTables, ReadsAndTableFunctions)
{
    Table tab("tab", {0, 10, 20});
    // An integer index past the end wraps, so 7 reads cell 7 % 3 = 1, while a float index
    // interpolates and stops at the last cell. Index -1 gives the table's name. Sum() and Avg()
    // exclude their end and take -1 as the table's end, so Sum from -4 to 2 adds cells 0 and 1.
    // Avg divides by the span as given: from -2 to 2 it is 10 / 4, cut to 2.
    check({
        {"tab[-1]", {}, "s:tab", ""},
        {"tab[1]", {}, "i:10", ""},
        {"tab[-5]", {}, "i:0", ""},
        {"tab[1.5]", {}, "i:15", ""},
        {"tab[2.5]", {}, "i:20", ""},
        {"tab[-0.5]", {}, "i:0", ""},
        {"tab[7]", {}, "i:10", ""},
        {"size(\"tab\")", {}, "i:3", ""},
        {"sum(\"tab\")", {}, "i:30", ""},
        {"avg(\"tab\")", {}, "i:10", ""},
        {"Sum(\"tab\", 1, -1)", {}, "i:30", ""},
        {"Sum(\"tab\", -4, 2)", {}, "i:10", ""},
        {"Sum(\"tab\", 2, 2)", {}, "i:0", ""},
        {"Avg(\"tab\", 0, -1)", {}, "i:10", ""},
        {"Avg(\"tab\", -2, 2)", {}, "i:2", ""},
        {"Avg(\"tab\", 2, 1)", {}, "i:0", ""},
        {"Sum(\"tab\", 0., 1)", {}, "i:0", "Sum: boundries have to be int values"},
        {"Sum(3, 0, 1)", {}, "i:0", "Sum: need a table name"},
        {"size(\"none\")", {}, "i:0", ""},
        {"none[0]", {}, "failed", "no such table \"none\""},
        {"tab[\"tab\"]", {}, "none", "symbols allowed for functions only"},
        {"$s1[$i2]", {S("tab"), L(2)}, "i:20", ""},
        {"Sum(\"$s1\", 0, -1)", {S("tab")}, "i:30", ""},
        {"$s1[0]", {}, "failed", "no string for inlet 0"},
    });
}

TEST(ExprTables, StoreWritesAndTellsTheTable)
{
    Table tab("tab", {0, 10, 20});
    // Index 4 wraps to cell 1, and the write happens before tab[1] is read, hence 7 + 7 = 14.
    // Index -2 goes to cell 0. A missing table still yields the value and posts nothing.
    check({
        {"store(\"tab\", 4, 7) + tab[1]", {}, "i:14", ""},
        {"store(\"tab\", -2, 9)", {}, "i:9", ""},
        {"store(\"tab\", 1., 9)", {}, "i:0", "store: arguments have to be integer"},
        {"store(\"none\", 1, 5)", {}, "i:5", ""},
    });
    // The rows share one table, so this shows the sum of their writes: 9 in cell 0, 7 in cell 1,
    // and cell 2 untouched.
    EXPECT_EQ(tab.values(), (std::vector<long>{9, 7, 20}));
}

TEST(ExprTables, SumsCountPastSixteenBits)
{
    // Both the 40000 cells and the total of 120000 exceed a signed 16-bit number. With the end
    // excluded, 39999 cells give 119997.
    Table big("big", std::vector<long>(40000, 3));
    check({
        {"sum(\"big\")", {}, "i:120000", ""},
        {"Sum(\"big\", 0, 39999)", {}, "i:119997", ""},
        {"avg(\"big\")", {}, "i:3", ""},
        {"Avg(\"big\", 0, -1)", {}, "i:3", ""},
    });
}

// The formatter bound to "__sxformat__" answers "checksum" with a byte.
struct Formatter {
    object ob;
};
// Answers through the out pointer instead of a return value, keeping the low seven bits of the
// sum.
void formatter_checksum(Formatter*, t_atom_long a, t_atom_long b, t_atom_long c, unsigned char* out)
{
    *out = static_cast<unsigned char>((a + b + c) & 0x7F);
}

TEST(ExprTables, ChecksumAsksTheCurrentFormatter)
{
    // Runs while nothing is bound to the name, so the function has no object to ask and yields 0.
    check({{"checksum(1, 2, 3)", {}, "i:0", "checksum: no current object"}});
    kivclass* c = class_new("objects_test_formatter", nullptr, nullptr, sizeof(Formatter), nullptr, 0);
    class_addmethod(c, to_method(&formatter_checksum), "checksum", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    void* f = object_alloc(c);
    gensym("__sxformat__")->binding = f;
    // 3.7 arrives as 3, so the sum is 130, and 130 & 0x7F is 2.
    check({{"checksum(100, 27, 3.7)", {}, "i:2", ""}});
    // The binding is cleared before the object is freed, so that the name does not lead later
    // expressions to a dead object.
    gensym("__sxformat__")->binding = nullptr;
    object_free(f);
}

}  // namespace
}  // namespace kiv::test
