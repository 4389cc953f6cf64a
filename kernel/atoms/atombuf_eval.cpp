// atombuf evaluation: box texts sent as messages, with "$" arguments and typed placeholders.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/object_live.h"
#include "atoms/atombuf_internal.h"
#include "binbuf/message_eval.h"

namespace {

constexpr long local_stack = 256;  // message atoms kept on the call stack
constexpr long max_arguments = 19; // atoms atombuf_eval passes on

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_separator(const atom& a)
{
    return a.a_type == atomtype_semicolon || a.a_type == atomtype_comma;
}

const char* name_of(const atom& a)
{
    // The result is never null, so callers can look at name[0] without a test; an empty name fails
    // their digit and '#' checks.
    return a.a_w.w_sym && a.a_w.w_sym->name ? a.a_w.w_sym->name : "";
}

// The object bound to s when the binding is a live object; else posted, null.
void* bound_object(symbol* s)
{
    void* x = s ? s->binding : nullptr;
    // The order matters: a binding may outlive its object, so object_isnogood is asked only about
    // a pointer found among the live objects.
    if (!x || !kiv::objects::live_object_contains(x) || object_isnogood(x)) {
        object_error(nullptr, "%s: no such object", s && s->name ? s->name : "");
        return nullptr;
    }
    return x;
}

// Resolves "$" atoms against an argument list in which slot 0 is a placeholder and "$1" is slot 1.
// The list is not copied and must outlive the evaluator. A null list counts as empty, so every "$"
// is then out of range.
class Evaluator {
public:
    Evaluator(long ac, const atom* av) : argc_(av ? ac : 0), argv_(av) {}

    // The receiver the atom names at the start of a message; null (posted) when none.
    void* receiver_of(const atom& a) const
    {
        switch (a.a_type) {
        case atomtype_symbol:
            return bound_object(a.a_w.w_sym);
        case atomtype_dollar: {
            const t_atom_long k = a.a_w.w_long;
            // With 2 arguments given, argc_ is 3, so 1 and 2 are accepted and 3 is refused.
            if (k < 1 || k >= argc_) {
                object_error(nullptr, "%s: argument out of range", atom_string(&a));
                return nullptr;
            }
            if (argv_[k].a_type != atomtype_symbol) {
                object_error(nullptr, "%s: not a symbol", atom_string(&argv_[k]));
                return nullptr;
            }
            return bound_object(argv_[k].a_w.w_sym);
        }
        case atomtype_dollar_symbol: {
            // The name starts with the digit itself. "1foo" hands argument 1 and "foo" to
            // dollar_joined_name, and as one digit is read, "12x" is argument 1 with "2x". Unlike
            // the plain form, digit 0 is accepted while slot 0 exists.
            const char* name = name_of(a);
            if (!is_digit(name[0]) || name[0] - '0' >= argc_) {
                object_error(nullptr, "%s: argument out of range", atom_string(&a));
                return nullptr;
            }
            return bound_object(kiv::symbols::dollar_joined_name(argv_[name[0] - '0'], name + 1));
        }
        default:
            object_error(nullptr, "%s: not a symbol", atom_string(&a));
            return nullptr;
        }
    }

    // One atom of a message into out; false (posted) when the message must be dropped.
    bool substitute(const atom& a, atom& out) const
    {
        switch (a.a_type) {
        case atomtype_long:
        case atomtype_float:
            out = a;
            return true;
        case atomtype_symbol: {
            const char* name = name_of(a);
            // Typed argument placeholders: "#i1" .. "#i9" and "#f1" .. "#f9".
            if (name[0] == '#' && (name[1] == 'i' || name[1] == 'f') && name[2] >= '1' && name[2] <= '9') {
                // The digit only has to be there and does not choose anything: "#i1" and "#i7"
                // both become 0, and "#f3" becomes 0.0.
                if (name[1] == 'i')
                    atom_setlong(&out, 0);
                else
                    atom_setfloat(&out, 0.0);
                return true;
            }
            out = a;
            return true;
        }
        case atomtype_dollar: {
            const t_atom_long k = a.a_w.w_long;
            if (k >= 1 && k < argc_) {
                out = argv_[k];
            } else {
                // Here a bad index is posted but does not stop the message: "$5" with too few
                // arguments goes out as the symbol "$5". In receiver_of the same mistake loses the
                // message, since there is nobody to send it to.
                object_error(nullptr, "\"$\" variable out of range (%ld)", static_cast<long>(k));
                atom_setsym(&out, gensym(("$" + std::to_string(k)).c_str()));
            }
            return true;
        }
        case atomtype_dollar_symbol: {
            const char* name = name_of(a);
            if (is_digit(name[0]) && name[0] - '0' < argc_) {
                atom_setsym(&out, kiv::symbols::dollar_joined_name(argv_[name[0] - '0'], name + 1));
            } else {
                object_error(nullptr, "\"$\" symbol variable out of range");
                // The message goes on with the symbol as it was stored, without a substitution.
                atom_setsym(&out, a.a_w.w_sym ? a.a_w.w_sym : gensym(""));
            }
            return true;
        }
        default:
            object_error(nullptr, "bad argument (%d)", static_cast<int>(a.a_type));
            return false;
        }
    }

private:
    long argc_;
    const atom* argv_;
};

}  // namespace

