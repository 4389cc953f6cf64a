// The expression evaluator: a compiled three-operand expression evaluated with its
// variables, through expr_eval (as the if box does) and through the evaluator alone (as the
// expr box does).
#include <benchmark/benchmark.h>

#include "expr/ex_node.h"
#include "kiv/expr.h"
#include "kiv/kernel.h"

namespace {

void* compiled(const char* text)
{
    static const bool classes = [] {
        linklist_initclass();
        hashtab_initclass();
        return true;
    }();
    (void)classes;
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, text);
    atom types[9] = {};
    void* x = expr_new(ac, av, types);
    sysmem_freeptr(av);
    return x;
}

void BM_ExprEvalThreeOperands(benchmark::State& state)
{
    void* x = compiled("$i1 * $i2 + $f3");
    atom vars[3];
    atom_setlong(&vars[0], 3);
    atom_setlong(&vars[1], 4);
    atom_setfloat(&vars[2], 0.5);
    atom result;
    for (auto _ : state) {
        vars[0].a_w.w_long++;
        benchmark::DoNotOptimize(expr_eval(x, 3, vars, &result));
        benchmark::DoNotOptimize(result);
    }
    object_free(x);
}
BENCHMARK(BM_ExprEvalThreeOperands);

void BM_ExprTreeThreeOperands(benchmark::State& state)
{
    auto* x = static_cast<kiv::expr::t_expr*>(compiled("$i1 * $i2 + $f3"));
    x->var[0].v_int = 3;
    x->var[1].v_int = 4;
    x->var[2].v_flt = 0.5;
    for (auto _ : state) {
        x->var[0].v_int++;
        benchmark::DoNotOptimize(kiv::expr::ex_eval(x, x->stack, &x->result));
        benchmark::DoNotOptimize(x->result);
    }
    object_free(x);
}
BENCHMARK(BM_ExprTreeThreeOperands);

}  // namespace
