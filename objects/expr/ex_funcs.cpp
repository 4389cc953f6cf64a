// The function library: numeric functions and the table of all functions by name.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "expr/ex_funcs.h"

namespace kiv::expr {

namespace {

using u64 = std::uint64_t;

// Fits a plain double function to the signature the table needs. The argument is converted first
// and the result is stored as a float, so even ceil and floor of an integer give a float.
template <double (*F)(double)>
void float_fn(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    set_float(result, F(node_to_float(argv[0])));
}

double ln(double v)
{
    return std::log(v);
}
double log10_(double v)
{
    return std::log10(v);
}
double sqrt_(double v)
{
    return std::sqrt(v);
}
double exp_(double v)
{
    return std::exp(v);
}
double sin_(double v)
{
    return std::sin(v);
}
double cos_(double v)
{
    return std::cos(v);
}
double tan_(double v)
{
    return std::tan(v);
}
double asin_(double v)
{
    return std::asin(v);
}
double acos_(double v)
{
    return std::acos(v);
}
double atan_(double v)
{
    return std::atan(v);
}
double sinh_(double v)
{
    return std::sinh(v);
}
double cosh_(double v)
{
    return std::cosh(v);
}
double tanh_(double v)
{
    return std::tanh(v);
}
double ceil_(double v)
{
    return std::ceil(v);
}
double floor_(double v)
{
    return std::floor(v);
}

bool both_int(const ex_ex* argv)
{
    return argv[0].type == ET_INT && argv[1].type == ET_INT;
}

// The chosen argument keeps its kind; ties give the second.
void ex_min(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    // Two integers are compared as integers, because doubles cannot tell all of them apart beyond
    // 2^53. A mixed pair is compared as floats, so min of 2 and 2.5 gives the integer 2.
    const bool first = both_int(argv) ? argv[0].v_int < argv[1].v_int
                                      : node_to_float(argv[0]) < node_to_float(argv[1]);
    *result = first ? argv[0] : argv[1];
}

// Mirror of ex_min that picks the larger argument, with the same rules for kinds and ties: 3 and
// 2.5 give the integer 3.
void ex_raz(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    const bool first = both_int(argv) ? argv[0].v_int > argv[1].v_int
                                      : node_to_float(argv[0]) > node_to_float(argv[1]);
    *result = first ? argv[0] : argv[1];
}

void ex_toint(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    set_int(result, node_to_int(argv[0]));
}

void ex_tofloat(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    set_float(result, node_to_float(argv[0]));
}

void ex_pow(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    // The power is computed in doubles even for two integers and converted back afterwards, so 2
    // and 10 give the integer 1024 while 2.0 and 10 give the float 1024.0.
    const double v = std::pow(node_to_float(argv[0]), node_to_float(argv[1]));
    if (both_int(argv))
        set_int(result, float_to_int(v));
    else
        set_float(result, v);
}

void ex_atan2(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    set_float(result, std::atan2(node_to_float(argv[0]), node_to_float(argv[1])));
}

void ex_fmod(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    // A zero divisor is replaced by 1, so 5.25 with 0 gives 0.25 instead of NaN.
    const double d = node_to_float(argv[1]);
    set_float(result, std::fmod(node_to_float(argv[0]), d == 0.0 ? 1.0 : d));
}

// Wrapping product; once it is 0 (from 66 on) it stays 0, so the loop stops there.
void ex_fact(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    const t_atom_long n = node_to_int(argv[0]);
    if (n < 0) {
        set_int(result, 0);
        return;
    }
    // Unsigned, because signed overflow is undefined and 21! no longer fits a signed 64-bit
    // integer. For n of 0 or 1 the loop does not run and the result is 1.
    u64 product = 1;
    for (t_atom_long i = 2; i <= n && product != 0; ++i)
        product *= static_cast<u64>(i);
    set_int(result, static_cast<t_atom_long>(product));
}

void ex_random(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    const auto a = static_cast<std::int32_t>(node_to_int(argv[0]));
    const auto b = static_cast<std::int32_t>(node_to_int(argv[1]));
    // Subtracted as unsigned so that distant bounds wrap instead of overflowing a signed integer.
    const auto span = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
    // Keeps 31 bits, so r is below 2^31 and the scaled value stays below a positive span: bounds 0
    // and 10 give 0 to 9, never 10. Equal bounds give a span of 0 and so the bound itself.
    const std::int64_t r = rerand() & 0x7FFFFFFF;
    // An arithmetic shift is the floor of the quotient by 2^31.
    set_int(result, a + ((static_cast<std::int64_t>(span) * r) >> 31));
}

void ex_abs(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    if (argv[0].type == ET_FLT) {
        set_float(result, std::fabs(argv[0].v_flt));
        return;
    }
    const t_atom_long v = node_to_int(argv[0]);
    // Negated as unsigned because the smallest integer has no positive counterpart; it comes back
    // unchanged rather than overflowing.
    set_int(result, v < 0 ? static_cast<t_atom_long>(0 - static_cast<u64>(v)) : v);
}

void ex_bitfill(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    // Only the lowest bit counts: 3 gives 127 and 4 gives 0.
    set_int(result, (node_to_int(argv[0]) & 1) ? 127 : 0);
}

// Half away from zero: the largest double below one half, with the argument's sign.
void ex_round(t_expr*, long, ex_ex* argv, ex_ex* result)
{
    if (argv[0].type != ET_FLT) {
        set_float(result, node_to_float(argv[0]));
        return;
    }
    const double v = argv[0].v_flt;
    // Adding exactly 0.5 would lift 0.49999999999999994 to 1.0 in double rounding; the smaller
    // constant leaves it below 1, so it truncates to 0. 2.5 still reaches 3.0, and -2.5 gives -3.
    set_float(result, std::trunc(v + std::copysign(0.49999999999999994, v)));
}

}  // namespace

// Each row holds a name, its routine and the argument count that eval_function reads from the node
// list. The count must cover every argument the routine uses, and must not exceed kMaxArguments.
// The row with a null name must stay last, since find_func stops there.
const ex_func g_ex_funcs[] = {
    {"min", ex_min, 2},
    {"raz", ex_raz, 2},
    {"int", ex_toint, 1},
    {"float", ex_tofloat, 1},
    {"pow", ex_pow, 2},
    {"sqrt", float_fn<sqrt_>, 1},
    {"exp", float_fn<exp_>, 1},
    {"log10", float_fn<log10_>, 1},
    {"ln", float_fn<ln>, 1},
    {"log", float_fn<ln>, 1},
    {"sin", float_fn<sin_>, 1},
    {"cos", float_fn<cos_>, 1},
    {"tan", float_fn<tan_>, 1},
    {"asin", float_fn<asin_>, 1},
    {"acos", float_fn<acos_>, 1},
    {"atan", float_fn<atan_>, 1},
    {"atan2", ex_atan2, 2},
    {"sinh", float_fn<sinh_>, 1},
    {"cosh", float_fn<cosh_>, 1},
    {"tanh", float_fn<tanh_>, 1},
    {"fact", ex_fact, 1},
    {"random", ex_random, 2},
    {"abs", ex_abs, 1},
    {"size", ex_size, 1},
    {"sum", ex_sum, 1},
    {"Sum", ex_Sum, 3},
    {"avg", ex_avg, 1},
    {"Avg", ex_Avg, 3},
    {"store", ex_store, 3},
    {"checksum", ex_checksum, 3},
    {"bitfill", ex_bitfill, 1},
    {"round", ex_round, 1},
    {"ceil", float_fn<ceil_>, 1},
    {"floor", float_fn<floor_>, 1},
    {"fmod", ex_fmod, 2},
    {nullptr, nullptr, 0},
};

// Matches the exact spelling, so "sum" and "Sum" are different functions. Null means that no
// function has this name.
const ex_func* find_func(const char* name)
{
    for (const ex_func* f = g_ex_funcs; f->name; ++f)
        if (std::strcmp(f->name, name) == 0)
            return f;
    return nullptr;
}

}  // namespace kiv::expr
