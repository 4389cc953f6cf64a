// The message debugger's stack: one per tracing thread, holding a node for every message in
// flight from the first sender down to the current receiver.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "messages/inlet_internal.h"
#include "classes/method_call.h"
#include "messages/msg_stack_internal.h"
#include "messages/outlet_internal.h"

using kiv::objects::as_method;

namespace {

// Records the messages in flight on each tracing thread as a doubly linked list of nodes, with the
// first send at base and the latest at top. msg_stack_push links a node, msg_stack_node_setsource
// adds its sender, and msg_stack_pop_top_of or msg_stack_obliterate unlinks and frees it. Links
// change under the stack's own mutex, while nodes are allocated and freed outside it.
// msg_stack_init makes the classes once, and msg_stack_current calls it when needed before making
// the calling thread's stack. Methods and read-only attributes expose the nodes to clients.
std::mutex s_init_mutex;
kivclass* s_stack_class = nullptr;
kivclass* s_node_class = nullptr;
kivclass* s_stats_class = nullptr;

// The thread table: thread to stack. Stacks live for the rest of the run.
std::mutex s_table_mutex;
// Made in msg_stack_init and filled in msg_stack_current under s_table_mutex. The usual path to a
// thread's own stack is t_stack, which needs no lock.
std::unordered_map<t_systhread, t_msg_stack*>* s_table = nullptr;
// Null until this thread's first successful msg_stack_current.
thread_local t_msg_stack* t_stack = nullptr;

symbol* sym_stack()
{
    static symbol* s = gensym("stack");
    return s;
}

// Holds the stack's mutex for a scope and releases it on every way out, including early returns
// from inside a loop. The mutex is of the normal kind, so a scope that holds it must not call
// something that takes it again.
struct node_lock {
    explicit node_lock(t_msg_stack* s) : stack(s) { systhread_mutex_lock(stack->mutex); }
    ~node_lock() { systhread_mutex_unlock(stack->mutex); }
    t_msg_stack* stack;
};

// ---- methods of "msg_stack" ----

void* stack_getstackbase(t_msg_stack* x)
{
    node_lock hold(x);
    return x->base;
}
void* stack_getstacktop(t_msg_stack* x)
{
    node_lock hold(x);
    return x->top;
}
void* stack_addclient(t_msg_stack* x)
{
    ++x->clients;
    return nullptr;
}
void* stack_removeclient(t_msg_stack* x)
{
    // Stops at zero, so an unmatched remove cannot make the count negative.
    if (x->clients > 0)
        --x->clients;
    return nullptr;
}
void stack_free(t_msg_stack* x)
{
    // The mutex is null when msg_stack_current could not create it and frees the half-made stack.
    if (x->mutex)
        systhread_mutex_free(x->mutex);
}

// ---- methods of "msg_stack_node" ----

t_atom_long node_getsize(t_msg_stack_node* x)
{
    t_atom_long n = 0;
    // Counts from this node up to the top, not the whole stack. With three nodes, the base answers
    // 3 and the top answers 1.
    for (t_msg_stack_node* e = x; e; e = e->newer)
        ++n;
    return n;
}
void* node_getindex(t_msg_stack_node* x, t_atom_long n)
{
    // The index is relative to this node: 0 is the node itself and 1 the next newer one. Running
    // past the top gives null, and so does a negative index, for which the loop does not run at
    // all.
    t_msg_stack_node* e = x;
    for (t_atom_long i = 0; e && i < n; ++i)
        e = e->newer;
    return n < 0 ? nullptr : e;
}
void* node_getsrc(t_msg_stack_node* x)
{
    return x->source;
}
void* node_getdst(t_msg_stack_node* x)
{
    return x->destination;
}
void node_free(t_msg_stack_node* x)
{
    // The node owns the argument copy that msg_stack_push made.
    sysmem_freeptr(x->arguments);
    x->arguments = nullptr;
}

// Read-only attribute getters: one atom, or the argument copy.
t_kiv_err give_one(t_atom_long* ac, atom** av, const atom& a)
{
    if (!ac || !av)
        return -2;
    // A caller that passes a nonzero count and a buffer gets the value in that buffer. Otherwise
    // one atom is allocated and handed out through av. Missing pointers give -2 and lack of memory
    // gives -4.
    if (!*ac || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -4;
    }
    *ac = 1;
    **av = a;
    return 0;
}
atom sym_atom(symbol* s)
{
    atom a;
    atom_setsym(&a, s);
    return a;
}
t_kiv_err get_classsym(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    return give_one(ac, av, sym_atom(x->destination ? object_classname(x->destination) : gensym("<none>")));
}
t_kiv_err get_messagesym(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    return give_one(ac, av, sym_atom(x->selector ? x->selector : gensym("")));
}
t_kiv_err get_arguments(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -2;
    const t_atom_long n = x->count;
    // A caller's buffer limits the copy: with 5 stored arguments and room for 3, it gets 3 and a
    // count of 3. Without a buffer, one for all 5 is allocated.
    if (*ac && *av) {
        *ac = std::min(*ac, n);
    } else {
        *ac = n;
        *av = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n * sizeof(atom)))) : nullptr;
        if (n && !*av) {
            *ac = 0;
            return -4;
        }
    }
    // With no arguments both pointers may be null, and memcpy must not be given null pointers even
    // for a length of zero.
    if (*ac)
        std::memcpy(*av, x->arguments, static_cast<size_t>(*ac) * sizeof(atom));
    return 0;
}
t_kiv_err get_patchersym(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    symbol* name = gensym("<none>");
    if (x->destination) {
        void* patcher = nullptr;
        // The same two-step search for the patcher as in msg_stack_node_hilite. If any step finds
        // nothing, the placeholder name stays.
        object_obex_lookup(x->destination, gensym("#P"), &patcher);
        if (!patcher)
            patcher = object_attr_getobj(x->destination, gensym("patcher"));
        if (patcher) {
            symbol* s = object_attr_getsym(patcher, gensym("name"));
            if (s)
                name = s;
        }
    }
    return give_one(ac, av, sym_atom(name));
}
t_kiv_err get_breakpoint(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    atom a;
    // The number is filled in by msg_stack_node_hilite when the cord has a wiretap. Zero means
    // none was recorded, and then a symbol is given instead of a number.
    if (x->watchpoint)
        atom_setlong(&a, x->watchpoint);
    else
        atom_setsym(&a, gensym(""));
    return give_one(ac, av, a);
}
t_kiv_err get_senderclasssym(t_msg_stack_node* x, void*, t_atom_long* ac, atom** av)
{
    return give_one(ac, av, sym_atom(x->source ? object_classname(x->source) : gensym("")));
}

