// binbuf evaluation: each message goes to the receiver its first atom names (or to the
// target), with "$" arguments replaced; and the small readers of loaded buffers.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/toolfile.h"
#include "classes/dispatch_internal.h"
#include "objects/object_live.h"
#include "binbuf/binbuf_internal.h"
#include "text/formatter.h"
#include "binbuf/message_eval.h"

namespace {

// Walks a binbuf atom by atom, collects each message in a scratch stack and delivers it to the
// current receiver. The evaluating entry points differ in how they prepare the arguments and where
// the stack lives, but all end in evaluate. A comma ends a message and keeps the receiver; a
// semicolon also drops it, so that the next atom must name a new one. The value returned is that
// of the last message delivered. Loading tries the table form first and evaluates only when that
// is not what it finds.
constexpr short argument_count = 10;    // "$0" and nine arguments
constexpr long dynamic_local_max = 256; // atoms of a binbuf_eval_dynamic stack on the call stack

// Every evaluation gets a fresh "$0".
std::atomic<long> g_dollar_zero{1000};

// Per thread, one message stack of binbuf_message_max atoms per level of nested
// evaluation, made on first need and reused: evaluation allocates nothing in the steady
// state and keeps its 64 KB stacks off the call stack.
struct StackPool {
    // Growing the vector moves only the owning pointers, not the arrays, so stacks in use by outer
    // evaluations keep their addresses.
    std::vector<std::unique_ptr<atom[]>> stacks;
    // Stacks below this index are in use; those from it upward are free for the next nested
    // evaluation.
    size_t depth = 0;
};
thread_local StackPool t_stack_pool;

// Takes the next stack of this thread for the lifetime of the object. Release only lowers the
// depth, so objects must end in reverse order of creation, as locals do; a copy would lower it
// twice.
class PooledStack {
public:
    PooledStack()
    {
        StackPool& pool = t_stack_pool;
        if (pool.depth == pool.stacks.size()) {
            // On failure atoms_ stays null and the depth is unchanged, which is why the destructor
            // checks before counting down.
            atom* fresh = new (std::nothrow) atom[binbuf_message_max];
            if (!fresh)
                return;
            pool.stacks.emplace_back(fresh);
        }
        atoms_ = pool.stacks[pool.depth++].get();
    }
    ~PooledStack()
    {
        if (atoms_)
            --t_stack_pool.depth;
    }
    PooledStack(const PooledStack&) = delete;
    PooledStack& operator=(const PooledStack&) = delete;
    atom* atoms() const { return atoms_; }

private:
    atom* atoms_ = nullptr;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string dollar_text(t_atom_long n)
{
    return "$" + std::to_string(n);
}

// The object bound to s, when the binding is a live object.
void* bound_object(symbol* s)
{
    void* x = s ? s->binding : nullptr;
    // The live-object check comes before object_isnogood, so that call only gets pointers found
    // among the live objects.
    if (!x || !kiv::objects::live_object_contains(x) || object_isnogood(x)) {
        object_error(nullptr, "%s: no such object", s && s->name ? s->name : "");
        return nullptr;
    }
    return x;
}

// The receiver an atom names at the start of a message; null (posted) when none.
void* receiver_of(const atom& a, long argc, const atom* argv)
{
    switch (a.a_type) {
    case atomtype_symbol:
        return bound_object(a.a_w.w_sym);
    case atomtype_dollar: {
        const t_atom_long n = a.a_w.w_long;
        // Index 0 is refused as a receiver. With the ten arguments from argpad, "$1" to "$9" are
        // accepted.
        if (n < 1 || n >= argc) {
            object_error(nullptr, "%s: argument out of range", dollar_text(n).c_str());
            return nullptr;
        }
        if (argv[n].a_type != atomtype_symbol) {
            object_error(nullptr, "%s: not a symbol", atom_string(&argv[n]));
            return nullptr;
        }
        return bound_object(argv[n].a_w.w_sym);
    }
    case atomtype_dollar_symbol: {
        const char* name = a.a_w.w_sym && a.a_w.w_sym->name ? a.a_w.w_sym->name : "";
        // Just one digit selects the argument and the rest is text to join: "12x" takes argument 1
        // and the remainder "2x". Unlike a plain "$" atom, 0 is allowed here.
        if (!is_digit(name[0]) || name[0] - '0' >= argc) {
            object_error(nullptr, "%s: argument out of range", ("$" + std::string(name)).c_str());
            return nullptr;
        }
        return bound_object(kiv::symbols::dollar_joined_name(argv[name[0] - '0'], name + 1));
    }
    default:
        object_error(nullptr, "%s: not a symbol", atom_string(&a));
        return nullptr;
    }
}

// One atom of a message into out, "$" references replaced; false (posted) when the message
// must be dropped.
bool substitute(const atom& a, long argc, const atom* argv, atom& out)
{
    switch (a.a_type) {
    case atomtype_long:
    case atomtype_float:
    case atomtype_symbol:
        out = a;
        return true;
    case atomtype_dollar:
        if (a.a_w.w_long >= 1 && a.a_w.w_long < argc) {
            out = argv[a.a_w.w_long];
        } else {
            // An out-of-range reference is posted but does not drop the message; "$12" travels on
            // as a symbol with that text.
            object_error(nullptr, "\"$\" variable out of range");
            out.a_type = atomtype_symbol;
            out.a_w.w_sym = gensym(dollar_text(a.a_w.w_long).c_str());
        }
        return true;
    case atomtype_dollar_symbol: {
        const char* name = a.a_w.w_sym && a.a_w.w_sym->name ? a.a_w.w_sym->name : "";
        out.a_type = atomtype_symbol;
        if (is_digit(name[0]) && name[0] - '0' < argc) {
            out.a_w.w_sym = kiv::symbols::dollar_joined_name(argv[name[0] - '0'], name + 1);
        } else {
            object_error(nullptr, "\"$\" variable out of range");
            out.a_w.w_sym = a.a_w.w_sym ? a.a_w.w_sym : gensym("");
        }
        return true;
    }
    default:
        object_error(nullptr, "%s: bad argument", attostr(a.a_type, &a.a_w));
        return false;
    }
}

// Evaluates every message of b, building each in stack (stacksize atoms).
void* evaluate(binbuf* b, long argc, const atom* argv, void* target, atom* stack, long stacksize)
{
    if (!b || !stack)
        return nullptr;
    if (!argv)
        argc = 0;
    void* result = nullptr;
    // With a target, the first message needs no receiver name and starts at its first atom.
    void* receiver = target;
    long index = 0;
    long word = 0;
    atom a;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        // A comma seen here has no atoms before it, so there is nothing to send and the receiver
        // stays.
        if (a.a_type == atomtype_comma)
            continue;
        if (a.a_type == atomtype_semicolon) {
            receiver = nullptr;
            continue;
        }
        bool ok = true;
        if (!receiver) {
            receiver = receiver_of(a, argc, argv);
            if (receiver)
                continue;  // the message starts at the next atom
            ok = false;
            // The atom that failed to name a receiver is passed over, and the loop below then
            // reads on without storing until the separator.
            if (binbuf_getatom(b, &index, &word, &a) != 0)
                break;
        }
        // The message runs to the next separator; after an error its rest is skipped.
        long n = 0;
        // The inner loop consumes the separator, so its kind is kept for the decision after
        // delivery. For "a 1, 2; b 3" without a target, a gets 1 and then 2, and b gets 3.
        short ended_by = atomtype_none;
        for (;;) {
            if (a.a_type == atomtype_semicolon || a.a_type == atomtype_comma) {
                ended_by = a.a_type;
                break;
            }
            if (ok) {
                // A message of exactly stacksize atoms still fits. One more atom drops the whole
                // message, not just its tail.
                if (n >= stacksize) {
                    object_error(nullptr, "Message stack overflow");
                    ok = false;
                } else if (substitute(a, argc, argv, stack[n])) {
                    ++n;
                } else {
                    ok = false;
                }
            }
            if (binbuf_getatom(b, &index, &word, &a) != 0)
                break;
        }
        if (ok && n > 0 && receiver)
            result = kiv::symbols::deliver_message(receiver, stack, n);
        if (ended_by == atomtype_semicolon)
            receiver = nullptr;
    }
    return result;
}

void* evaluate_pooled(binbuf* b, long argc, const atom* argv, void* target)
{
    // The stack is held until evaluate returns, so an evaluation started by a delivered message
    // gets a different one.
    PooledStack stack;
    if (!stack.atoms()) {
        object_error(nullptr, "Message stack overflow");
        return nullptr;
    }
    return evaluate(b, argc, argv, target, stack.atoms(), binbuf_message_max);
}

}  // namespace

