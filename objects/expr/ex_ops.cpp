// The operators of the evaluator. Integer arithmetic wraps (done in unsigned words); the
// quotient of the smallest integer by -1 is that integer and the remainder 0.
#include <cstdint>

#include "expr/ex_ops.h"

namespace kiv::expr {

namespace {

using u64 = std::uint64_t;

// Callers compute in unsigned words, where overflow is defined, and come back to signed here: the
// largest integer plus 1 becomes the smallest.
inline t_atom_long wrap(u64 v)
{
    return static_cast<t_atom_long>(v);
}

// The kinds an evaluated operand may have. The apply functions test this before any operator reads
// the union, so an ET_END result or an unevaluated variable is refused, not read as a number.
bool is_value(const ex_ex& n)
{
    return n.type == ET_INT || n.type == ET_FLT || n.type == ET_SYM;
}

// Symbols count as integers.
bool is_int(const ex_ex& n)
{
    return n.type != ET_FLT;
}

// The numbers of the bad-operand lines: left, right with an integer left, right with a float left.
struct OpLines {
    int left;
    int right_int;
    int right_float;
};

// The numbers only go into the error text. Only division and modulo have different ones for the
// three cases. A left of 0 marks a code that is not a binary operator, such as OP_NEG, OP_COMMA or
// a bracket, and apply_binary relies on that.
OpLines op_lines(long op)
{
    switch (op) {
    case OP_LOR: return {804, 804, 804};
    case OP_LAND: return {802, 802, 802};
    case OP_OR: return {800, 800, 800};
    case OP_XOR: return {798, 798, 798};
    case OP_AND: return {796, 796, 796};
    case OP_NE: return {794, 794, 794};
    case OP_EQ: return {792, 792, 792};
    case OP_GE: return {790, 790, 790};
    case OP_GT: return {788, 788, 788};
    case OP_LE: return {786, 786, 786};
    case OP_LT: return {784, 784, 784};
    case OP_SR: return {782, 782, 782};
    case OP_SL: return {780, 780, 780};
    case OP_SUB: return {778, 778, 778};
    case OP_ADD: return {776, 776, 776};
    case OP_MUL: return {662, 662, 662};
    case OP_DIV: return {713, 684, 707};
    case OP_MOD: return {769, 739, 763};
    default: return {0, 0, 0};
    }
}

// The kind of the result follows the operands: 3 < 4 gives integer 1, 3 < 3.5 gives float 1.0. Two
// integers are compared as integers, so large values lose no precision through double. Symbols
// read as 0, so any two symbols are equal.
template <class Compare>
void compare(const ex_ex& l, const ex_ex& r, ex_ex* out, Compare cmp)
{
    if (is_int(l) && is_int(r))
        set_int(out, cmp(node_to_int(l), node_to_int(r)) ? 1 : 0);
    else
        set_float(out, cmp(node_to_float(l), node_to_float(r)) ? 1.0 : 0.0);
}

// One float operand is enough to move the whole operation to double: 1 + 0.5 is 1.5. The integer
// lambda must take unsigned words, or an overflow would be undefined.
template <class IntOp, class FloatOp>
void arithmetic(const ex_ex& l, const ex_ex& r, ex_ex* out, IntOp iop, FloatOp fop)
{
    if (is_int(l) && is_int(r))
        set_int(out, wrap(iop(static_cast<u64>(node_to_int(l)), static_cast<u64>(node_to_int(r)))));
    else
        set_float(out, fop(node_to_float(l), node_to_float(r)));
}

// Division never fails the evaluation: a zero divisor is replaced by 1, so the quotient is the
// left operand.
void divide(t_expr* x, const ex_ex& l, const ex_ex& r, ex_ex* out)
{
    // With a float on the left the replacement is made without a post: 5.0 / 0 is 5.0.
    if (l.type == ET_FLT) {
        double d = node_to_float(r);
        set_float(out, l.v_flt / (d == 0.0 ? 1.0 : d));
    } else if (r.type == ET_FLT) {
        double d = r.v_flt;
        if (d == 0.0) {
            run_err(x, "divide by zero detected");
            d = 1.0;
        }
        set_float(out, static_cast<double>(node_to_int(l)) / d);
    } else {
        const t_atom_long a = node_to_int(l);
        t_atom_long b = node_to_int(r);
        if (b == 0) {
            run_err(x, "divide by zero detected");
            b = 1;
        }
        // Dividing the smallest integer by -1 overflows in signed arithmetic, so -1 is handled as
        // an unsigned negation. Other quotients truncate toward zero: -7 / 2 is -3.
        set_int(out, b == -1 ? wrap(0 - static_cast<u64>(a)) : a / b);
    }
}

// Both operands are read as integers, so the result is one even for floats: 7.9 % 3 is 7 % 3,
// which is 1. A divisor such as 0.5 truncates to 0 and is posted as a division by zero.
void remainder(t_expr* x, const ex_ex& l, const ex_ex& r, ex_ex* out)
{
    const t_atom_long a = node_to_int(l);
    t_atom_long b = node_to_int(r);
    if (b == 0) {
        run_err(x, "divide by zero detected");
        b = 1;
    }
    // The smallest integer % -1 is undefined in C++ although the remainder by -1 is 0 for every
    // number, so the division is skipped. Otherwise the sign follows the left operand: -7 % 3 is
    // -1.
    set_int(out, b == -1 ? 0 : a % b);
}

}  // namespace

// The operator is checked before the operands because their error texts need its numbers. On
// failure out is not written. On success the value is computed before the one write to out, so out
// may be the same node as l or r; keep that order in new cases.
bool apply_binary(t_expr* x, long op, const ex_ex& l, const ex_ex& r, ex_ex* out)
{
    const OpLines lines = op_lines(op);
    if (lines.left == 0) {
        run_err(x, "ex_print: bad op 0x%lx", static_cast<unsigned long>(op));
        return false;
    }
    if (!is_value(l)) {
        run_err(x, "ex_eval(%d): bad left type %ld", lines.left, l.type);
        return false;
    }
    if (!is_value(r)) {
        // The number depends on the left operand too: a bad right side of a division reports 707
        // after a float and 684 otherwise.
        run_err(x, "ex_eval(%d): bad right type %ld", l.type == ET_FLT ? lines.right_float : lines.right_int, r.type);
        return false;
    }
    switch (op) {
    case OP_ADD:
        arithmetic(l, r, out, [](u64 a, u64 b) { return a + b; }, [](double a, double b) { return a + b; });
        break;
    case OP_SUB:
        arithmetic(l, r, out, [](u64 a, u64 b) { return a - b; }, [](double a, double b) { return a - b; });
        break;
    case OP_MUL:
        arithmetic(l, r, out, [](u64 a, u64 b) { return a * b; }, [](double a, double b) { return a * b; });
        break;
    case OP_DIV:
        divide(x, l, r, out);
        break;
    case OP_MOD:
        remainder(x, l, r, out);
        break;
    case OP_EQ:
        compare(l, r, out, [](auto a, auto b) { return a == b; });
        break;
    case OP_NE:
        compare(l, r, out, [](auto a, auto b) { return a != b; });
        break;
    case OP_LT:
        compare(l, r, out, [](auto a, auto b) { return a < b; });
        break;
    case OP_LE:
        compare(l, r, out, [](auto a, auto b) { return a <= b; });
        break;
    case OP_GT:
        compare(l, r, out, [](auto a, auto b) { return a > b; });
        break;
    case OP_GE:
        compare(l, r, out, [](auto a, auto b) { return a >= b; });
        break;
    case OP_LAND:
        // Both operands arrive evaluated, so nothing is short-circuited here. Floats are truncated
        // first: 0.5 && 1 is 0.
        set_int(out, node_to_int(l) != 0 && node_to_int(r) != 0 ? 1 : 0);
        break;
    case OP_LOR:
        set_int(out, node_to_int(l) != 0 || node_to_int(r) != 0 ? 1 : 0);
        break;
    case OP_AND:
        set_int(out, node_to_int(l) & node_to_int(r));
        break;
    case OP_OR:
        set_int(out, node_to_int(l) | node_to_int(r));
        break;
    case OP_XOR:
        set_int(out, node_to_int(l) ^ node_to_int(r));
        break;
    case OP_SL:
        // A shift by a negative count or by the full width is undefined, so only the low six bits
        // count: 1 << 65 is 1 << 1, which is 2. The shift is done unsigned so that bits may move
        // into the sign.
        set_int(out, wrap(static_cast<u64>(node_to_int(l)) << (node_to_int(r) & 63)));
        break;
    case OP_SR:
        // The left operand stays signed here, so the sign is kept: -8 >> 1 is -4.
        set_int(out, node_to_int(l) >> (node_to_int(r) & 63));
        break;
    }
    return true;
}

// As in apply_binary, out is left alone on failure and may be the same node as v.
bool apply_unary(t_expr* x, long op, const ex_ex& v, ex_ex* out)
{
    if (!is_value(v)) {
        run_err(x, "ex_eval: unexpected type %ld", v.type);
        return false;
    }
    switch (op) {
    case OP_NEG:
        // A symbol negates as integer 0. Going through unsigned words keeps the smallest integer
        // defined; it negates to itself.
        if (v.type == ET_FLT)
            set_float(out, -v.v_flt);
        else
            set_int(out, wrap(0 - static_cast<u64>(node_to_int(v))));
        return true;
    case OP_NOT:
        set_int(out, ~node_to_int(v));
        return true;
    case OP_LNOT:
        // A float is tested as it is, without truncation, so !0.5 is 0. The result is an integer
        // for both kinds.
        set_int(out, v.type == ET_FLT ? v.v_flt == 0.0 : node_to_int(v) == 0);
        return true;
    default:
        run_err(x, "ex_print: bad op 0x%lx", static_cast<unsigned long>(op));
        return false;
    }
}

// These are the operators apply_unary handles, and Compilation::parse accepts the same three in
// front of an operand. A new unary operator has to be added in all three places.
bool is_unary(long op)
{
    return op == OP_NEG || op == OP_NOT || op == OP_LNOT;
}

}  // namespace kiv::expr
