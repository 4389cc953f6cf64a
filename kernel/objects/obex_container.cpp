/*
 * Makes and recognises the record that stands in an inlet list when no real inlet is there to hold
 * the obex. The first obex_container_new sets up the class; each record then remembers its owner,
 * which the free method needs for unlinking. is_obex_container only reads the published class
 * pointer, so asking never creates the class.
 */
#include "objects/obex_container.h"

#include <atomic>
#include <mutex>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"

namespace kiv::objects {

namespace {

std::atomic<kivclass*> g_container_class{nullptr};
std::once_flag g_once;

// The container unlinks itself from its owner's inlet list, as an inlet does.
void obex_container_free(inlet_shape* x)
{
    auto owner = static_cast<object*>(x->owner);
    if (owner && !object_isnogood(owner) && owner->inlets == x)
        owner->inlets = x->next;
}

kivclass* container_class()
{
    std::call_once(g_once, [] {
        kivclass* c = class_new("obex_container", nullptr, as_method(&obex_container_free),
                                sizeof(inlet_shape), nullptr, 0);
        // The once flag is spent even so: later calls do not try again and get null.
        if (!c)
            return;
        c->tiny = 1;
        class_register(gensym("nobox"), c);
        // Stored after registration, so a reader sees either null or a registered class.
        g_container_class.store(c, std::memory_order_release);
    });
    return g_container_class.load(std::memory_order_acquire);
}

}  // namespace

bool is_obex_container(const void* record)
{
    kivclass* c = g_container_class.load(std::memory_order_acquire);
    return c && record && object_class(const_cast<void*>(record)) == c;
}

}  // namespace kiv::objects

extern "C" void* obex_container_new(void* owner)
{
    using namespace kiv::objects;
    kivclass* c = container_class();
    if (!c)
        return nullptr;
    auto x = static_cast<inlet_shape*>(object_alloc(c));
    if (x)
        x->owner = owner;
    return x;
}
