// The expression record and its nodes: tokens, compiled expressions and variables share the
// node layout (one value word and one kind word).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/kernel.h"

namespace kiv::expr {

struct ex_func;

// Node kinds.
enum : long {
    ET_END = 0,   // end of a list; an unused variable
    ET_INT = 1,   // integer constant or result
    ET_FLT = 2,   // float constant or result
    ET_OP = 3,    // operator
    ET_WORD = 4,  // word (compilation only; value: index into the word texts)
    ET_TBL = 5,   // table read by name
    ET_FUNC = 6,  // function call
    ET_SYM = 7,   // symbol constant or result
    ET_VSYM = 8,  // "$sN": the symbol held by a variable
    ET_LP = 9,    // parenthesised group (compilation only; value: position of ")")
    ET_LB = 16,   // bracketed group (compilation only; value: position of "]")
    ET_II = 17,   // $iN
    ET_FI = 18,   // $fN
    ET_SI = 19,   // $sN, a table name
    ET_VI = 20,   // $~N
};

// Operator codes: priority << 16 | operator number.
enum : long {
    OP_SEMI = 0x10001,
    OP_COMMA = 0x20002,
    OP_LOR = 0x30003,
    OP_LAND = 0x40004,
    OP_OR = 0x50005,
    OP_XOR = 0x60006,
    OP_AND = 0x70007,
    OP_NE = 0x80008,
    OP_EQ = 0x80009,
    OP_GE = 0x9000A,
    OP_GT = 0x9000B,
    OP_LE = 0x9000C,
    OP_LT = 0x9000D,
    OP_SR = 0xA000E,
    OP_SL = 0xA000F,
    OP_SUB = 0xB0010,
    OP_ADD = 0xB0011,
    OP_MOD = 0xC0012,
    OP_DIV = 0xC0013,
    OP_MUL = 0xC0014,
    OP_NEG = 0xD0015,
    OP_NOT = 0xD0016,
    OP_LNOT = 0xD0017,
    OP_RB = 0xE0018,
    OP_LB = 0xE0019,
    OP_RP = 0xE001A,
    OP_LP = 0xE001B,
};

// Kinds of a token that stands for a value by itself: constants and variables.
inline bool is_operand_kind(long type)
{
    switch (type) {
    case ET_INT:
    case ET_FLT:
    case ET_SYM:
    case ET_VSYM:
    case ET_II:
    case ET_FI:
    case ET_SI:
    case ET_VI:
        return true;
    default:
        return false;
    }
}

inline long op_priority(long op)
{
    return op >> 16;
}

struct ex_ex {
    union {
        t_atom_long v_int;
        double v_flt;
        symbol* v_sym;
        const ex_func* v_func;
        long v_op;
        t_atom_long v_idx;  // variable index, word index or closer position
    };
    long type;
};

inline constexpr int kVariables = 9;

// The record of class "expr": the box's fields and the compiled expression.
struct t_expr {
    object ob;
    void* outlet;
    ex_ex* stack;  // compiled expression, ended by an ET_END node (a kernel block)
    ex_ex var[kVariables];
    ex_ex result;
};

using ex_routine = void (*)(t_expr* x, long argc, ex_ex* argv, ex_ex* result);

struct ex_func {
    const char* name;
    ex_routine fn;
    long nargs;
};

// The function table, ended by an entry without name.
extern const ex_func g_ex_funcs[];
const ex_func* find_func(const char* name);

// Compiles text into x->stack and declares x's variables; 0 on success, 1 on failure (posted).
int ex_new(t_expr* x, const char* text);
// Evaluates the subtree at node into *result; the node after it, or null on failure (posted).
ex_ex* ex_eval(t_expr* x, ex_ex* node, ex_ex* result);
// Posts a node list up to its end node; words gives the texts of word tokens.
void ex_print(const ex_ex* nodes, const std::vector<std::string>* words = nullptr);
// Reads element index of the table named s into *result; 0, or 1 on failure (posted).
int kiv_ex_tab(t_expr* x, symbol* s, const ex_ex* index, ex_ex* result);
// Posts an error of at most 255 characters with x as source.
void run_err(t_expr* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The text of the atoms, each followed by a blank, in buffer (size bytes). Returns false when
// the text was cut to fit (posted).
bool argstostr(long argc, const atom* argv, char* buffer, long size);

// The class "expr" (made on first use; registered in "box" by the start-up).
kivclass* expr_class();

// Numeric reads of a value node: a float as an integer truncates toward zero (saturating, NaN
// as 0); a symbol counts as 0.
t_atom_long node_to_int(const ex_ex& n);
double node_to_float(const ex_ex& n);
t_atom_long float_to_int(double f);

inline void set_int(ex_ex* n, t_atom_long v)
{
    n->type = ET_INT;
    n->v_int = v;
}
inline void set_float(ex_ex* n, double v)
{
    n->type = ET_FLT;
    n->v_flt = v;
}
inline void set_sym(ex_ex* n, symbol* s)
{
    n->type = ET_SYM;
    n->v_sym = s;
}

}  // namespace kiv::expr