extern "C" {

// Writes ten atoms, so outav must have room for them. The first is a fresh number, then come up to
// nine arguments, padded with zeros: 5 and 6 as the first call's arguments give 1000, 5, 6 and
// seven zeros. Arguments past the ninth are left out.
KIV_EXPORT void argpad(short ac, atom* av, short* outac, atom* outav)
{
    if (!outav)
        return;
    if (!av)
        ac = 0;
    outav[0].a_type = atomtype_long;
    outav[0].a_w.w_long = g_dollar_zero.fetch_add(1, std::memory_order_relaxed);
    for (short i = 1; i < argument_count; ++i) {
        if (i - 1 < ac) {
            outav[i] = av[i - 1];
        } else {
            outav[i].a_type = atomtype_long;
            outav[i].a_w.w_long = 0;
        }
    }
    if (outac)
        *outac = argument_count;
}

KIV_EXPORT void* binbuf_eval(binbuf* b, short ac, atom* av, void* target)
{
    atom args[argument_count];
    short argc = 0;
    argpad(ac, av, &argc, args);
    return evaluate_pooled(b, argc, args, target);
}

KIV_EXPORT void* binbuf_eval_dynamic(binbuf* b, short ac, atom* av, void* target, long stacksize)
{
    // b->used is read below, so the null test can't be left to evaluate.
    if (!b)
        return nullptr;
    atom args[argument_count];
    short argc = 0;
    argpad(ac, av, &argc, args);
    if (stacksize <= 0)
        stacksize = b->used + 20;
    if (stacksize <= dynamic_local_max) {
        atom local[dynamic_local_max];
        // The local array has 256 atoms, but the limit passed on is stacksize, so a smaller
        // request still overflows at its own size.
        return evaluate(b, argc, args, target, local, stacksize);
    }
    auto* stack = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(stacksize) * sizeof(atom)));
    if (!stack)
        return nullptr;
    void* result = evaluate(b, argc, args, target, stack, stacksize);
    sysmem_freeptr(stack);
    return result;
}

