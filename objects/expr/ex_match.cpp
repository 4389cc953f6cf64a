// The matcher: pairs brackets into groups, tells negation from subtraction and turns words
// into function calls and table reads.
#include "expr/ex_compile.h"

namespace kiv::expr {

// Top-level call: closer 0 is no operator code, so no bracket can end this scan and only ET_END
// does. The tokens are rewritten in place; on false an error has been posted and the list may be
// half rewritten.
bool Compilation::match()
{
    bool ok = true;
    match_group(0, 0, ok);
    return ok;
}

// Scans from begin to the closer (OP_RP or OP_RB; 0 at the top level); returns its position.
size_t Compilation::match_group(size_t begin, long closer, bool& ok)
{
    // The last item accepted at this level. Each recursive call starts with its own null, so a
    // minus right after an opening bracket is a negation.
    const ex_ex* prev = nullptr;
    size_t i = begin;
    while (ok) {
        ex_ex& t = tokens[i];
        switch (t.type) {
        case ET_END:
            if (closer != 0) {
                object_error(&x->ob, "open %s not matched", closer == OP_RP ? "parenthesis" : "bracket");
                ok = false;
            }
            return i;
        case ET_OP:
            if (t.v_op == OP_LP || t.v_op == OP_LB) {
                const long inner = t.v_op == OP_LP ? OP_RP : OP_RB;
                // The recursion changes tokens in place without resizing the vector, so the
                // reference t stays good across the call.
                const size_t end = match_group(i + 1, inner, ok);
                if (!ok)
                    return end;
                // The opener now carries its closer's position, which the parser uses to jump over
                // the group. In (1+2)*3 token 0 becomes ET_LP with value 4 and the scan goes on at
                // 5. inner was worked out earlier because v_idx overwrites v_op in the union.
                t.type = inner == OP_RP ? ET_LP : ET_LB;
                t.v_idx = static_cast<t_atom_long>(end);
                prev = &t;
                i = end + 1;
                continue;
            }
            if (t.v_op == OP_RP || t.v_op == OP_RB) {
                // At the top level closer is 0, so a stray closing bracket fails here too.
                if (t.v_op != closer) {
                    object_error(&x->ob, "parenthesis or brackets not matched");
                    ok = false;
                }
                return i;
            }
            // A minus subtracts only when a value or a finished group stands before it. In 1 - -2
            // the first follows ET_INT and stays OP_SUB; the second follows an operator and
            // becomes OP_NEG.
            if (t.v_op == OP_SUB &&
                !(prev && (prev->type != ET_OP || prev->v_op == OP_RP || prev->v_op == OP_RB)))
                t.v_op = OP_NEG;
            break;
        case ET_WORD: {
            const std::string& word = words[static_cast<size_t>(t.v_idx)];
            // A word is never the end node, so there is a token after it. That token is still a
            // plain ET_OP, since the scan has not yet reached the bracket to turn it into a group.
            const ex_ex& next = tokens[i + 1];
            if (next.type == ET_OP && next.v_op == OP_LP) {
                const ex_func* f = find_func(word.c_str());
                if (!f) {
                    object_error(&x->ob, "function %s not found", word.c_str());
                    ok = false;
                    return i;
                }
                t.type = ET_FUNC;
                t.v_func = f;
            } else if (next.type == ET_OP && next.v_op == OP_LB) {
                symbol* s = gensym(word.c_str());
                if (!s) {
                    object_error(&x->ob, "problems with ex_getsym");
                    ok = false;
                    return i;
                }
                t.type = ET_TBL;
                t.v_sym = s;
            } else {
                object_error(&x->ob, "bad string \"%s\"", word.c_str());
                ok = false;
                return i;
            }
            break;
        }
        // The scan writes these kinds only behind itself, so one found ahead of it was not made by
        // this pass and is refused.
        case ET_TBL:
        case ET_FUNC:
        case ET_LP:
        case ET_LB:
            object_error(&x->ob, "ex_match: unexpected type, %ld", t.type);
            ok = false;
            return i;
        default:
            if (is_operand_kind(t.type))
                break;
            object_error(&x->ob, "ex_match: bad type\n");
            ok = false;
            return i;
        }
        prev = &t;
        ++i;
    }
    return i;
}

}  // namespace kiv::expr
