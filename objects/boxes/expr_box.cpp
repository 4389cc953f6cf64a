// The expr box: evaluates its expression when the left inlet gets a number, "bang" or a
// symbol; the other inlets store variables 2 to 9.
#include <cstdio>
#include <string>
#include <utility>

#include "boxes/box_classes.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"

using namespace kiv::expr;
using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Size of the buffer for the expression text; c_expr_new refuses arguments that do not fit.
constexpr long kTextSize = 256;

// Variable k (1 to 9) from an integer at its inlet.
void store_int(t_expr* x, int k, t_atom_long n)
{
    // k counts from 1 and the array from 0. ET_END marks a variable the expression does not use,
    // so its input is dropped without an error.
    ex_ex& v = x->var[k - 1];
    if (v.type == ET_END)
        return;
    // The expression fixed the type, so the value is converted to it: 3 sent to $f2 is kept as
    // 3.0.
    if (v.type == ET_FI)
        v.v_flt = static_cast<double>(n);
    else if (v.type == ET_II)
        v.v_int = n;
    else
        object_error(&x->ob, "expr_integer: bad type for inlet %d", k);
}

void store_float(t_expr* x, int k, double f)
{
    ex_ex& v = x->var[k - 1];
    if (v.type == ET_END)
        return;
    // The conversion goes through float_to_int, as in the if box, so that both boxes turn floats
    // into integers alike.
    if (v.type == ET_II)
        v.v_int = float_to_int(f);
    else if (v.type == ET_FI)
        v.v_flt = f;
    else
        object_error(&x->ob, "expr_flt: bad type for inlet %d", k);
}

// Takes the first atom and ignores the rest. After an error the variable keeps its former value.
void store_symbol(t_expr* x, int k, long argc, const atom* argv)
{
    ex_ex& v = x->var[k - 1];
    if (v.type == ET_END)
        return;
    if (v.type != ET_SI)
        object_error(&x->ob, "list: bad type for inlet %d", k);
    else if (argc < 1 || argv[0].a_type != atomtype_symbol)
        object_error(&x->ob, "list: inlet %d expects a symbol", k);
    else
        v.v_sym = argv[0].a_w.w_sym;
}

// Variable 1 from the first atom of a "symbol" or "set" message.
void store_left(t_expr* x, long argc, const atom* argv)
{
    ex_ex& v = x->var[0];
    // A symbol variable goes through the checks of store_symbol, a number variable takes a long or
    // a float. With variable 1 unused, nothing is stored and no error is posted.
    if (v.type == ET_SI) {
        store_symbol(x, 1, argc, argv);
    } else if (v.type == ET_II || v.type == ET_FI) {
        if (argc > 0 && argv[0].a_type == atomtype_long)
            store_int(x, 1, argv[0].a_w.w_long);
        else if (argc > 0 && argv[0].a_type == atomtype_float)
            store_float(x, 1, argv[0].a_w.w_float);
        else
            object_error(&x->ob, "set: bad type for inlet %d", 1);
    }
}

void evaluate(t_expr* x)
{
    // Without a stack or with a failed evaluation nothing is sent. The variables are left as they
    // are, so a later "bang" evaluates with the same values.
    if (!x->stack || !ex_eval(x, x->stack, &x->result))
        return;
    if (x->result.type == ET_FLT)
        outlet_float(x->outlet, x->result.v_flt);
    else if (x->result.type == ET_INT)
        outlet_int(x->outlet, x->result.v_int);
    else
        object_error(&x->ob, "bang: unrecognized result %ld", x->result.type);
}

void expr_int(t_expr* x, t_atom_long n)
{
    // A number at the left inlet triggers even when it cannot be stored: if variable 1 is a symbol
    // or unused, as in an expression of $i2 alone, the box evaluates with the values it has. The
    // test also avoids the type error of store_int.
    if (x->var[0].type == ET_FI || x->var[0].type == ET_II)
        store_int(x, 1, n);
    evaluate(x);
}

void expr_float(t_expr* x, double f)
{
    if (x->var[0].type == ET_FI || x->var[0].type == ET_II)
        store_float(x, 1, f);
    evaluate(x);
}

void expr_bang(t_expr* x)
{
    evaluate(x);
}

void expr_symbol(t_expr* x, symbol*, long argc, atom* argv)
{
    store_left(x, argc, argv);
    // Evaluation follows even when store_left posted an error, then with the former value of
    // variable 1.
    evaluate(x);
}

// N is the number in the message name and one less than the variable: "in1" stores variable 2.
// "in9" would be variable 10, past the end of the array, so it ends in the error branch.
template <int N>
void expr_in(t_expr* x, t_atom_long n)
{
    if (N + 1 > kVariables)
        object_error(&x->ob, "expr_integer: inlet out of range %d", N + 1);
    else
        store_int(x, N + 1, n);
}

template <int N>
void expr_ft(t_expr* x, double f)
{
    if (N + 1 > kVariables)
        object_error(&x->ob, "expr_flt: inlet out of range %d", N + 1);
    else
        store_float(x, N + 1, f);
}

template <int N>
void expr_sm(t_expr* x, symbol*, long argc, atom* argv)
{
    if (N + 1 > kVariables)
        object_error(&x->ob, "list: inlet out of range %d", N + 1);
    else
        store_symbol(x, N + 1, argc, argv);
}