void add_node_attr(kivclass* c, const char* name, const char* type, method getter, const char* label)
{
    constexpr t_atom_long kReadOnly = 0x202;
    void* attr = attribute_new(name, gensym(type), kReadOnly, getter, nullptr);
    if (!attr)
        return;
    class_addattr(c, attr);
    // The added quotes keep a label with a space, such as Target Class, together as one symbol
    // when the text is parsed.
    std::string text = std::string("\"") + str_tr(label) + "\"";
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, text.c_str());
}

kivclass* make_classes()
{
    kivclass* stack = class_new("msg_stack", nullptr, as_method(&stack_free), sizeof(t_msg_stack), nullptr, 0);
    kivclass* node = class_new("msg_stack_node", nullptr, as_method(&node_free), sizeof(t_msg_stack_node),
                               nullptr, 0);
    kivclass* stats = class_new("msg_stack_stats", nullptr, nullptr, sizeof(t_msg_stack_stats), nullptr, 0);
    // All three classes must exist before any is registered or stored. The stack class is only
    // returned, so that msg_stack_init can store it as its last step.
    if (!stack || !node || !stats)
        return nullptr;
    class_addmethod(stack, as_method(&stack_getstackbase), "getstackbase", atomtype_cant, 0);
    class_addmethod(stack, as_method(&stack_getstacktop), "getstacktop", atomtype_cant, 0);
    class_addmethod(stack, as_method(&stack_addclient), "addclient", atomtype_cant, 0);
    class_addmethod(stack, as_method(&stack_removeclient), "removeclient", atomtype_cant, 0);
    class_addmethod(node, as_method(&node_getsize), "getsize", atomtype_cant, 0);
    class_addmethod(node, as_method(&node_getindex), "getindex", atomtype_cant, 0);
    class_addmethod(node, as_method(&node_getsrc), "getsrc", atomtype_cant, 0);
    class_addmethod(node, as_method(&node_getdst), "getdst", atomtype_cant, 0);
    add_node_attr(node, "classsym", "symbol", as_method(&get_classsym), "Target Class");
    add_node_attr(node, "messagesym", "symbol", as_method(&get_messagesym), "Message Name");
    add_node_attr(node, "arguments", "atom", as_method(&get_arguments), "Message Arguments");
    add_node_attr(node, "patchersym", "symbol", as_method(&get_patchersym), "Patcher Name");
    add_node_attr(node, "breakpoint", "atom", as_method(&get_breakpoint), "Watchpoint Number");
    add_node_attr(node, "senderclasssym", "symbol", as_method(&get_senderclasssym), "Sender Class");
    symbol* nobox = gensym("nobox");
    class_register(nobox, stack);
    class_register(nobox, node);
    class_register(nobox, stats);
    s_node_class = node;
    s_stats_class = stats;
    return stack;
}

