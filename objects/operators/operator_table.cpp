// The operators' arithmetic. Integer arithmetic wraps in two's complement (done in unsigned
// arithmetic); shift counts are taken modulo 64; the most negative integer divided by -1
// gives itself with remainder 0.
#include "operators/operator_table.h"

#include <cmath>
#include <cstdint>

namespace kiv::objects {

namespace {

using L = t_atom_long;
using U = std::uint64_t;

// Defines what each operator computes, as a table of rows with an integer function, an optional
// float function and flags. The helpers cover the cases where plain C++ signed arithmetic would be
// undefined, and turn comparisons into numbers. Overflowing operations run on unsigned values, and
// this conversion brings the result back to signed.
L wrap(U u)
{
    return static_cast<L>(u);
}

// The quotient is cut toward zero, so -7 / 2 gives -3.
L div_int(L a, L b)
{
    if (b == 0)
        b = 1;
    // Dividing the most negative integer by -1 would overflow, so -1 is handled as an unsigned
    // negation: 7 becomes -7, and the most negative value stays itself.
    return b == -1 ? wrap(U{0} - static_cast<U>(a)) : a / b;
}

L mod_int(L a, L b)
{
    // The remainder by -1 is 0 in any case, and returning it directly avoids the same overflow.
    // Otherwise the sign follows the left operand: -7 % 3 gives -1.
    return b == 0 || b == -1 ? 0 : a % b;
}

double truth(bool b)
{
    return b ? 1.0 : 0.0;
}

// Used by the comparisons that include equality and by "!="; strict ">" and "<" take no tolerance.
bool near(double a, double b, double e)
{
    return fuzzy_floatcmp(a, b, e) != 0;
}

}  // namespace

// The float "/" multiplies because its right operand arrives as a reciprocal. Shift counts keep
// their low six bits: 3 << 65 shifts by 1 and gives 6.
const OperatorRow kOperators[] = {
    {"+", "plus", [](L a, L b) { return wrap(static_cast<U>(a) + static_cast<U>(b)); },
     [](double a, double b, double) { return a + b; }, OP_FLOAT_OUT},
    {"-", "minus", [](L a, L b) { return wrap(static_cast<U>(a) - static_cast<U>(b)); },
     [](double a, double b, double) { return a - b; }, OP_FLOAT_OUT},
    {"*", "times", [](L a, L b) { return wrap(static_cast<U>(a) * static_cast<U>(b)); },
     [](double a, double b, double) { return a * b; }, OP_FLOAT_OUT},
    {"/", "div", &div_int, [](double a, double b, double) { return a * b; },
     OP_FLOAT_OUT | OP_NONZERO | OP_RECIPROCAL},
    {">", "greaterthan", [](L a, L b) -> L { return a > b; }, [](double a, double b, double) { return truth(a > b); },
     0},
    {">=", "greaterthaneq", [](L a, L b) -> L { return a >= b; },
     [](double a, double b, double e) { return truth(a >= b || near(a, b, e)); }, OP_FUZZY},
    {"<", "lessthan", [](L a, L b) -> L { return a < b; }, [](double a, double b, double) { return truth(a < b); }, 0},
    {"<=", "lessthaneq", [](L a, L b) -> L { return a <= b; },
     [](double a, double b, double e) { return truth(a <= b || near(a, b, e)); }, OP_FUZZY},
    {"==", "equals", [](L a, L b) -> L { return a == b; },
     [](double a, double b, double e) { return truth(near(a, b, e)); }, OP_FUZZY},
    {"!=", "notequals", [](L a, L b) -> L { return a != b; },
     [](double a, double b, double e) { return truth(!near(a, b, e)); }, OP_FUZZY},
    {"&&", "logand", [](L a, L b) -> L { return a != 0 && b != 0; }, nullptr, 0},
    {"&", "bitand", [](L a, L b) { return a & b; }, nullptr, 0},
    {"||", "logor", [](L a, L b) -> L { return a != 0 || b != 0; }, nullptr, 0},
    {"|", "bitor", [](L a, L b) { return a | b; }, nullptr, 0},
    {"%", "modulo", &mod_int, [](double a, double b, double) { return std::fmod(a, b); }, OP_FLOAT_OUT | OP_NONZERO},
    // Arithmetic shift: C++20 defines >> of a negative value as sign-propagating.
    {">>", "shiftright", [](L a, L b) { return a >> (static_cast<U>(b) & 63); }, nullptr, 0},
    {"<<", "shiftleft", [](L a, L b) { return wrap(static_cast<U>(a) << (static_cast<U>(b) & 63)); }, nullptr, 0},
};

const std::size_t kOperatorCount = sizeof kOperators / sizeof kOperators[0];

}  // namespace kiv::objects
