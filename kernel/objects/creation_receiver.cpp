/*
 * Makes and holds the single instance of class "#N" and binds it to the symbol of that name.
 * qnew_init creates the class on first use, then the instance. creation_receiver_free drops the
 * instance but keeps the class, so a later qnew_init only has to allocate a new object.
 */
#include "objects/creation_receiver.h"

#include <atomic>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

std::atomic<kivclass*> s_class{nullptr};
std::atomic<object*> s_receiver{nullptr};

symbol* sym_hash_n()
{
    static symbol* s = gensym("#N");
    return s;
}

// The class, made and registered on the first call.
kivclass* receiver_class()
{
    if (kivclass* c = s_class.load(std::memory_order_acquire))
        return c;
    // Instances are the object header alone; no constructor and no free function.
    kivclass* c = class_new("#N", nullptr, nullptr, sizeof(object), nullptr, atomtype_cant, 0);
    if (!c)
        return nullptr;
    run_class_registration(c);
    if (class_register(gensym("nobox"), c) != 0) {
        // After a refused registration, such as a name already taken, s_class stays null, so a
        // later call starts afresh.
        class_free(c);
        return nullptr;
    }
    s_class.store(c, std::memory_order_release);
    return c;
}

}  // namespace

namespace kiv::objects {

object* creation_receiver()
{
    return s_receiver.load(std::memory_order_acquire);
}

void creation_receiver_free()
{
    // The exchange hands the pointer to one caller only, so a second call finds null and nothing
    // is freed twice.
    object* x = s_receiver.exchange(nullptr, std::memory_order_acq_rel);
    if (!x)
        return;
    // Clears the binding only if it still points to this object; one that has since been replaced
    // is left alone.
    if (sym_hash_n()->binding == x)
        sym_hash_n()->binding = nullptr;
    object_free(x);
}

}  // namespace kiv::objects

extern "C" t_kiv_err qnew_init(void)
{
    if (s_receiver.load(std::memory_order_acquire))
        return 0;
    kivclass* c = receiver_class();
    if (!c)
        return -1;
    auto* x = static_cast<object*>(object_alloc(c));
    if (!x)
        return -1;
    s_receiver.store(x, std::memory_order_release);
    sym_hash_n()->binding = x;
    return 0;
}
