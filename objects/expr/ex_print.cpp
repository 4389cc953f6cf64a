// Posting node lists as text, one console line per node (after compile errors).
#include "expr/ex_node.h"

namespace kiv::expr {

namespace {

// Subtraction and negation share one text, so a posted list does not show which of them the
// matcher chose. Null stands for an unknown code, which ex_print posts as a number instead.
const char* op_text(long op)
{
    switch (op) {
    case OP_SEMI: return ";";
    case OP_COMMA: return ",";
    case OP_LOR: return "||";
    case OP_LAND: return "&&";
    case OP_OR: return "|";
    case OP_XOR: return "^";
    case OP_AND: return "&";
    case OP_NE: return "!=";
    case OP_EQ: return "==";
    case OP_GE: return ">=";
    case OP_GT: return ">";
    case OP_LE: return "<=";
    case OP_LT: return "<";
    case OP_SR: return ">>";
    case OP_SL: return "<<";
    case OP_SUB: return "-";
    case OP_ADD: return "+";
    case OP_MOD: return "%";
    case OP_DIV: return "/";
    case OP_MUL: return "*";
    case OP_NEG: return "-";
    case OP_NOT: return "~";
    case OP_LNOT: return "!";
    case OP_RB: return "] ";
    case OP_LB: return "[";
    case OP_RP: return ") ";
    case OP_LP: return "(";
    default: return nullptr;
    }
}

}  // namespace

// Nodes are posted in array order: source order for tokens, prefix order for a compiled
// expression. The list must end with an ET_END node, because the null test can only catch a null
// list and not the end of an array.
void ex_print(const ex_ex* nodes, const std::vector<std::string>* words)
{
    for (const ex_ex* n = nodes; n; ++n) {
        switch (n->type) {
        case ET_END:
            object_post(nullptr, "%s", "");
            return;
        case ET_INT:
            // The cast makes the argument fit %lld whatever integer type t_atom_long is; the index
            // cases below do the same.
            object_post(nullptr, "%lld ", static_cast<long long>(n->v_int));
            break;
        case ET_FLT:
            object_post(nullptr, "%f ", n->v_flt);
            break;
        case ET_OP:
            if (const char* t = op_text(n->v_op))
                object_post(nullptr, "%s", t);
            else
                object_post(nullptr, "ex_print: bad op 0x%lx", static_cast<unsigned long>(n->v_op));
            break;
        case ET_WORD: {
            const auto i = static_cast<size_t>(n->v_idx);
            // The node holds only an index, so the text has to come from the caller's list. The
            // index is checked first, so a list without its words can still be posted.
            object_post(nullptr, "%s ", words && i < words->size() ? (*words)[i].c_str() : "");
            break;
        }
        case ET_SYM:
            object_post(nullptr, "\"%s\" ", n->v_sym->name);
            break;
        case ET_TBL:
            object_post(nullptr, "%s \"%s\"", n->v_sym->name, n->v_sym->name);
            break;
        case ET_FUNC:
            object_post(nullptr, "%s ", n->v_func->name);
            break;
        case ET_VSYM:
            // The quotes set the symbol held by a variable apart from the same variable used as a
            // table name, which ET_SI posts bare.
            object_post(nullptr, "\"$s%lld\" ", static_cast<long long>(n->v_idx));
            break;
        case ET_II:
            object_post(nullptr, "$i%lld ", static_cast<long long>(n->v_idx));
            break;
        case ET_FI:
            object_post(nullptr, "$f%lld ", static_cast<long long>(n->v_idx));
            break;
        case ET_SI:
            object_post(nullptr, "$s%lld ", static_cast<long long>(n->v_idx));
            break;
        case ET_VI:
            object_post(nullptr, "$~%lld ", static_cast<long long>(n->v_idx));
            break;
        // Only the opener is posted and the closer position in v_idx is ignored. The contents and
        // the closer, still an ET_OP token, follow as nodes of their own.
        case ET_LP:
            object_post(nullptr, "(");
            break;
        case ET_LB:
            object_post(nullptr, "[");
            break;
        default:
            // An unknown kind is reported but does not end the walk; the nodes after it are still
            // posted.
            object_post(nullptr, "ex_print: bad type 0x%lx", static_cast<unsigned long>(n->type));
            break;
        }
    }
}

}  // namespace kiv::expr