// Atom j (from 1) to variable j, last atom first; nothing is evaluated.
void expr_set(t_expr* x, symbol*, long argc, atom* argv)
{
    // Running backwards stores variable 1 last: "set 1 2 3" stores 3, then 2, then 1.
    for (long i = argc - 1; i >= 0; --i) {
        const atom& a = argv[i];
        const long j = i + 1;
        const bool in_range = j <= kVariables;
        // True for a used variable after the first, whatever its type. A number meant for a symbol
        // variable thus still reaches store_int or store_float and gets their type error, while
        // for variable 1 it is skipped silently. The range test comes first because it guards the
        // array access.
        const bool used_other = j > 1 && in_range && x->var[j - 1].type != ET_END;
        switch (a.a_type) {
        case atomtype_symbol:
            if (j == 1)
                store_left(x, 1, &a);
            else if (!in_range)
                object_error(&x->ob, "list: inlet out of range %ld", j);
            else if (used_other)
                store_symbol(x, static_cast<int>(j), 1, &a);
            break;
        case atomtype_float:
            if (!in_range)
                object_error(&x->ob, "expr_flt: inlet out of range %ld", j);
            else if (x->var[j - 1].type == ET_II || x->var[j - 1].type == ET_FI || used_other)
                store_float(x, static_cast<int>(j), a.a_w.w_float);
            break;
        case atomtype_long:
            if (!in_range)
                object_error(&x->ob, "expr_integer: inlet out of range %ld", j);
            else if (x->var[j - 1].type == ET_II || x->var[j - 1].type == ET_FI || used_other)
                store_int(x, static_cast<int>(j), a.a_w.w_long);
            break;
        // Atoms of other types are skipped but keep their place, so the atoms after them still go
        // to their own variables.
        default:
            break;
        }
    }
}

void expr_assist(t_expr*, void*, long m, long a, char* s)
{
    // Inlets count from 0 here and variables from 1, hence a + 1 in the texts.
    if (m == kiv::objects::kAssistInlet && a == 0)
        std::snprintf(s, kiv::objects::kAssistSize, " Evaluate Expression, int $i1, float $f1, table $s1");
    else if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "int $i%ld, float $f%ld, table $s%ld", a + 1, a + 1, a + 1);
    else
        std::snprintf(s, kiv::objects::kAssistSize, " Expression Result");
}

// The inlets of variables 9 down to 2, without gaps below a used variable.
void make_inlets(t_expr* x)
{
    // Turns true at the highest used variable; from there down an unused one gets an inlet too,
    // which keeps position and variable number in step. With $i1 and $f4 used, the calls make
    // "ft3", then "in2" and "in1" as fillers.
    bool higher = false;
    for (int k = kVariables; k >= 2; --k) {
        const std::string n = std::to_string(k - 1);
        switch (x->var[k - 1].type) {
        case ET_II:
            inlet4(x, x, "int", ("in" + n).c_str());
            higher = true;
            break;
        case ET_FI:
            inlet4(x, x, "float", ("ft" + n).c_str());
            higher = true;
            break;
        case ET_SI:
            inlet4(x, x, "symbol", ("sm" + n).c_str());
            higher = true;
            break;
        // A filler inlet accepts integers, which store_int then drops because the type is still
        // ET_END.
        case ET_END:
            if (higher)
                inlet4(x, x, "int", ("in" + n).c_str());
            break;
        default:
            object_error(&x->ob, "bad type (%lx) inlet = %d\n", static_cast<unsigned long>(x->var[k - 1].type), k - 1);
            break;
        }
    }
}

void* c_expr_new(symbol*, long argc, atom* argv)
{
    // There is no object yet to report from, so the error names the box being made.
    if (argc <= 0) {
        object_error(kiv::objects::box_being_made(), "missing an expression");
        return nullptr;
    }
    auto* x = static_cast<t_expr*>(object_alloc(expr_class()));
    if (!x)
        return nullptr;
    char text[kTextSize];
    // A cut text is another expression: it is refused rather than compiled.
    if (!argstostr(argc, argv, text, kTextSize) || ex_new(x, text) != 0) {
        // Freeing the object runs expr_free, which releases the stack if there is one.
        object_free(x);
        return nullptr;
    }
    // Must follow ex_new, since the inlets depend on the variable types found in the expression.
    make_inlets(x);
    x->outlet = outlet_new(x, nullptr);
    return x;
}

void expr_free(t_expr* x)
{
    if (x->stack)
        sysmem_freeptr(x->stack);
    // A null stack also makes evaluate return at once.
    x->stack = nullptr;
}

kivclass* make_expr_class()
{
    kivclass* c = class_new("expr", kiv::objects::as_method(&c_expr_new), kiv::objects::as_method(&expr_free),
                            sizeof(t_expr), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &expr_int, "int", atomtype_long);
    add_method(c, &expr_float, "float", atomtype_float);
    add_method(c, &expr_bang, "bang");
    add_method(c, &expr_symbol, "symbol", atomtype_gimme);
    // The sequence 0 to 8 becomes the numbers 1 to 9, so "in9", "ft9" and "sm9" exist as well and
    // answer with the out-of-range error.
    kiv::objects::add_inlet_methods(c, std::make_integer_sequence<int, kVariables>{}, [](auto n) {
        return kiv::objects::InletMethods{as_method(&expr_in<n>), as_method(&expr_ft<n>), as_method(&expr_sm<n>)};
    });
    add_method(c, &expr_set, "set", atomtype_gimme);
    add_method(c, &expr_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::expr {

kivclass* expr_class()
{
    // Made on the first call, by expr_initclass or by a constructor, and shared afterwards. A
    // failure is kept too: later calls return null without a new attempt.
    static kivclass* const c = make_expr_class();
    return c;
}

}  // namespace kiv::expr

namespace kiv::objects {

void expr_initclass()
{
    // Registers the class once, however often this is called. Making it is left to expr_class, so
    // that constructors get the same class.
    static const bool registered = [] {
        kivclass* c = kiv::expr::expr_class();
        return c && class_register(gensym("box"), c) == 0;
    }();
    (void)registered;
}

}  // namespace kiv::objects
