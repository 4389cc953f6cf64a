// Proxies: the targets of forwarding inlets that call their owner's methods and publish,
// per thread, the number of the inlet the message came through.
#include <atomic>
#include <mutex>

#include "kiv/class.h"

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"
#include "classes/method_call.h"

namespace kiv::objects {

// Forwards messages that reach an inlet to the owner's methods and lets the owner ask which inlet
// they came through. proxy_construct looks up the owner's methods once, and its callers tie the
// proxy to an inlet. Each delivery opens a delivery_scope that publishes the proxy and its number
// in thread-local state, which proxy_getinlet reads while the owner's method runs. Closing the
// scope puts the outer values back, so nested deliveries unwind in reverse order.
constinit thread_local void* t_active_proxy __attribute__((tls_model("initial-exec"))) = nullptr;
// Has a meaning only while t_active_proxy is set. It can be 0 even then, when
// proxy_enteroutlet_formaster has hidden the number.
constinit thread_local t_atom_long t_active_number __attribute__((tls_model("initial-exec"))) = 0;

namespace {

std::once_flag s_proxy_once;
kivclass* s_proxy_class = nullptr;

// Nothing is released here, since proxy_delete removes the inlet before it frees the proxy.
void proxy_free(t_proxy*) {}

// Publishes the proxy's inlet number for one delivery and restores the outer values.
class delivery_scope {
public:
    explicit delivery_scope(t_proxy* x)
        : x_(x), saved_word_(x->current ? *x->current : 0), saved_proxy_(t_active_proxy),
          saved_number_(t_active_number)
    {
        if (x->current)
            *x->current = x->number;
        t_active_proxy = x;
        t_active_number = x->number;
        t_outlet_thread.quiet_limit = UINTPTR_MAX;  // sends take the full frame's proxy bracket
    }
    ~delivery_scope()
    {
        t_active_proxy = saved_proxy_;
        t_active_number = saved_number_;
        // The thread's normal limit returns only when no outer delivery is left. Inside an outer
        // one, sends still need the full frame.
        t_outlet_thread.quiet_limit = saved_proxy_ ? UINTPTR_MAX : t_outlet_thread.stack_limit;
        if (x_->current)
            *x_->current = saved_word_;
    }
    delivery_scope(const delivery_scope&) = delete;
    delivery_scope& operator=(const delivery_scope&) = delete;

private:
    t_proxy* x_;
    t_atom_long saved_word_;
    void* saved_proxy_;
    t_atom_long saved_number_;
};

// Whether one of the object's inlets delivers to the proxy.
bool inlet_of(void* obj, const void* proxy)
{
    if (!obj || object_isnogood(obj))
        return false;
    for (auto in = static_cast<t_inlet*>(static_cast<object*>(obj)->inlets); in;
         in = static_cast<t_inlet*>(in->next)) {
        // The match is on the inlet's target, so a proxy that has been detached from its inlet is
        // not found even though it still has an owner.
        if (in->target == proxy)
            return true;
    }
    return false;
}

void missing(t_proxy* x, const char* selector)
{
    object_error(x->owner, "doesn't understand \"%s\"", selector);
}

}  // namespace

kivclass* proxy_class()
{
    // Concurrent first callers wait here until the class is registered. When class_new fails the
    // once flag is spent all the same, so later calls return null too.
    std::call_once(s_proxy_once, [] {
        kivclass* c = class_new("proxy", nullptr, as_method(&proxy_free), sizeof(t_proxy), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&proxy_bang), "bang", 0);
        class_addmethod(c, as_method(&proxy_int), "int", atomtype_long, 0);
        class_addmethod(c, as_method(&proxy_float), "float", atomtype_float, 0);
        class_addmethod(c, as_method(&proxy_list), "list", atomtype_gimme, 0);
        class_addmethod(c, as_method(&proxy_anything), "anything", atomtype_gimme, 0);
        class_addmethod(c, as_method(&proxy_anythingmap), "anythingmap", atomtype_cant, 0);
        class_addmethod(c, as_method(&proxy_checkin), "checkin", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        s_proxy_class = c;
    });
    return s_proxy_class;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void proxy_initclass(void)
{
    proxy_class();
}

// Builds the proxy without an inlet; the callers below attach one. The word behind current starts
// at 0 and is written at each delivery, so it must stay valid for as long as the proxy can receive
// messages.
KIV_EXPORT void* proxy_construct(void* owner, t_atom_long number, t_atom_long* current)
{
    kivclass* c = proxy_class();
    if (!c || !owner || object_isnogood(owner))
        return nullptr;
    auto x = static_cast<t_proxy*>(object_alloc(c));
    if (!x)
        return nullptr;
    auto o = static_cast<object*>(owner);
    x->owner = o;
    x->number = number;
    x->current = current;
    if (current)
        *current = 0;
    // Looked up once so that a delivery needs no search. A method the owner gains later is not
    // seen through these pointers, and a null one is dealt with when a message arrives.
    x->int_fn = zgetfn(o, gensym("int"));
    x->bang_fn = zgetfn(o, gensym("bang"));
    x->float_fn = zgetfn(o, gensym("float"));
    x->list_fn = zgetfn(o, gensym("list"));
    x->anythingmap = nullptr;
    x->inlet = nullptr;
    // The flag goes on the owner's class and so marks all its instances. The atomic or keeps the
    // other bits intact when several threads create proxies at once.
    if (kivclass* oc = object_class(o))
        std::atomic_ref<t_atom_ulong>(oc->flags).fetch_or(CLASS_FLAG_PROXY, std::memory_order_relaxed);
    return x;
}

KIV_EXPORT void* proxy_new(void* owner, t_atom_long number, t_atom_long* current)
{
    auto x = static_cast<t_proxy*>(proxy_construct(owner, number, current));
    if (x)
        x->inlet = static_cast<t_inlet*>(c_inlet_new(owner, x, nullptr, nullptr));
    return x;
}

KIV_EXPORT void* proxy_append(void* owner, t_atom_long number, t_atom_long* current)
{
    auto x = static_cast<t_proxy*>(proxy_construct(owner, number, current));
    if (x)
        x->inlet = static_cast<t_inlet*>(inlet_append(owner, x, nullptr, nullptr));
    return x;
}

// The anchor is given as a proxy, whose inlet is then passed on; without a previous proxy the
// anchor is null.
KIV_EXPORT void* proxy_insert(void* owner, t_atom_long number, t_atom_long* current, void* previous)
{
    auto x = static_cast<t_proxy*>(proxy_construct(owner, number, current));
    if (!x)
        return nullptr;
    auto prev = static_cast<t_proxy*>(previous);
    x->inlet = static_cast<t_inlet*>(inlet_insert_after(owner, x, nullptr, nullptr, prev ? prev->inlet : nullptr));
    return x;
}

// Takes over an existing inlet by redirecting its target, so no inlet is created. With a null
// inlet the proxy stays unattached.
KIV_EXPORT void* proxy_new_forinlet(void* owner, t_atom_long number, t_atom_long* current, void* inlet)
{
    auto x = static_cast<t_proxy*>(proxy_construct(owner, number, current));
    if (x && inlet) {
        static_cast<t_inlet*>(inlet)->target = x;
        x->inlet = static_cast<t_inlet*>(inlet);
    }
    return x;
}

// Moves the proxy to another inlet and returns the one it had. The old inlet is handed back to the
// owner first, so passing the same inlet again still ends with the proxy as its target. A null
// inlet just detaches.
KIV_EXPORT void* proxy_setinletptr(void* p, void* inlet)
{
    auto x = static_cast<t_proxy*>(p);
    if (!x)
        return nullptr;
    t_inlet* old = x->inlet;
    if (old)
        old->target = x->owner;
    x->inlet = static_cast<t_inlet*>(inlet);
    if (x->inlet)
        x->inlet->target = x;
    return old;
}

KIV_EXPORT void* proxy_getinletptr(void* p)
{
    return p ? static_cast<t_proxy*>(p)->inlet : nullptr;
}

KIV_EXPORT void proxy_delete(void* p)
{
    auto x = static_cast<t_proxy*>(p);
    if (!x)
        return;
    // The inlet goes first because it still targets the proxy that is freed below.
    if (x->inlet)
        inlet_delete(x->inlet);
    x->inlet = nullptr;
    freeobject(x);
}

// Returns 0 outside a delivery and for an object that does not hold the active proxy's inlet. If A
// receives through proxy 2 and sends on to B, B gets 0 here while A gets 2.
KIV_EXPORT t_atom_long proxy_getinlet(void* obj)
{
    void* active = t_active_proxy;
    if (!active)
        return 0;
    return inlet_of(obj, active) ? t_active_number : 0;
}

// Hides the active number while the owner sends and returns it for proxy_exitoutlet_formaster.
// With number 2 active it returns 2 and leaves 0; the exit call then puts 2 back. A result of 0
// means nothing was hidden, and the exit call ignores it.
KIV_EXPORT t_atom_long proxy_enteroutlet_formaster(void* obj)
{
    void* active = t_active_proxy;
    if (!active || t_active_number == 0 || !inlet_of(obj, active))
        return 0;
    const t_atom_long old = t_active_number;
    t_active_number = 0;
    return old;
}

KIV_EXPORT void proxy_exitoutlet_formaster(void* obj, t_atom_long saved)
{
    auto active = static_cast<t_proxy*>(t_active_proxy);
    // The owner check keeps an object from writing its number into a delivery that belongs to
    // another owner.
    if (saved && active && active->owner == obj)
        t_active_number = saved;
}

KIV_EXPORT void proxy_bang(void* p)
{
    auto x = static_cast<t_proxy*>(p);
    delivery_scope scope(x);
    if (x->bang_fn)
        method_as<void* (*)(void*)>(x->bang_fn)(x->owner);
    else
        missing(x, "bang");
}

KIV_EXPORT void proxy_int(void* p, t_atom_long n)
{
    auto x = static_cast<t_proxy*>(p);
    delivery_scope scope(x);
    if (x->int_fn)
        method_as<void* (*)(void*, t_atom_long)>(x->int_fn)(x->owner, n);
    else
        missing(x, "int");
}

KIV_EXPORT void proxy_float(void* p, double f)
{
    auto x = static_cast<t_proxy*>(p);
    delivery_scope scope(x);
    if (x->float_fn)
        method_as<void* (*)(void*, double)>(x->float_fn)(x->owner, f);
    else
        missing(x, "float");
}

// The incoming selector is ignored, so the owner is sent list whatever name the message had. An
// owner without a list method goes through typedmess instead of the error that bang, int and float
// report.
KIV_EXPORT void proxy_list(void* p, symbol*, short ac, atom* av)
{
    static symbol* s_list = gensym("list");
    auto x = static_cast<t_proxy*>(p);
    delivery_scope scope(x);
    if (x->list_fn)
        call_method_gimme(x->list_fn, x->owner, s_list, ac, av);
    else
        typedmess(x->owner, s_list, ac, av);
}

KIV_EXPORT void proxy_anything(void* p, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_proxy*>(p);
    delivery_scope scope(x);
    // With a map set, the owner's method of that name receives the selector, count and atoms as
    // plain arguments. The count is widened to pointer size because object_method_imp takes its
    // arguments as pointers.
    if (x->anythingmap)
        object_method_imp(x->owner, x->anythingmap, s, reinterpret_cast<void*>(static_cast<t_atom_long>(ac)), av,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    else
        typedmess(x->owner, s, ac, av);
}

KIV_EXPORT void proxy_anythingmap(void* p, symbol* s)
{
    if (p)
        static_cast<t_proxy*>(p)->anythingmap = s;
}

// Answers 0 when the owner can take the message and 1 when it cannot. An anything method accepts
// every selector, and an int or float method is enough for int, float and list. An owner with only
// an int method thus gives 0 for float but 1 for bang.
KIV_EXPORT t_atom_long proxy_checkin(void* p, symbol* s)
{
    static symbol* s_anything = gensym("anything");
    static symbol* s_int = gensym("int");
    static symbol* s_float = gensym("float");
    static symbol* s_list = gensym("list");
    auto x = static_cast<t_proxy*>(p);
    object* o = x ? x->owner : nullptr;
    if (!o || object_isnogood(o))
        return 1;
    if (getfn_shared(o, s) || getfn_shared(o, s_anything))
        return 0;
    if ((s == s_list || s == s_float || s == s_int) && (getfn_shared(o, s_int) || getfn_shared(o, s_float)))
        return 0;
    return 1;
}

}  // extern "C"
