// The two-operand operators: one row per operator with its integer and float functions.
// Integer arithmetic wraps in two's complement (done in unsigned arithmetic); shift counts
// are taken modulo 64; the most negative integer divided by -1 gives itself with remainder 0.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kiv/kernel.h"

namespace kiv::objects {

enum OperatorFlags : unsigned {
    OP_FLOAT_OUT = 1,  // the float form outputs floats (else the integers 1 and 0)
    OP_FUZZY = 2,      // the float form has the "fuzzy" attribute
    OP_NONZERO = 4,    // a right operand of 0 is stored as 1
    OP_RECIPROCAL = 8  // the float form stores 1 / right and multiplies
};

struct OperatorRow {
    const char* name;  // the class name: the operator symbol
    const char* file;  // the word naming it in help and reference lookups
    t_atom_long (*int_fn)(t_atom_long left, t_atom_long right);
    // The float form (null: integers only); e is the comparison tolerance, 0 for exact.
    double (*float_fn)(double left, double right, double e);
    unsigned flags;
};

namespace operator_detail {

using L = t_atom_long;
using U = std::uint64_t;

inline L wrap(U u)
{
    return static_cast<L>(u);
}

inline L div_int(L a, L b)
{
    if (b == 0)
        b = 1;
    return b == -1 ? wrap(U{0} - static_cast<U>(a)) : a / b;
}

inline L mod_int(L a, L b)
{
    return b == 0 || b == -1 ? 0 : a % b;
}

inline double truth(bool b)
{
    return b ? 1.0 : 0.0;
}

inline bool near(double a, double b, double e)
{
    return fuzzy_floatcmp(a, b, e) != 0;
}

inline constexpr OperatorRow kOperators[] = {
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

inline constexpr std::size_t kOperatorCount = sizeof kOperators / sizeof kOperators[0];

}  // namespace operator_detail

using operator_detail::kOperatorCount;
using operator_detail::kOperators;

}  // namespace kiv::objects
