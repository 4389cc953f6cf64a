// The senders bang, int, float, list and anything: each walks the outlet's connections
// inside the common send frame, newest connection first, depth first.
#include <type_traits>

#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/dispatch_fast.h"
#include "messages/outlet_frame.h"
#include "symbols/symtab.h"

using namespace kiv::objects;

namespace {

struct SendSyms {
    symbol* array = gensym("array");
    symbol* string = gensym("string");
};

__attribute__((always_inline)) inline const SendSyms& send_syms()
{
    static const SendSyms k;
    return k;
}

// The method an untyped sender calls for the selector; null (after the error) when the
// receiver has none.
method untyped_method(void* r, symbol* s)
{
    if (!r || object_isnogood(r)) {
        error("bad receiver");
        return nullptr;
    }
    messlist* e = object_mess(r, s);
    if (e && e->selector == s && e->method)
        return e->method;
    object_error(static_cast<object*>(r), "doesn't understand \"%s\"", s->name);
    return nullptr;
}

// The connections of the walk of bang, int and float inside frame f: the connection's
// method on a typed outlet of the same type, else the receiver's entry for the selector; the
// next connection is read after the call.
template <class Frame, class Call>
inline __attribute__((always_inline)) void walk_fixed_connections(Frame& f, t_outlet* x, symbol* s, t_atom_long ac,
                                                                  const atom* av, Call call)
{
    const bool typed = x->type == s;
    for (t_dll* c = x->connections; c;) {
        const t_atom_ulong flags = c->flags;
        if (__builtin_expect((flags & DLL_FLAG_REMOVED) != 0, 0)) {
            c = c->next;
            continue;
        }
        method m = typed ? c->fn : untyped_method(c->receiver, s);
        if (m) {
            if (__builtin_expect((flags & DLL_FLAG_MONITOR) != 0, 0))
                outlet_frame_monitor(c, s, ac, av);
            if constexpr (std::is_same_v<Frame, outlet_frame>)
                if (__builtin_expect(f.debug, 0) && !f.debug_target(c))
                    break;
            call(m, c->receiver);
        }
        if (f.stop())
            break;
        c = c->next;
    }
}

// Runs walk(frame) in the quiet frame when it applies, else in the full one; 0 when the full
// frame abandons the send.
template <class Walk>
inline __attribute__((always_inline)) t_atom_long in_send_frame(t_outlet* x, symbol* s, t_atom_long ac,
                                                                const atom* av, Walk walk)
{
    outlet_thread_record& tr = t_outlet_thread;
    if (outlet_quiet_frame::applies(tr, outlet_stack_here())) [[likely]] {
        outlet_quiet_frame f{tr, x->owner};
        walk(f);
        f.finish();
        return 1;
    }
    outlet_frame f(x);
    if (!f.enter(s, ac, av))
        return 0;
    walk(f);
    f.finish();
    return 1;
}

// The walk of bang, int and float.
template <class Call>
inline __attribute__((always_inline)) t_atom_long walk_fixed(t_outlet* x, symbol* s, t_atom_long ac,
                                                             const atom* av, Call call)
{
    return in_send_frame(x, s, ac, av, [&](auto& f) { walk_fixed_connections(f, x, s, ac, av, call); });
}

// The entry a typed message reaches in r, the receiver of connection c: the connection's
// memo, else the typed lookup (exact or full), which logs a receiver that has none.
inline __attribute__((always_inline)) messlist* typed_entry(void* r, t_dll* c, symbol* s, bool exact)
{
    messlist* e = typed_entry_memo(r, s, &c->typed_memo);
    return e ? e : typedmess_lookup(r, s, exact ? 1 : 0);
}

// Calls entry e of receiver r, fast where `fast` (typed_message_fast) allows.
inline __attribute__((always_inline)) void call_typed(void* r, messlist* e, symbol* s, short ac, atom* av, bool fast)
{
    if (void* result = nullptr; !fast || !typed_call_fast_checked(r, e, ac, av, result))
        typedmess_fun(r, e, s, ac, av);
}

// The connections of the walk of anything inside frame f: each receiver's entry from the
// typed lookup (exact or full); the next connection is read before the call (full lookup) or
// after it (exact).
template <class Frame>
inline __attribute__((always_inline)) void walk_typed_connections(Frame& f, t_outlet* x, symbol* s, short ac,
                                                                  atom* av, bool exact)
{
    const bool fast = typed_message_fast(s, ac, av);
    for (t_dll* c = x->connections; c;) {
        if (c->flags & DLL_FLAG_REMOVED) {
            c = c->next;
            continue;
        }
        void* r = c->receiver;
        messlist* e = typed_entry(r, c, s, exact);
        if (!e) {
            if (f.stop())
                break;
            c = c->next;
            continue;
        }
        if (c->flags & DLL_FLAG_MONITOR)
            outlet_frame_monitor(c, s, ac, av);
        if constexpr (std::is_same_v<Frame, outlet_frame>)
            if (f.debug && !f.debug_target(c))
                break;
        t_dll* next = c->next;
        call_typed(r, e, s, ac, av, fast);
        if (f.stop())
            break;
        c = exact ? c->next : next;
    }
}

// The quiet walk of anything from connection c, after the first receiver was called when
// `after_one`: each receiver's entry from the full typed lookup, the next connection read
// before the call.
[[gnu::noinline]] void walk_typed_quiet(t_dll* c, object* owner, symbol* s, short ac, atom* av, bool fast,
                                        bool after_one)
{
    if (after_one && outlet_walk_blocked(t_outlet_thread, owner))
        return;
    for (; c;) {
        if (c->flags & DLL_FLAG_REMOVED) {
            c = c->next;
            continue;
        }
        void* r = c->receiver;
        messlist* e = typed_entry(r, c, s, false);
        t_dll* next = c->next;
        if (e) {
            if (c->flags & DLL_FLAG_MONITOR)
                outlet_frame_monitor(c, s, ac, av);
            call_typed(r, e, s, ac, av, fast);
        }
        if (outlet_walk_blocked(t_outlet_thread, owner))
            break;
        c = next;
    }
}

// The walk of anything.
t_atom_long walk_typed(t_outlet* x, symbol* s, short ac, atom* av, bool exact)
{
    return in_send_frame(x, s, ac, av, [&](auto& f) { walk_typed_connections(f, x, s, ac, av, exact); });
}

// Whether a send on x may run in the quiet frame: the outlet sends, no probe records the
// message and the quiet frame applies.
__attribute__((always_inline)) inline bool quiet_send(t_outlet* x, const outlet_thread_record& tr)
{
    return x && !(x->flags & OUTLET_FLAG_DISABLED) && __atomic_load_n(&g_outlet_cache, __ATOMIC_RELAXED) == 0 &&
           outlet_quiet_frame::applies(tr, outlet_stack_here());
}

// The value of bang (none), int (t_atom_long) or float (double): its selector, its atoms and
// the call of a receiver's method for it.
struct no_value {};

template <class T>
inline symbol* fixed_selector()
{
    if constexpr (std::is_same_v<T, no_value>)
        return KIV_STATIC_SYM(bang);
    else if constexpr (std::is_same_v<T, double>)
        return KIV_STATIC_SYM(float);
    else
        return KIV_STATIC_SYM(int);
}

template <class T>
inline constexpr t_atom_long fixed_count = std::is_same_v<T, no_value> ? 0 : 1;

template <class T>
inline atom fixed_atom(T v)
{
    atom a{};
    if constexpr (std::is_same_v<T, double>) {
        a.a_type = atomtype_float;
        a.a_w.w_float = v;
    } else if constexpr (std::is_same_v<T, t_atom_long>) {
        a.a_type = atomtype_long;
        a.a_w.w_long = v;
    }
    return a;
}

template <class T>
inline void fixed_call(method m, void* r, T v)
{
    if constexpr (std::is_same_v<T, no_value>)
        method_as<void* (*)(void*)>(m)(r);
    else
        method_as<void* (*)(void*, T)>(m)(r, v);
}

// The full send of bang, int or float, for whatever the quiet one does not take.
template <class T>
[[gnu::noinline]] t_atom_long send_fixed_general(t_outlet* x, T v)
{
    symbol* s = fixed_selector<T>();
    constexpr t_atom_long ac = fixed_count<T>;
    const atom a = fixed_atom(v);
    if (!outlet_may_send(x, s, ac, ac ? &a : nullptr))
        return 0;
    return walk_fixed(x, s, ac, ac ? &a : nullptr, [v](method m, void* r) { fixed_call(m, r, v); });
}

// The quiet walk of bang, int or float from connection c, each connection's stored method,
// the next connection read after the call; `after_one`: a receiver was called just before c.
template <class T>
[[gnu::noinline]] void walk_fixed_quiet(t_dll* c, object* owner, T v, bool after_one)
{
    symbol* s = fixed_selector<T>();
    if (after_one && outlet_walk_blocked(t_outlet_thread, owner))
        return;
    while (c) {
        const t_atom_ulong flags = c->flags;
        const method m = c->fn;
        if (__builtin_expect(flags != 0, 0) && (flags & kDllSlowFlags)) {
            if (flags & DLL_FLAG_REMOVED) {
                c = c->next;
                continue;
            }
            if (m) {
                const atom a = fixed_atom(v);
                outlet_frame_monitor(c, s, fixed_count<T>, fixed_count<T> ? &a : nullptr);
            }
        }
        if (m)
            fixed_call(m, c->receiver, v);
        // After the last receiver there is nothing left to stop.
        t_dll* next = c->next;
        if (!next || outlet_walk_blocked(t_outlet_thread, owner))
            break;
        c = next;
    }
}

// bang, int or float: on an outlet of the same type in the quiet frame, each connection's
// stored method, depth first, the next connection read after the call; else the full send.
template <class T>
inline __attribute__((always_inline)) t_atom_long send_fixed(void* p, T v)
{
    auto x = static_cast<t_outlet*>(p);
    symbol* s = fixed_selector<T>();
    outlet_thread_record& tr = t_outlet_thread;
    if (!x || x->type != s || !quiet_send(x, tr)) [[unlikely]]
        return send_fixed_general(x, v);
    // Read once: a receiver may delete the outlet.
    object* const owner = x->owner;
    ++tr.depth;
    // The first connection inline; the rest of the walk out of line, so that only what the
    // walk needs after a call is kept across the first one.
    if (t_dll* c = x->connections; c && c->flags == 0) [[likely]] {
        if (const method m = c->fn)
            fixed_call(m, c->receiver, v);
        if (t_dll* next = c->next) [[unlikely]]
            walk_fixed_quiet(next, owner, v, true);
    } else if (c) {
        walk_fixed_quiet(c, owner, v, false);
    }
    outlet_quiet_frame::outlet_quiet_leave(t_outlet_thread);
    return 1;
}

[[gnu::noinline]] t_atom_long anything_general(t_outlet* x, symbol* s, short ac, atom* av)
{
    if (!x)
        return 0;
    if (s == KIV_STATIC_SYM(list))
        return outlet_list(x, s, ac, av);
    if ((s == send_syms().array || s == send_syms().string) && ac == 1 && av && av[0].a_type == atomtype_symbol &&
        x->owner && !object_isnogood(x->owner)) {
        kivclass* c = object_class(x->owner);
        if (c && (c->flags & CLASS_FLAG_VALUE_OBJECT))
            return outlet_object(x, s, av[0].a_w.w_sym);
    }
    if (!outlet_may_send(x, s, ac, av))
        return 0;
    return walk_typed(x, s, ac, av, false);
}

}  // namespace

