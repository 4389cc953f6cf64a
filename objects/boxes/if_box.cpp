// The if box: "if condition then message [else message]". The condition is an expression; the
// chosen message is sent with the variables in place of $i1, $f2, $s3 ... out of the left
// outlet, the right one ("out2" first) or to the receivers of a name ("send" first).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "boxes/box_common.h"
#include "boxes/box_classes.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "kiv/expr.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

using kiv::expr::kVariables;

// The values double as atom types: ifthen_new casts an a_type to a kind and set_variables compares
// the two directly, so the numbers must stay in step with the atom types.
enum : char { KIND_NONE = 0, KIND_INT = 1, KIND_FLOAT = 2, KIND_SYMBOL = 3, KIND_SIGNAL = 4 };

// With none, the message itself names its receivers and needs no outlet.
enum class Target { left, right, none };

// Owns the condition and both binbufs, which ifthen_free releases. The targets are outlets of the
// box, or null, and are not freed there.
struct t_ifthen {
    object ob;
    void* condition;
    binbuf* then_msg;
    void* then_target;
    binbuf* else_msg;
    void* else_target;
    atom result;
    // The highest variable number in use, at least 1. It decides how many inlets are made and how
    // many variables go to the condition and the messages.
    long nvars;
    // Entry i belongs to variable i + 1. KIND_NONE accepts an atom of whatever type.
    char kind[kVariables];
    atom var[kVariables];
};

// A message while the box is being built; to_binbuf turns its atoms into the form that is kept.
struct Message {
    std::vector<atom> atoms;
    Target target = Target::left;
};

// The target of a message, and its "$i1"-style words as dollar atoms (declaring variables).
Message prepare(t_ifthen* x, const atom* begin, const atom* end)
{
    static symbol* const s_send = gensym("send");
    static symbol* const s_out2 = gensym("out2");
    Message m;
    m.atoms.assign(begin, end);
    if (!m.atoms.empty() && m.atoms[0].a_type == atomtype_symbol) {
        if (m.atoms[0].a_w.w_sym == s_send) {
            // A leading semicolon makes the evaluation take the next atom as the receiver: "send
            // foo 1" becomes "; foo 1".
            m.atoms[0].a_type = atomtype_semicolon;
            m.atoms[0].a_w.w_long = 0;
            m.target = Target::none;
        } else if (m.atoms[0].a_w.w_sym == s_out2) {
            // The word is an instruction to the box and must not be sent along with the message.
            m.atoms.erase(m.atoms.begin());
            m.target = Target::right;
        }
    }
    for (atom& a : m.atoms) {
        if (a.a_type != atomtype_symbol)
            continue;
        const char* t = a.a_w.w_sym->name;
        // The tests run from left to right and stop at the first mismatch, so a short word is not
        // read past its terminating zero.
        if (t[0] != '$' || (t[1] != 'i' && t[1] != 'f' && t[1] != 's') || t[2] < '1' || t[2] > '9')
            continue;
        const int n = t[2] - '0';
        // The first declaration wins. The condition's kinds are already set, so "$f1" in a message
        // leaves a variable 1 that the condition made an integer as it is.
        if (x->kind[n - 1] == KIND_NONE)
            x->kind[n - 1] = t[1] == 'i' ? KIND_INT : t[1] == 'f' ? KIND_FLOAT : KIND_SYMBOL;
        // A variable found in a message alone still needs an inlet and a place among the values
        // passed on.
        if (x->nvars < n)
            x->nvars = n;
        // The dollar atom carries the variable number; evaluate has the value put in its place at
        // sending time.
        a.a_type = atomtype_dollar;
        a.a_w.w_long = n;
    }
    return m;
}

binbuf* to_binbuf(Message& m)
{
    binbuf* b = binbuf_new();
    if (b)
        binbuf_set(b, nullptr, static_cast<short>(m.atoms.size()), m.atoms.data());
    return b;
}

// Atom j goes to variable start + j while below 9.
void set_variables(t_ifthen* x, long start, long argc, const atom* argv)
{
    // Atoms beyond the last variable are dropped without an error.
    for (long j = 0; j < argc && start + j < kVariables; ++j) {
        const long i = start + j;
        const atom& a = argv[j];
        const char k = x->kind[i];
        // Without a declared kind the atom is stored with its own type; otherwise integers and
        // floats are converted to the kind. On a conflict the error is posted and the variable
        // keeps its value.
        if (k == KIND_NONE || k == a.a_type)
            x->var[i] = a;
        else if (k == KIND_INT && a.a_type == atomtype_float)
            atom_setlong(&x->var[i], kiv::expr::float_to_int(a.a_w.w_float));
        else if (k == KIND_FLOAT && a.a_type == atomtype_long)
            atom_setfloat(&x->var[i], static_cast<double>(a.a_w.w_long));
        else
            object_error(&x->ob, "type conflict, %d, if %d, in %d", static_cast<int>(i), k, static_cast<int>(a.a_type));
    }
}