KIV_EXPORT void* binbuf_make(binbuf* b, short ac, atom* av, void* target)
{
    // The arguments go through without argpad: no fresh "$0" is put in front and nothing is
    // padded, so "$1" stands for av[1].
    return evaluate_pooled(b, ac > 0 ? ac : 0, av, target);
}

KIV_EXPORT void* binbuf_loadeval(binbuf* b, short ac, atom* av, void* target)
{
    // Table data: "table" followed by longs.
    static symbol* const s_table = gensym("table");
    long** values = nullptr;
    long count = 0;
    if (binbuf_gethandle(b, &values, &count, s_table) == 0) {
        void* table = tabfromhandle(reinterpret_cast<char**>(values), count);
        sysmem_freehandle(reinterpret_cast<t_handle>(values));
        return table;
    }
    void* result = binbuf_make(b, ac, av, target);
    // The result counts only when it is also the newest object; a message that returned anything
    // else yields null.
    return result && result == kiv::objects::dispatch_newest_object() ? result : nullptr;
}

KIV_EXPORT short binbuf_chkload(binbuf* b)
{
    long index = 0;
    long word = 0;
    atom first;
    if (binbuf_getatom(b, &index, &word, &first) != 0 || first.a_type != atomtype_symbol)
        return 0;
    // The table is built once, on first use, and matching compares symbol pointers, not text.
    static symbol* const loaders[] = {gensym("kiv"), gensym("new"), gensym("#N"), gensym("table")};
    for (symbol* s : loaders)
        if (first.a_w.w_sym == s)
            return 1;
    return 0;
}

// Returns 0 only when the first atom is s and a handle could be made; h and n are written only
// then, and the caller must free the handle.
KIV_EXPORT short binbuf_gethandle(binbuf* b, long*** h, long* n, symbol* s)
{
    long index = 0;
    long word = 0;
    atom a;
    if (!h || !n || binbuf_getatom(b, &index, &word, &a) != 0 || a.a_type != atomtype_symbol ||
        a.a_w.w_sym != s)
        return 1;
    std::vector<long> values;
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        // The first atom that is not a long ends the table but keeps the values before it: 1 2 foo
        // 3 gives 1 and 2 and a warning.
        if (a.a_type != atomtype_long) {
            warn("extra baggage after table");
            break;
        }
        values.push_back(static_cast<long>(a.a_w.w_long));
    }
    t_handle handle = sysmem_newhandle(static_cast<t_atom_long>(values.size() * sizeof(long)));
    if (!handle) {
        cpost("no space for table");
        return 1;
    }
    // An empty vector may have a null data pointer, so a table without values skips the copy and
    // reports a count of 0.
    if (!values.empty())
        std::memcpy(*handle, values.data(), values.size() * sizeof(long));
    *h = reinterpret_cast<long**>(handle);
    *n = static_cast<long>(values.size());
    return 0;
}

}  // extern "C"