extern "C" {

KIV_EXPORT t_atom_long outlet_bang(void* p)
{
    return send_fixed(p, no_value{});
}

// The two hottest senders start on a cache line of their own, so that their speed does not
// move with the code placed before them.
KIV_EXPORT __attribute__((aligned(64))) t_atom_long outlet_int(void* p, t_atom_long n)
{
    return send_fixed(p, n);
}

KIV_EXPORT t_atom_long outlet_float(void* p, double v)
{
    return send_fixed(p, v);
}

KIV_EXPORT t_atom_long outlet_list(void* p, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    symbol* list = KIV_STATIC_SYM(list);
    if (!outlet_may_send(x, list, ac, av))
        return 0;
    outlet_frame f(x);
    if (!f.enter(s, ac, av))
        return 0;
    for (t_dll* c = x->connections; c;) {
        const t_atom_ulong flags = c->flags;
        if (flags & DLL_FLAG_REMOVED) {
            c = c->next;
            continue;
        }
        if (flags & DLL_FLAG_MONITOR)
            outlet_frame_monitor(c, list, ac, av);
        if (f.debug && !f.debug_target(c))
            break;
        stdlist(c->receiver, list, ac, av);
        if (f.stop())
            break;
        c = c->next;
    }
    f.finish();
    return 1;
}

KIV_EXPORT __attribute__((aligned(64))) t_atom_long outlet_anything(void* p, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    outlet_thread_record& tr = t_outlet_thread;
    // list, and array or string naming one value object, have senders of their own; every
    // other message walks here.
    if (!s || s == KIV_STATIC_SYM(list) || !quiet_send(x, tr)) [[unlikely]]
        return anything_general(x, s, ac, av);
    if (ac == 1 && av && av[0].a_type == atomtype_symbol && (s == send_syms().array || s == send_syms().string))
        [[unlikely]]
        return anything_general(x, s, ac, av);
    const bool fast = typed_message_fast(s, ac, av);
    // Read once: a receiver may delete the outlet.
    object* const owner = x->owner;
    ++tr.depth;
    // The first connection inline; the rest of the walk out of line.
    if (t_dll* c = x->connections; c && c->flags == 0) [[likely]] {
        void* r = c->receiver;
        messlist* e = typed_entry(r, c, s, false);
        t_dll* next = c->next;
        if (e)
            call_typed(r, e, s, ac, av, fast);
        if (next) [[unlikely]]
            walk_typed_quiet(next, owner, s, ac, av, fast, true);
    } else if (c) {
        walk_typed_quiet(c, owner, s, ac, av, fast, false);
    }
    outlet_quiet_frame::outlet_quiet_leave(t_outlet_thread);
    return 1;
}

KIV_EXPORT t_atom_long outlet_anything_exact(void* p, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || (x->flags & OUTLET_FLAG_DISABLED))
        return 0;
    return walk_typed(x, s, ac, av, true);
}

}  // extern "C"
