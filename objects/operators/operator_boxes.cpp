// The two-operand operator boxes. The left inlet sets the left operand and outputs the
// result; the right inlet stores the right operand. Each operator has an integer class under
// its symbol; some have a float form, made instead by that class's constructor when the first
// argument is a float.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "boxes/box_common.h"
#include "kiv/nametab.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "operators/fuzzy.h"
#include "operators/operator_classes.h"
#include "operators/operator_table.h"

using kiv::objects::add_method;
using kiv::objects::as_method;
using kiv::objects::kOperatorCount;
using kiv::objects::kOperators;
using kiv::objects::OperatorRow;

namespace {

// Turns the rows of the operator table into box classes and runs their instances. make_classes
// fills the tables of classes and names, with the row number as the shared index; it must run
// before binop_new, which finds the row by the symbol typed and allocates from the class at that
// index. Each object keeps a pointer to its row, so one set of handlers can serve all operators by
// calling the row's function. The handlers store an operand, compute if it came from the left, and
// send the result to the single outlet.
struct t_ibinop {
    object ob;
    t_atom_long left;
    t_atom_long right;
    const OperatorRow* op;
    void* outlet;
};

// The atom in fuzzy is the setting as given and epsilon the number derived from it;
// fbinop_fuzzy_set changes both together. Rows without OP_FUZZY have functions that ignore the
// tolerance.
struct t_fbinop {
    object ob;
    double left;
    double right;  // for "/": the reciprocal of the right operand
    const OperatorRow* op;
    void* outlet;
    atom fuzzy;
    double epsilon;
};

// Entry i of each array belongs to kOperators[i]. A float_class entry stays null where the
// operator has integers only.
struct Classes {
    kivclass* int_class[32];
    kivclass* float_class[32];
    symbol* name[32];
};

Classes& classes()
{
    static Classes c{};
    return c;
}

// Integer form

void ibinop_bang(t_ibinop* x)
{
    outlet_int(x->outlet, x->op->int_fn(x->left, x->right));
}

// The float is converted first, so the operation itself is done on integers.
void ibinop_float(t_ibinop* x, double f)
{
    x->left = kiv::expr::float_to_int(f);
    ibinop_bang(x);
}

// The hot path, one per operator so that its function is called directly.
template <std::size_t I>
void ibinop_int(t_ibinop* x, t_atom_long n)
{
    x->left = n;
    outlet_int(x->outlet, kOperators[I].int_fn(n, x->right));
}

// Expands to one ibinop_int per row, in row order, so that element i fits kOperators[i].
template <std::size_t... I>
std::vector<method> int_methods(std::index_sequence<I...>)
{
    return {as_method(&ibinop_int<I>)...};
}

// Stores without output; the next bang computes with this value.
void ibinop_set(t_ibinop* x, t_atom_long n)
{
    x->left = n;
}

void ibinop_in1(t_ibinop* x, t_atom_long n)
{
    // For "/" and "%" a 0 becomes 1, so 7 / 0 yields 7 and 7 % 0 yields 0.
    x->right = n == 0 && (x->op->flags & kiv::objects::OP_NONZERO) ? 1 : n;
}

// Float form

void fbinop_out(t_fbinop* x, double e)
{
    const double r = x->op->float_fn(x->left, x->right, e);
    // Comparisons lack OP_FLOAT_OUT, so their 1.0 or 0.0 leaves as integer 1 or 0.
    if (x->op->flags & kiv::objects::OP_FLOAT_OUT)
        outlet_float(x->outlet, r);
    else
        outlet_int(x->outlet, r != 0.0);
}

void fbinop_bang(t_fbinop* x)
{
    // A bang compares exactly, as an int does; the tolerance applies just to a float arriving at
    // the left. A bang after such a float can therefore give another answer.
    fbinop_out(x, 0.0);
}

void fbinop_int(t_fbinop* x, t_atom_long n)
{
    x->left = static_cast<double>(n);
    fbinop_out(x, 0.0);
}

void fbinop_float(t_fbinop* x, double f)
{
    x->left = f;
    fbinop_out(x, x->epsilon);
}

void fbinop_set(t_fbinop* x, double f)
{
    x->left = f;
}

void fbinop_ft1(t_fbinop* x, double f)
{
    // Dividing once here lets each later left value be multiplied: a right operand of 4 is kept as
    // 0.25, and 10 then gives 2.5.
    x->right = (x->op->flags & kiv::objects::OP_RECIPROCAL) ? 1.0 / f : f;
}

t_kiv_err fbinop_fuzzy_set(t_fbinop* x, void*, long argc, atom* argv)
{
    return kiv::objects::fuzzy_set(&x->fuzzy, &x->epsilon, argc, argv);
}

// Both forms

void binop_assist(object* x, void*, long m, long a, char* s)
{
    const char* name = object_classname(x)->name;
    if (m != kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "Result = Left %s Right", name);
    else
        std::snprintf(s, kiv::objects::kAssistSize, "%s",
                      a == 0 ? "Set Left Operand, Trigger the Calculation" : a == 1 ? "Set Right Operand" : "");
}

// Copies the operator symbol (at most three bytes with the end) into the caller's buffer.
t_kiv_err binop_opname(object* x, char* s)
{
    std::strcpy(s, object_classname(x)->name);
    return 0;
}

// Symbols are unique per name, so comparing pointers is enough. kOperatorCount means that no row
// matched.
std::size_t row_of(symbol* s)
{
    for (std::size_t i = 0; i < kOperatorCount; ++i)
        if (classes().name[i] == s)
            return i;
    return kOperatorCount;
}

void* make_float(std::size_t i, int argc, atom* argv, double right)
{
    const OperatorRow& op = kOperators[i];
    auto* x = static_cast<t_fbinop*>(object_alloc(classes().float_class[i]));
    if (!x)
        return nullptr;
    x->op = &op;
    x->left = 0.0;
    x->right = right;
    if ((op.flags & kiv::objects::OP_RECIPROCAL))
        x->right = 1.0 / right;
    else if ((op.flags & kiv::objects::OP_NONZERO) && right == 0.0)
        x->right = 1.0;
    x->outlet = outlet_new(x, (op.flags & kiv::objects::OP_FLOAT_OUT) ? "float" : "int");
    inlet4(x, x, "float", "ft1");
    // The defaults go in before the typed attributes are processed, since those may replace them
    // through the setter.
    if (op.flags & kiv::objects::OP_FUZZY) {
        atom_setfloat(&x->fuzzy, 0.0);
        x->epsilon = 0.0;
        attr_args_process(x, static_cast<short>(argc), argv);
    }
    return x;
}

// The type of the first argument picks the form: "+ 5" makes an integer box, "+ 5." a float box,
// and no argument counts as integer 0.
void* binop_new(symbol* s, long argc, atom* argv)
{
    const std::size_t i = row_of(s);
    if (i == kOperatorCount)
        return nullptr;
    const OperatorRow& op = kOperators[i];
    atom first;
    if (argc > 0 && argv)
        first = argv[0];
    else
        atom_setlong(&first, 0);
    if (first.a_type == atomtype_float) {
        if (!op.float_fn) {
            // No object exists yet at this point, so the error is reported against the box under
            // construction.
            object_error(kiv::objects::box_being_made(), "int only");
            return nullptr;
        }
        return make_float(i, static_cast<int>(argc), argv, first.a_w.w_float);
    }
    auto* x = static_cast<t_ibinop*>(object_alloc(classes().int_class[i]));
    if (!x)
        return nullptr;
    x->op = &op;
    x->left = 0;
    // A first argument that is neither float nor integer, such as a symbol, counts as 0.
    x->right = first.a_type == atomtype_long ? first.a_w.w_long : 0;
    if (x->right == 0 && (op.flags & kiv::objects::OP_NONZERO))
        x->right = 1;
    x->outlet = outlet_new(x, "int");
    inlet4(x, x, "int", "in1");
    return x;
}

void add_common(kivclass* c, const OperatorRow& op)
{
    add_method(c, &binop_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    add_method(c, &binop_opname, "opname", atomtype_cant);
    // The class name is a bare operator symbol, so lookups use the row's word instead, such as
    // "plus" for "+".
    c->file_name = gensym(op.file);
}

kivclass* make_int_class(const OperatorRow& op, method int_method)
{
    kivclass* c = class_new(op.name, as_method(&binop_new), nullptr, sizeof(t_ibinop), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    // int_method already has the generic method type, so it is added directly, with a 0 ending the
    // argument types.
    class_addmethod(c, int_method, "int", atomtype_long, 0);
    add_method(c, &ibinop_bang, "bang");
    add_method(c, &ibinop_float, "float", atomtype_float);
    add_method(c, &ibinop_set, "set", atomtype_long);
    add_method(c, &ibinop_in1, "in1", atomtype_long);
    add_common(c, op);
    return c;
}

kivclass* make_float_class(const OperatorRow& op)
{
    kivclass* c = class_new(op.name, as_method(&binop_new), nullptr, sizeof(t_fbinop), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &fbinop_int, "int", atomtype_long);
    add_method(c, &fbinop_bang, "bang");
    add_method(c, &fbinop_float, "float", atomtype_float);
    add_method(c, &fbinop_set, "set", atomtype_float);
    add_method(c, &fbinop_ft1, "ft1", atomtype_float);
    add_common(c, op);
    // The offset must point at the atom, not at epsilon, because the attribute was declared with
    // type "atom".
    if (op.flags & kiv::objects::OP_FUZZY)
        kiv::objects::fuzzy_addattr(c, as_method(&fbinop_fuzzy_set), offsetof(t_fbinop, fuzzy));
    return c;
}

void register_class(kivclass* c, const OperatorRow& op)
{
    static symbol* const s_box = gensym("box");
    // A float form shares its name with the integer class, which keeps the name.
    class_register(s_box, c);
    nametab_add(gensym(op.name), gensym(op.file), gensym(""), nullptr);
}

bool make_classes()
{
    // Adding rows beyond the 32 slots stops the build here instead of writing past the arrays.
    static_assert(sizeof(Classes::name) / sizeof(Classes::name[0]) >= kOperatorCount);
    Classes& k = classes();
    const std::vector<method> ints = int_methods(std::make_index_sequence<kOperatorCount>{});
    // All integer classes are registered before the first float form, as both use the same names.
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
        k.name[i] = gensym(kOperators[i].name);
        k.int_class[i] = make_int_class(kOperators[i], ints[i]);
        if (!k.int_class[i])
            return false;
        register_class(k.int_class[i], kOperators[i]);
    }
    for (std::size_t i = 0; i < kOperatorCount; ++i) {
        if (!kOperators[i].float_fn)
            continue;
        k.float_class[i] = make_float_class(kOperators[i]);
        if (!k.float_class[i])
            return false;
        register_class(k.float_class[i], kOperators[i]);
    }
    return true;
}

}  // namespace

namespace kiv::objects {

void operators_initclass()
{
    // The static runs make_classes on the first call only; a false result is kept too and not
    // tried again.
    static const bool made = make_classes();
    (void)made;
}

}  // namespace kiv::objects
