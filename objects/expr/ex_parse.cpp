// The parser: matched tokens to nodes in prefix order. A range is split at its rightmost
// operator of lowest priority, so binary operators associate to the left.
#include "expr/ex_compile.h"

namespace kiv::expr {

namespace {

// One operator or one whole operand of a range, in token positions. A bracketed group with all its
// contents is a single item, so priorities are compared at one nesting level only.
struct Item {
    size_t begin;
    size_t end;  // one past the item
};

// $sN names a table: it is no value without its brackets.
bool is_operand(long type)
{
    return type != ET_SI && is_operand_kind(type);
}

}  // namespace

// Posts from token i to the end node of the whole list, not just to the end of the range being
// parsed.
void Compilation::print_from(size_t i) const
{
    ex_print(tokens.data() + i, &words);
}

// One past the item at i: a group with its closer, a table or function with its group.
size_t Compilation::item_end(size_t i, size_t end, bool& ok)
{
    const ex_ex& t = tokens[i];
    switch (t.type) {
    case ET_LP:
    case ET_LB:
        // match_group stored the closer's position in the opener, so one more is the first token
        // after the group.
        return static_cast<size_t>(t.v_idx) + 1;
    case ET_TBL:
    case ET_SI:
        // The range is tested before the token, so a bracket that lies beyond end does not count.
        // For a table at 3 in name[2], the bracket at 4 holds 6 and the item ends at 7.
        if (i + 1 >= end || tokens[i + 1].type != ET_LB) {
            object_error(&x->ob, "tables need left bracket");
            print_from(i);
            ok = false;
            return end;
        }
        return static_cast<size_t>(tokens[i + 1].v_idx) + 1;
    case ET_FUNC:
        if (i + 1 >= end || tokens[i + 1].type != ET_LP) {
            object_error(&x->ob, "ex_parse: no parenthesis\n");
            print_from(i);
            ok = false;
            return end;
        }
        return static_cast<size_t>(tokens[i + 1].v_idx) + 1;
    default:
        return i + 1;
    }
}

// A range of one item.
bool Compilation::parse_item(size_t begin, size_t end, std::vector<ex_ex>& out, long* counter)
{
    const ex_ex& t = tokens[begin];
    // A constant or variable is its own node and is copied unchanged.
    if (is_operand(t.type)) {
        out.push_back(t);
        return true;
    }
    switch (t.type) {
    case ET_LP:
    case ET_LB: {
        const auto closer = static_cast<size_t>(t.v_idx);
        // The closer directly after the opener means there is nothing between them.
        if (closer == begin + 1) {
            object_error(&x->ob, "empty \"%s\"", t.type == ET_LP ? "()" : "[]");
            print_from(begin);
            return false;
        }
        // The brackets leave no node; the prefix order already holds the grouping. Passing no
        // counter forbids commas and symbols in the group, even inside a function's argument:
        // f((1,2)) is refused.
        return parse(begin + 1, closer, out, nullptr);
    }
    case ET_TBL:
    case ET_SI:
        // The table node comes first and its index follows as one expression: name[$i1+1] gives
        // the table, +, $i1, 1. item_end has already made sure that a bracket follows.
        out.push_back(t);
        return parse_item(begin + 1, end, out, nullptr);
    case ET_FUNC: {
        out.push_back(t);
        const auto closer = static_cast<size_t>(tokens[begin + 1].v_idx);
        if (closer == begin + 2) {
            object_error(&x->ob, "missing argument");
            print_from(begin);
            return false;
        }
        // Each call counts into its own variable, so in f(1, g(2,3)) the comma of g does not count
        // for f: both have one comma and two arguments. The count is known only after parsing, so
        // on a mismatch out already holds nodes and must be discarded.
        long commas = 0;
        if (!parse(begin + 2, closer, out, &commas))
            return false;
        if (commas + 1 != t.v_func->nargs) {
            object_error(&x->ob, "function \"%s\" needs %ld arguments", t.v_func->name, t.v_func->nargs);
            print_from(begin);
            return false;
        }
        return true;
    }
    default:
        object_error(&x->ob, "ex_parse: type = 0x%lx\n", static_cast<unsigned long>(t.type));
        return false;
    }
}

// Expects tokens that match() has accepted. One pass cuts the range into items and finds the
// splitting operator; the operator is then written before its two sides, which are parsed the same
// way. counter is non-null only within function arguments, where it permits commas and symbols.
bool Compilation::parse(size_t begin, size_t end, std::vector<ex_ex>& out, long* counter)
{
    if (begin >= end) {
        object_error(&x->ob, "ex_parse: input is null, iptr = 0x%lx", static_cast<unsigned long>(begin));
        return false;
    }
    std::vector<Item> items;
    bool ok = true;
    long lowest = 0;
    size_t split = 0;
    bool has_split = false;
    for (size_t i = begin; i < end;) {
        const size_t next = item_end(i, end, ok);
        if (!ok)
            return false;
        const ex_ex& t = tokens[i];
        if (t.type == ET_OP) {
            const bool last = next >= end;
            // A comma needs an argument on both sides, so it may be neither first nor last in the
            // range.
            if (t.v_op == OP_COMMA && (!counter || items.empty() || last)) {
                object_error(&x->ob, "illegal comma");
                print_from(i);
                return false;
            }
            if (last) {
                object_error(&x->ob, "missing operand");
                print_from(i);
                return false;
            }
            const long priority = op_priority(t.v_op);
            // The <= moves the split to the later of two equal operators: 1-2-3 splits at the
            // second minus and gives - - 1 2 3, that is (1-2)-3. Unary operators rank above the
            // binary ones, so -1+2 splits at the plus.
            if (!has_split || priority <= lowest) {
                lowest = priority;
                split = items.size();
                has_split = true;
            }
        } else if ((t.type == ET_SYM || t.type == ET_VSYM) && !counter) {
            object_error(&x->ob, "symbols allowed for functions only");
            print_from(i);
            return false;
        }
        items.push_back({i, next});
        i = next;
    }
    if (items.size() == 1)
        return parse_item(begin, end, out, counter);
    if (!has_split) {
        object_error(&x->ob, "missing operation");
        print_from(begin);
        return false;
    }
    const ex_ex& op = tokens[items[split].begin];
    if (items.size() == 2) {
        if (split != 0) {
            object_error(&x->ob, "ex_parse: unary operator should be first");
            print_from(items[split].begin);
            return false;
        }
        // Two items can only be an operator and its operand, so *3 ends here.
        if (op.v_op != OP_NEG && op.v_op != OP_NOT && op.v_op != OP_LNOT) {
            object_error(&x->ob, "not a unary operator");
            print_from(begin);
            return false;
        }
        out.push_back(op);
        return parse(items[1].begin, end, out, counter);
    }
    // With more than two items the split needs a left side. In +1*2 the plus has the lowest
    // priority but nothing before it.
    if (split == 0) {
        object_error(&x->ob, "missing operand");
        print_from(begin);
        return false;
    }
    // A comma is counted but leaves no node; the arguments simply follow one another. counter
    // cannot be null here, since the item loop refuses commas without one.
    if (op.v_op == OP_COMMA)
        ++*counter;
    else
        out.push_back(op);
    // The left side must be written first to keep the operands in order: 1+2*3 becomes + 1 * 2 3.
    return parse(begin, items[split].begin, out, counter) && parse(items[split].end, end, out, counter);
}

}  // namespace kiv::expr