void free_node(t_msg_stack_node* node)
{
    object_free(node);
}

}  // namespace

namespace kiv::objects {

object* msg_stack_receiver_object(void* receiver)
{
    // A cord may end at an inlet, which is only a part of a box. The inlet's owner is recorded
    // instead, so that nodes refer to the object that gets the message.
    if (is_inlet(receiver))
        return static_cast<object*>(static_cast<t_inlet*>(receiver)->owner);
    return static_cast<object*>(receiver);
}

t_msg_stack* msg_stack_existing()
{
    return t_stack;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

t_kiv_err msg_stack_init(void)
{
    // Two threads may start tracing at once. The second waits here, then finds the class set and
    // returns without making the classes again.
    std::lock_guard<std::mutex> hold(s_init_mutex);
    if (s_stack_class)
        return 0;
    kivclass* c = make_classes();
    if (!c)
        return -1;
    {
        std::lock_guard<std::mutex> table(s_table_mutex);
        if (!s_table)
            s_table = new std::unordered_map<t_systhread, t_msg_stack*>;
    }
    t_msg_stack* (*current)(void) = msg_stack_current;
    // Lets code that knows the symbol reach msg_stack_current through its binding, without linking
    // to it.
    gensym("__MSG_STACK_CURRENT__")->binding = reinterpret_cast<void*>(current);
    // Set last, once the table exists, because msg_stack_current takes a non-null class as the
    // sign that setup is complete.
    s_stack_class = c;
    return 0;
}

t_msg_stack* msg_stack_current(void)
{
    if (t_stack)
        return t_stack;
    if (!s_stack_class && msg_stack_init() != 0)
        return nullptr;
    auto x = static_cast<t_msg_stack*>(object_alloc(s_stack_class));
    if (!x)
        return nullptr;
    x->thread = systhread_self();
    // On failure t_stack stays null, so the next call on this thread tries again from the start.
    if (systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL) != 0 || !x->mutex) {
        object_free(x);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> table(s_table_mutex);
        (*s_table)[x->thread] = x;
    }
    object_register_unique(sym_stack(), gensym("stack"), x);
    t_stack = x;
    return x;
}

t_msg_stack_node* msg_stack_push(t_msg_stack* stack, object* destination, symbol* selector, long count,
                                 const atom* atoms)
{
    // The node class exists only after a successful msg_stack_init. Callers must expect null;
    // msg_stack_node_setsource accepts it.
    if (!stack || !s_node_class)
        return nullptr;
    auto node = static_cast<t_msg_stack_node*>(object_alloc(s_node_class));
    if (!node)
        return nullptr;
    node->destination = destination ? msg_stack_receiver_object(destination) : nullptr;
    node->selector = selector;
    // Null atoms or a negative count store nothing, and a count above kMsgStackMaxArgs is cut to
    // that limit.
    const long n = atoms ? std::clamp(count, 0L, kMsgStackMaxArgs) : 0;
    if (n) {
        node->arguments = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n * sizeof(atom))));
        if (node->arguments) {
            std::memcpy(node->arguments, atoms, static_cast<size_t>(n) * sizeof(atom));
            // Set only after the copy succeeded, so a nonzero count implies a valid array.
            // get_arguments relies on this when it copies. If memory runs out, the node is still
            // pushed, without arguments.
            node->count = n;
        } else {
            cpost("msg_stack_push: no memory for %ld arguments of %s\n", n, selector ? selector->name : "");
        }
    }
    // Nodes are registered only while a client is watching, which spares an unwatched send the
    // cost. It happens before the lock is taken and before the node can be reached from the stack.
    if (stack->clients > 0)
        object_register_unique(sym_stack(), gensym("node"), node);
    node_lock hold(stack);
    // The new node is complete except for its sender, which the send frame stores afterwards. On
    // an empty stack it becomes both base and top.
    node->older = stack->top;
    if (stack->top)
        stack->top->newer = node;
    else
        stack->base = node;
    stack->top = node;
    return node;
}

