// The evaluator: a recursive walk over the prefix-ordered nodes, allocating nothing.
#include "expr/ex_ops.h"

namespace kiv::expr {

namespace {

// Size of the argument array that eval_function keeps on the call stack; a function in the table
// that takes more is refused.
constexpr long kMaxArguments = 10;

// The variable of a node, or null (posted) for an index out of range.
ex_ex* variable_of(t_expr* x, const ex_ex* node)
{
    if (node->v_idx < 0 || node->v_idx >= kVariables) {
        run_err(x, "ex_eval: inlet number not set\n");
        return nullptr;
    }
    return &x->var[node->v_idx];
}

// The symbol held by the variable of a node, or null (posted).
symbol* variable_symbol(t_expr* x, const ex_ex* node)
{
    ex_ex* var = variable_of(x, node);
    if (!var)
        return nullptr;
    if (!var->v_sym || (var->type != ET_SI && var->type != ET_SYM)) {
        run_err(x, "no string for inlet %lld", static_cast<long long>(node->v_idx));
        return nullptr;
    }
    return var->v_sym;
}

// Evaluates the index expression first, then reads the named table at that index. The answer is
// the node after the index expression, or null when either step fails.
ex_ex* eval_table(t_expr* x, symbol* name, ex_ex* index_node, ex_ex* result)
{
    ex_ex index{};
    ex_ex* next = ex_eval(x, index_node, &index);
    if (!next)
        return nullptr;
    return kiv_ex_tab(x, name, &index, result) == 0 ? next : nullptr;
}

ex_ex* eval_function(t_expr* x, ex_ex* node, ex_ex* result)
{
    const ex_func* f = node->v_func;
    if (f->nargs > kMaxArguments) {
        run_err(x, "eval_func: asking too many arguments");
        return nullptr;
    }
    // Slots start zeroed because the loop stops at the first argument that fails, while the
    // routine below is still called with the full count. The failure then shows only in the null
    // answer, not in the result.
    ex_ex args[kMaxArguments] = {};
    ex_ex* next = node + 1;
    bool failed = false;
    for (long i = 0; i < f->nargs && !failed; ++i) {
        ex_ex* after = ex_eval(x, next, &args[i]);
        if (after)
            next = after;
        else
            failed = true;
    }
    f->fn(x, f->nargs, args, result);
    return failed ? nullptr : next;
}

// Reads its operands from the nodes after the operator. For + 2 3 the first ex_eval answers the
// node of 3, and the second answers the node after it, which becomes this function's own answer.
ex_ex* eval_operator(t_expr* x, ex_ex* node, ex_ex* result)
{
    const long op = node->v_op;
    ex_ex* next = node + 1;
    if (next->type == ET_END) {
        run_err(x, "ex_eval: not enough nodes 1\n");
        return nullptr;
    }
    ex_ex left{};
    next = ex_eval(x, next, &left);
    if (!next)
        return nullptr;
    if (is_unary(op))
        return apply_unary(x, op, left, result) ? next : nullptr;
    if (next->type == ET_END) {
        run_err(x, "ex_eval: not enough nodes 2\n");
        return nullptr;
    }
    // The right operand is evaluated whatever the left one gave, so && and || do not
    // short-circuit: a function call on their right side runs every time.
    ex_ex right{};
    next = ex_eval(x, next, &right);
    if (!next)
        return nullptr;
    return apply_binary(x, op, left, right, result) ? next : nullptr;
}

}  // namespace

// Evaluates the subexpression that starts at node, stores its value in result and answers the
// first node after it, or null on an error. Callers chain on that pointer, since a subexpression's
// length is known only once it has been walked.
ex_ex* ex_eval(t_expr* x, ex_ex* node, ex_ex* result)
{
    switch (node->type) {
    case ET_INT:
    case ET_FLT:
    case ET_SYM:
        *result = *node;
        return node + 1;
    case ET_II:
        if (ex_ex* var = variable_of(x, node)) {
            set_int(result, var->v_int);
            return node + 1;
        }
        return nullptr;
    case ET_FI:
        if (ex_ex* var = variable_of(x, node)) {
            set_float(result, var->v_flt);
            return node + 1;
        }
        return nullptr;
    case ET_VSYM:
        if (symbol* s = variable_symbol(x, node)) {
            set_sym(result, s);
            return node + 1;
        }
        return nullptr;
    case ET_TBL:
        return eval_table(x, node->v_sym, node + 1, result);
    // A string variable here names a table and takes the following nodes as its index, whereas
    // ET_VSYM above yields the symbol itself.
    case ET_SI:
        if (symbol* s = variable_symbol(x, node))
            return eval_table(x, s, node + 1, result);
        return nullptr;
    case ET_FUNC:
        return eval_function(x, node, result);
    case ET_OP:
        return eval_operator(x, node, result);
    default:
        run_err(x, "ex_eval: unexpected type %ld", node->type);
        return nullptr;
    }
}

}  // namespace kiv::expr
