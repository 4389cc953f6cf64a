// The table functions of the function library (the routines live beside the table reads).
#pragma once

#include "expr/ex_node.h"

namespace kiv::expr {

void ex_size(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_sum(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_Sum(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_avg(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_Avg(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_store(t_expr* x, long argc, ex_ex* argv, ex_ex* result);
void ex_checksum(t_expr* x, long argc, ex_ex* argv, ex_ex* result);

}  // namespace kiv::expr