void msg_stack_node_setsource(t_msg_stack_node* node, object* source, long outlet_number)
{
    if (!node)
        return;
    node->source = source;
    node->outlet_number = outlet_number;
}

void msg_stack_obliterate(t_msg_stack* stack)
{
    if (!stack)
        return;
    // Takes one node per round and frees it after the lock is released, so object_free does not
    // run under the stack's mutex. Each round leaves a valid, shorter list for anyone who reads it
    // in between.
    for (;;) {
        t_msg_stack_node* node;
        {
            node_lock hold(stack);
            node = stack->top;
            if (!node)
                return;
            stack->top = node->older;
            if (stack->top)
                stack->top->newer = nullptr;
            else
                stack->base = nullptr;
        }
        free_node(node);
    }
}

t_atom_long msg_stack_contains_object(void* x)
{
    // Looks only at the calling thread's messages, and answers 0 when this thread has no stack.
    t_msg_stack* stack = t_stack;
    if (!stack || !x)
        return 0;
    node_lock hold(stack);
    // The first sender need not be the destination of any node, so it is tested on its own before
    // the destinations are searched.
    if (stack->base && stack->base->source == x)
        return 1;
    for (t_msg_stack_node* n = stack->base; n; n = n->newer) {
        if (n->destination == x)
            return 1;
    }
    return 0;
}

}  // extern "C"

namespace kiv::objects {

// Pops only a node the source pushed, so a refused inner send leaves the outer entry.
bool msg_stack_pop_top_of(t_msg_stack* stack, const object* source, bool& popped)
{
    t_msg_stack_node* node;
    bool empty;
    {
        node_lock hold(stack);
        // Suppose A has sent to B, and a send by B is refused before it pushed a node. The top
        // node's source is still A, so a pop for B matches nothing and A's entry stays. A null
        // source takes the top whatever it is.
        node = stack->top && (!source || stack->top->source == source) ? stack->top : nullptr;
        if (node) {
            stack->top = node->older;
            if (stack->top)
                stack->top->newer = nullptr;
            else
                stack->base = nullptr;
        }
        // Read under the same lock as the unlinking, so the answer fits this pop. It is also true
        // when nothing was popped from a stack that was already empty, which lets
        // message_debug_pop_outlet reset its flags then too.
        empty = stack->top == nullptr;
    }
    popped = node != nullptr;
    if (node)
        free_node(node);
    return empty;
}

}  // namespace kiv::objects
