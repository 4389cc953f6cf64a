// Numeric reads of value nodes and the error line of evaluations.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "expr/ex_node.h"

namespace kiv::expr {

t_atom_long float_to_int(double f)
{
    // Truncation toward zero; out of range saturates rather than being undefined.
    if (std::isnan(f))
        return 0;
    if (f >= 9223372036854775808.0)
        return std::numeric_limits<t_atom_long>::max();
    if (f < -9223372036854775808.0)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(f);
}

t_atom_long node_to_int(const ex_ex& n)
{
    switch (n.type) {
    case ET_INT:
        return n.v_int;
    case ET_FLT:
        return float_to_int(n.v_flt);
    default:
        return 0;
    }
}

double node_to_float(const ex_ex& n)
{
    switch (n.type) {
    case ET_INT:
        return static_cast<double>(n.v_int);
    case ET_FLT:
        return n.v_flt;
    default:
        return 0.0;
    }
}

void run_err(t_expr* x, const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    object_error(x ? &x->ob : nullptr, "%s", text);
}

}  // namespace kiv::expr
