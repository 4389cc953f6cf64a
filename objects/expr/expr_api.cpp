// expr_new and expr_eval: the expression language for externals and the if box.
#include "kiv/expr.h"

#include "expr/ex_node.h"

using namespace kiv::expr;

namespace {

// Compiles an argument list into an expression object and evaluates it with atoms the caller
// supplies. expr_new joins the arguments into text, lets ex_new compile it into the t_expr and
// reports the kind of each variable slot through types. expr_eval fills those slots, runs ex_eval
// on the object's own stack and converts x->result for the caller. Slots, stack and result belong
// to the object, so an evaluation overwrites what the one before left there.
constexpr long kTextSize = 256;

// The variable kinds as the codes of expr_new: 0 unused, 1 $i, 2 $f, 3 $s, 4 $~; -1 otherwise.
short kind_code(long kind)
{
    switch (kind) {
    case ET_END: return 0;
    case ET_II: return 1;
    case ET_FI: return 2;
    case ET_SI: return 3;
    case ET_VI: return 4;
    default: return -1;
    }
}

// Stores the atom when its type fits the variable.
void load_variable(ex_ex& var, const atom& a)
{
    // An atom of another type is not converted: a long offered to an ET_FI slot leaves the slot as
    // it was.
    switch (var.type) {
    case ET_II:
    case ET_INT:
        if (a.a_type == atomtype_long)
            var.v_int = a.a_w.w_long;
        break;
    case ET_FI:
    case ET_FLT:
        if (a.a_type == atomtype_float)
            var.v_flt = a.a_w.w_float;
        break;
    case ET_SI:
    case ET_SYM:
        if (a.a_type == atomtype_symbol)
            var.v_sym = a.a_w.w_sym;
        break;
    default:
        break;
    }
}

void result_to_atom(t_expr* x, atom* out)
{
    const ex_ex& r = x->result;
    switch (r.type) {
    case ET_INT:
    case ET_II:
        atom_setlong(out, r.v_int);
        break;
    case ET_FLT:
    case ET_FI:
        atom_setfloat(out, r.v_flt);
        break;
    case ET_SYM:
    case ET_SI:
        atom_setsym(out, r.v_sym);
        break;
    case ET_END:
        out->a_type = atomtype_none;
        out->a_w.w_long = 0;
        break;
    default:
        object_error(nullptr, "extoa: unknown expr type %ld", r.type);
        atom_setlong(out, 0);
        break;
    }
}

}  // namespace

extern "C" {

KIV_EXPORT void* expr_new(long argc, atom* argv, atom* types)
{
    auto* x = static_cast<t_expr*>(object_alloc(expr_class()));
    if (!x)
        return nullptr;
    char text[kTextSize];
    // A cut text is another expression: it is refused rather than compiled.
    if (!argstostr(argv ? argc : 0, argv, text, kTextSize) || ex_new(x, text) != 0) {
        object_error(nullptr, "bad expression %s", text);
        object_free(x);
        return nullptr;
    }
    // The kinds are checked even when types is null, so an unsupported one still discards the
    // object. A non-null types needs room for kVariables atoms.
    for (int i = 0; i < kVariables; ++i) {
        const short code = kind_code(x->var[i].type);
        if (code < 0) {
            object_error(nullptr, "expr: bad type (%lx) inlet = %d", static_cast<unsigned long>(x->var[i].type), i);
            object_free(x);
            return nullptr;
        }
        // Only the type field carries the code; the value of the atom is not written.
        if (types)
            types[i].a_type = code;
    }
    return x;
}

KIV_EXPORT short expr_eval(void* xv, long argc, atom* argv, atom* result)
{
    // gensym gives one symbol per name, so comparing pointers is enough to check the class.
    static symbol* const s_expr = gensym("expr");
    if (!xv || object_isnogood(xv) || object_classname(xv) != s_expr) {
        object_error(nullptr, "invalid object for expr_eval");
        return 0;
    }
    auto* x = static_cast<t_expr*>(xv);
    // Slots without an atom become integer 0, so no value of an earlier call remains: with argc 1,
    // slot 0 takes argv[0] and the rest read 0.
    for (long i = 0; i < kVariables; ++i) {
        if (i < argc && argv) {
            load_variable(x->var[i], argv[i]);
        } else {
            x->var[i].type = ET_INT;
            x->var[i].v_int = 0;
        }
    }
    // On failure the function returns before touching the caller's result atom.
    if (!x->stack || !ex_eval(x, x->stack, &x->result))
        return 0;
    if (result)
        result_to_atom(x, result);
    return 1;
}

}  // extern "C"