void evaluate(t_ifthen* x)
{
    // A condition that fails to evaluate sends neither message.
    if (!expr_eval(x->condition, x->nvars, x->var, &x->result))
        return;
    // The integer and the float share one word, so one test serves both: 0.5 has nonzero bits and
    // is true, 0.0 has none and is false.
    const bool chosen = x->result.a_w.w_long != 0;  // the whole word: -0.0 counts as true
    binbuf* msg = chosen ? x->then_msg : x->else_msg;
    void* target = chosen ? x->then_target : x->else_target;
    // Without an "else" part there is no binbuf, and a false condition sends nothing.
    if (msg)
        binbuf_eval_dynamic(msg, static_cast<short>(x->nvars), x->var, target, 0);
}

void ifthen_int(t_ifthen* x, t_atom_long n)
{
    // A symbol variable is left alone, yet the condition is evaluated all the same.
    if (x->kind[0] == KIND_NONE || x->kind[0] == KIND_INT)
        atom_setlong(&x->var[0], n);
    else if (x->kind[0] == KIND_FLOAT)
        atom_setfloat(&x->var[0], static_cast<double>(n));
    evaluate(x);
}

void ifthen_float(t_ifthen* x, double f)
{
    if (x->kind[0] == KIND_NONE || x->kind[0] == KIND_FLOAT)
        atom_setfloat(&x->var[0], f);
    else if (x->kind[0] == KIND_INT)
        atom_setlong(&x->var[0], kiv::expr::float_to_int(f));
    evaluate(x);
}

void ifthen_bang(t_ifthen* x)
{
    evaluate(x);
}

void ifthen_list(t_ifthen* x, symbol*, long argc, atom* argv)
{
    // The values are stored before the evaluation, so the condition sees the whole list at once.
    set_variables(x, 0, argc, argv);
    evaluate(x);
}

void ifthen_set(t_ifthen* x, symbol*, long argc, atom* argv)
{
    set_variables(x, 0, argc, argv);
}

// N is the inlet number and also the index from 0: "in1" writes var[1], which is $i2. Going
// through set_variables gives these inlets the same conversions as a list. Nothing is evaluated
// here.
template <int N>
void ifthen_in(t_ifthen* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    set_variables(x, N, 1, &a);
}

template <int N>
void ifthen_ft(t_ifthen* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    set_variables(x, N, 1, &a);
}

template <int N>
void ifthen_sm(t_ifthen* x, symbol*, long argc, atom* argv)
{
    // An empty message has no first atom to read; of a longer one the rest is ignored.
    if (argc > 0)
        set_variables(x, N, 1, argv);
}

// There is no tenth variable for inlet 9, so these two accept the message and do nothing, where
// the expr box posts an error.
void ifthen_in9(t_ifthen*, t_atom_long) {}
void ifthen_ft9(t_ifthen*, double) {}

void ifthen_assist(t_ifthen* x, void*, long m, long a, char* s)
{
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "int = $i%ld, float = $f%ld", a + 1, a + 1);
    else if (a == 0)
        std::snprintf(s, kiv::objects::kAssistSize, " Message Following \"then\" or \"else\"");
    else
        std::snprintf(s, kiv::objects::kAssistSize, " Message if \"out2\" Follows then or else");
}

void make_inlets(t_ifthen* x)
{
    // Stops at 2 because the left inlet belongs to the box itself. Starting at nvars leaves no
    // gaps: "if $i1 > $i3 then bang" makes "in2" and then "in1", although variable 2 has no kind.
    for (long k = x->nvars; k >= 2; --k) {
        const std::string n = std::to_string(k - 1);
        switch (x->kind[k - 1]) {
        case KIND_NONE:
        case KIND_INT:
            inlet4(x, x, "int", ("in" + n).c_str());
            break;
        case KIND_FLOAT:
            inlet4(x, x, "float", ("ft" + n).c_str());
            break;
        case KIND_SYMBOL:
            inlet4(x, x, "symbol", ("sm" + n).c_str());
            break;
        default:
            break;
        }
    }
}

void ifthen_free(t_ifthen* x)
{
    if (x->then_msg)
        object_free(x->then_msg);
    if (x->else_msg)
        object_free(x->else_msg);
    if (x->condition)
        object_free(x->condition);
}

// Declared ahead because ifthen_new passes it to box_class, while its definition in turn names
// ifthen_new.
kivclass* make_ifthen_class();

