// ex_new: text to a compiled expression (lex, match, parse).
#include <cstring>

#include "expr/ex_compile.h"

namespace kiv::expr {

// Answers 0 on success and 1 on failure. The old stack is freed and cleared first, so after any
// failure x->stack is null rather than the previous expression.
int ex_new(t_expr* x, const char* text)
{
    if (x->stack) {
        sysmem_freeptr(x->stack);
        x->stack = nullptr;
    }
    if (!text) {
        object_error(&x->ob, "getoken: expression string not set\n");
        return 1;
    }
    Compilation c;
    c.x = x;
    c.text = text;
    c.tokens.reserve(200);
    if (!c.lex() || !c.match())
        return 1;
    std::vector<ex_ex> out;
    out.reserve(c.tokens.size());
    // Blank text lexes to the ET_END token alone, which leaves nothing to parse.
    if (c.tokens.size() < 2) {
        object_error(&x->ob, "ex_parse: input is null, iptr = 0x%lx", 0UL);
        return 1;
    }
    if (!c.parse(0, c.tokens.size() - 1, out, nullptr))
        return 1;
    // The parser is given the tokens without their ET_END, so the node list gets its own, which
    // the evaluator tests for missing operands.
    ex_ex end{};
    end.type = ET_END;
    out.push_back(end);
    auto* stack = reinterpret_cast<ex_ex*>(sysmem_newptr(static_cast<t_ptr_uint>(out.size() * sizeof(ex_ex))));
    if (!stack) {
        object_error(&x->ob, "out of memory");
        return 1;
    }
    std::memcpy(stack, out.data(), out.size() * sizeof(ex_ex));
    x->stack = stack;
    return 0;
}

}  // namespace kiv::expr
