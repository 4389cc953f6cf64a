// Linked elements: making, unlinking and forwarding a notification to an element's watcher.
#include "data/dll.h"

#include "kiv/obex.h"
#include "kiv/object.h"

extern "C" {

t_dll* dll_new(t_dll* next)
{
    kivclass* c = kiv::objects::dll_class();
    if (!c)
        return nullptr;
    auto x = static_cast<t_dll*>(object_alloc(c));
    if (!x)
        return nullptr;
    x->next = next;
    x->previous = nullptr;
    x->receiver = nullptr;
    x->fn = nullptr;
    x->flags = 0;
    // Only next is relinked: an element that stood before next keeps pointing at next, so next
    // should be the head of its chain.
    if (next)
        next->previous = x;
    return x;
}

t_dll* dll_free(t_dll* x)
{
    // A removed record's neighbours are already joined; writing through its old links could undo
    // later changes to the chain.
    if (x->flags & DLL_FLAG_REMOVED)
        return x->next;
    if (x->next)
        x->next->previous = x->previous;
    if (x->previous)
        x->previous->next = x->next;
    return x->next;
}

void dll_notify(t_dll* x, symbol* name, void* a, void* b, void* c)
{
    void* watcher = nullptr;
    // The lookup's result and the pointer are both checked, so an element without a watcher is
    // skipped silently.
    if (!x || object_obex_lookup(x, name, &watcher) != 0 || !watcher)
        return;
    object_method_imp(watcher, name, a, b, c, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // extern "C"
