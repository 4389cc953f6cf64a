// The operators of the evaluator on evaluated operands.
#pragma once

#include "expr/ex_node.h"

namespace kiv::expr {

bool is_unary(long op);
// Each writes *out; false (posted) when an operand has no value or the operator is unknown.
bool apply_binary(t_expr* x, long op, const ex_ex& l, const ex_ex& r, ex_ex* out);
bool apply_unary(t_expr* x, long op, const ex_ex& v, ex_ex* out);

}  // namespace kiv::expr