extern "C" {

// Splits the atoms into messages and returns the result of the last one delivered, or null. A
// comma keeps the receiver, and after a semicolon the next atom names a new one. With a target,
// "foo 1, bar 2; baz 3" sends "foo 1" and "bar 2" to the target, then 3 to the object bound to
// baz. Without a target the first atom names the receiver.
void* aeval(long n, const atom* atoms, long ac, const atom* av, object* target)
{
    if (!atoms || n <= 0)
        return nullptr;
    atom local[local_stack];
    atom* stack = local;
    long stacksize = local_stack;
    // No message can be longer than the whole text, so n slots are enough. Up to 256 atoms need no
    // allocation.
    if (n > local_stack) {
        stack = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<t_ptr_uint>(n)));
        if (!stack)
            return nullptr;
        stacksize = n;
    }
    const Evaluator eval(ac, av);
    void* receiver = target;
    void* result = nullptr;
    long i = 0;
    while (i < n) {
        const atom& a = atoms[i];
        if (a.a_type == atomtype_comma) {
            ++i;
            continue;
        }
        if (a.a_type == atomtype_semicolon) {
            receiver = nullptr;
            ++i;
            continue;
        }
        bool ok = true;
        if (!receiver) {
            receiver = eval.receiver_of(a);
            // The naming atom is stepped over whether or not it was resolved: it is not part of
            // the message, and after a failure the loop must still move on.
            ++i;
            if (receiver)
                continue;  // the message starts at the next atom
            ok = false;
        }
        // The message runs to the next separator; after an error its rest is skipped.
        long count = 0;
        for (; i < n && !is_separator(atoms[i]); ++i) {
            // After an error the scan goes on without substituting, so that i reaches the
            // separator and the next message starts at its proper place.
            if (!ok)
                continue;
            if (count >= stacksize) {
                object_error(nullptr, "Message stack overflow");
                ok = false;
            } else if (eval.substitute(atoms[i], stack[count])) {
                ++count;
            } else {
                ok = false;
            }
        }
        // A receiver with no atoms after it, or an empty message between separators, sends nothing
        // and leaves the earlier result in place.
        if (ok && count > 0 && receiver)
            result = kiv::symbols::deliver_message(receiver, stack, count);
        if (i < n && atoms[i].a_type == atomtype_semicolon) {
            receiver = nullptr;
            ++i;
        } else if (i < n) {
            ++i;  // a comma: the receiver stays
        }
    }
    if (stack != local)
        sysmem_freeptr(stack);
    return result;
}

KIV_EXPORT void* atombuf_eval(atombuf* x, long ac, const atom* av, object* target)
{
    if (!x)
        return nullptr;
    // With no arguments the list is empty, without even slot 0, so "$" atoms are reported as out
    // of range.
    if (ac <= 0 || !av)
        return aeval(x->count, x->atoms, 0, nullptr, target);
    // "$k" is argument k: a long 0 stands before the given atoms.
    atom args[1 + max_arguments];
    // Surplus arguments are cut off silently: of 25 given, 19 are copied, aeval gets 20 with slot
    // 0, and "$19" is the last that resolves.
    const long given = ac < max_arguments ? ac : max_arguments;
    atom_setlong(&args[0], 0);
    std::memcpy(args + 1, av, sizeof(atom) * static_cast<size_t>(given));
    return aeval(x->count, x->atoms, 1 + given, args, target);
}

}  // extern "C"