// Returns end when the symbol is absent, so the result can serve directly as the end of a range.
const atom* find_symbol(const atom* begin, const atom* end, symbol* s)
{
    for (const atom* a = begin; a != end; ++a)
        if (a->a_type == atomtype_symbol && a->a_w.w_sym == s)
            return a;
    return end;
}

void* ifthen_new(symbol*, long argc, atom* argv)
{
    static symbol* const s_then = gensym("then");
    static symbol* const s_else = gensym("else");
    const atom* end = argv + (argc > 0 ? argc : 0);
    // The first "then" ends the condition; a later one is ordinary message content.
    const atom* then_at = find_symbol(argv, end, s_then);
    if (then_at == end) {
        object_error(kiv::objects::box_being_made(), "if: missing then");
        return nullptr;
    }
    // Zeroed, so that variables the condition does not mention stay KIND_NONE.
    atom types[kVariables] = {};
    // Compiled before the object exists, so a bad condition leaves nothing else to undo. Until x
    // takes it over, this function has to free it.
    void* condition = expr_new(static_cast<long>(then_at - argv), argv, types);
    if (!condition)
        return nullptr;
    auto* x = static_cast<t_ifthen*>(object_alloc(kiv::objects::box_class<make_ifthen_class>()));
    if (!x) {
        object_free(condition);
        return nullptr;
    }
    x->condition = condition;
    x->nvars = 1;
    for (int i = 0; i < kVariables; ++i) {
        x->kind[i] = static_cast<char>(types[i].a_type);
        if (x->kind[i] != KIND_NONE)
            x->nvars = i + 1;
    }
    // Initial values follow the condition's kinds; the messages may declare more kinds.
    for (int i = 0; i < kVariables; ++i) {
        if (x->kind[i] == KIND_FLOAT)
            atom_setfloat(&x->var[i], 0.0);
        else if (x->kind[i] == KIND_NONE || x->kind[i] == KIND_INT)
            atom_setlong(&x->var[i], 0);
    }
    // The search starts after "then", so an "else" before it does not count. Without one, the
    // first message runs to the end.
    const atom* else_at = find_symbol(then_at + 1, end, s_else);
    // Prepared before the "else" part, so its kinds win: with "then $i2 else $f2" variable 2 is an
    // integer.
    Message then_msg = prepare(x, then_at + 1, else_at);
    Message else_msg;
    if (else_at != end)
        else_msg = prepare(x, else_at + 1, end);
    // Tested below because an unused else_msg still has the default target left and would ask for
    // an outlet by itself.
    const bool has_else = else_at != end;
    const bool right = then_msg.target == Target::right || (has_else && else_msg.target == Target::right);
    const bool any = then_msg.target != Target::none || (has_else && else_msg.target != Target::none);
    // The right outlet is made before the left one, as outlets are added from right to left. "any"
    // also holds for "out2", so "then out2 1" alone gets both outlets and its message really
    // leaves by the second.
    void* right_outlet = right ? outlet_new(x, nullptr) : nullptr;
    void* left_outlet = any ? outlet_new(x, nullptr) : nullptr;
    auto target_of = [&](Target t) { return t == Target::left ? left_outlet : t == Target::right ? right_outlet : nullptr; };
    x->then_msg = to_binbuf(then_msg);
    x->then_target = target_of(then_msg.target);
    if (has_else) {
        x->else_msg = to_binbuf(else_msg);
        x->else_target = target_of(else_msg.target);
    }
    // Comes after both prepare calls, which may still add kinds and raise nvars.
    make_inlets(x);
    return x;
}

}  // namespace

namespace {

kivclass* make_ifthen_class()
{
    kivclass* c = class_new("if", as_method(&ifthen_new), as_method(&ifthen_free), sizeof(t_ifthen), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &ifthen_int, "int", atomtype_long);
    add_method(c, &ifthen_float, "float", atomtype_float);
    add_method(c, &ifthen_bang, "bang");
    add_method(c, &ifthen_list, "symbol", atomtype_gimme);
    // The sequence 0 to 7 gives the numbers 1 to 8, for variables 2 to 9.
    kiv::objects::add_inlet_methods(c, std::make_integer_sequence<int, kVariables - 1>{}, [](auto n) {
        return kiv::objects::InletMethods{as_method(&ifthen_in<n>), as_method(&ifthen_ft<n>), as_method(&ifthen_sm<n>)};
    });
    add_method(c, &ifthen_in9, "in9", atomtype_long);
    add_method(c, &ifthen_ft9, "ft9", atomtype_float);
    add_method(c, &ifthen_set, "set", atomtype_gimme);
    add_method(c, &ifthen_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void ifthen_initclass()
{
    // Called for its effect: the first call makes and registers the class, and ifthen_new later
    // gets the same one.
    box_class<make_ifthen_class>();
}

}  // namespace kiv::objects
