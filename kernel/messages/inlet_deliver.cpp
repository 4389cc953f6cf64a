// What an inlet does with the messages that arrive: its one method for its selector (with
// int and float crossed), errors for others, or everything forwarded to the target.
#include "atoms/atom_number.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Turns each message that reaches an inlet into a call on the inlet's target. The delivery
// functions compare the inlet's selector with the arriving message: a match calls the stored fn
// directly, another non-null selector posts an error on the owner, and a null selector forwards
// the message if there is a target. Forwarded bang, int, float and fixfix messages get their
// method from forward_method, while lists and other messages go through typedmess. inlet_checkin
// delivers nothing and answers whether a selector is acceptable, with 0 for yes.
struct InletSyms {
    symbol* bang = gensym("bang");
    symbol* int_ = gensym("int");
    symbol* float_ = gensym("float");
    symbol* fixfix = gensym("fixfix");
    symbol* list = gensym("list");
    symbol* checkin = gensym("checkin");
};

const InletSyms& syms()
{
    // Built on the first call rather than at program start, so gensym does not run during static
    // initialisation. The language runs the constructor once even when two threads arrive
    // together.
    static const InletSyms k;
    return k;
}

const char* selector_text(const t_inlet* x)
{
    return x->selector ? x->selector->name : "";
}

object* owner_of(const t_inlet* x)
{
    return static_cast<object*>(x->owner);
}

// A forwarding inlet's method for the selector on its target, looked up now; nullfn (after
// the same messages as at creation) when there is none.
method forward_method(t_inlet* x, symbol* s)
{
    // Tested before the lookup, which would otherwise read the class of a corrupt object. The
    // callers call the result without testing it, so both failure paths return nullfn and not
    // null.
    if (object_isnogood(x->target)) {
        bug("getfn (%s): corrupt object", s->name);
        return as_method(&nullfn);
    }
    if (method m = getfn_shared(static_cast<object*>(x->target), s))
        return m;
    object_error(static_cast<object*>(x->target), "doesn't understand \"%s\"", s->name);
    return as_method(&nullfn);
}

}  // namespace

extern "C" {

KIV_EXPORT void inlet_bang(void* p)
{
    auto x = static_cast<t_inlet*>(p);
    if (x->selector == syms().bang)
        method_as<void* (*)(void*)>(x->fn)(x->target);
    else if (x->selector)
        object_error(owner_of(x), "inlet: bang: wrong message %s", selector_text(x));
    else if (x->target)
        method_as<void* (*)(void*)>(forward_method(x, syms().bang))(x->target);
}

KIV_EXPORT void inlet_int(void* p, t_atom_long n)
{
    auto x = static_cast<t_inlet*>(p);
    if (x->selector == syms().int_)
        method_as<void* (*)(void*, t_atom_long)>(x->fn)(x->target, n);
    else if (x->selector == syms().float_)
        method_as<void* (*)(void*, double)>(x->fn)(x->target, static_cast<double>(n));
    else if (x->selector)
        object_error(owner_of(x), "inlet: int: wrong message or type %s", selector_text(x));
    else if (x->target)
        method_as<void* (*)(void*, t_atom_long)>(forward_method(x, syms().int_))(x->target, n);
}

KIV_EXPORT void inlet_float(void* p, double f)
{
    auto x = static_cast<t_inlet*>(p);
    if (x->selector == syms().float_)
        method_as<void* (*)(void*, double)>(x->fn)(x->target, f);
    else if (x->selector == syms().int_)
        method_as<void* (*)(void*, t_atom_long)>(x->fn)(x->target, kiv::atoms::float_to_long(f));
    else if (x->selector)
        object_error(owner_of(x), "inlet: float: wrong message or type %s", selector_text(x));
    else if (x->target)
        method_as<void* (*)(void*, double)>(forward_method(x, syms().float_))(x->target, f);
}

KIV_EXPORT void inlet_fixfix(void* p, t_atom_long a, t_atom_long b)
{
    auto x = static_cast<t_inlet*>(p);
    if (x->selector == syms().fixfix)
        method_as<void* (*)(void*, t_atom_long, t_atom_long)>(x->fn)(x->target, a, b);
    else if (x->selector)
        object_error(owner_of(x), "inlet: fixfix: wrong message or type %s", selector_text(x));
    else if (x->target)
        method_as<void* (*)(void*, t_atom_long, t_atom_long)>(forward_method(x, syms().fixfix))(x->target, a, b);
}

KIV_EXPORT void inlet_list(void* p, symbol*, short ac, atom* av)
{
    auto x = static_cast<t_inlet*>(p);
    if (x->selector == syms().list)
        call_method_gimme(x->fn, x->target, syms().list, ac, av);
    else if (x->selector)
        object_error(owner_of(x), "inlet: list: wrong message or type");
    else if (x->target)
        typedmess(x->target, syms().list, ac, av);
}

KIV_EXPORT void inlet_anything(void* p, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_inlet*>(p);
    // The null test matters when s is null: it would equal the null selector of a forwarding inlet
    // and lead to a call through fn.
    if (x->selector && x->selector == s)
        call_method_gimme(x->fn, x->target, s, ac, av);
    else if (x->selector)
        object_error(owner_of(x), "inlet: wrong message or type");
    else if (x->target)
        typedmess(x->target, s, ac, av);
}

KIV_EXPORT t_atom_long inlet_checkin(void* p, symbol* s)
{
    auto x = static_cast<t_inlet*>(p);
    if (symbol* sel = x->selector) {
        if (sel == s)
            return 0;
        // A number inlet takes both number types because inlet_int and inlet_float convert. A
        // float inlet asked about int answers 0, and asked about bang it answers 1.
        const bool numeric_inlet = sel == syms().int_ || sel == syms().float_;
        if (numeric_inlet && (s == syms().int_ || s == syms().float_ || s == syms().list))
            return 0;
        return 1;
    }
    // Deliveries to a forwarding inlet without a target do nothing and post no error, so there is
    // nothing to refuse.
    if (!x->target)
        return 0;
    if (object_isnogood(x->target)) {
        bug("zgetfn (%s): corrupt object", syms().checkin->name);
    } else if (!getfn_shared(static_cast<object*>(x->target), syms().checkin)) {
        return 0;
    }
    // The target has its own checkin method, so its answer is passed on unchanged.
    return reinterpret_cast<t_atom_long>(object_method(x->target, syms().checkin, s));
}

}  // extern "C"
