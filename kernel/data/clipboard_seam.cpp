/*
 * Keeps one process-wide dictionary behind a mutex and registers a class whose method replaces it.
 * Instances hold no contents of their own: "fromdictionary" on any of them swaps a clone into the
 * shared slot, and the take function moves it out to its caller. The class has to be made first,
 * since the constructor allocates from it.
 */
#include "data/clipboard_seam.h"

#include <mutex>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

struct clipboard {
    object ob;
};

std::mutex g_mutex;
t_dictionary* g_contents = nullptr;
std::once_flag g_once;
kivclass* g_class = nullptr;

clipboard* clipboard_new()
{
    return static_cast<clipboard*>(object_alloc(g_class));
}

void* clipboard_fromdictionary(clipboard*, t_dictionary* d)
{
    // Cloning happens before the lock and freeing after it, so the mutex covers just the swap. A
    // null d empties the clipboard.
    t_dictionary* copy = d ? dictionary_clone(d) : nullptr;
    t_dictionary* old = nullptr;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        old = g_contents;
        g_contents = copy;
    }
    if (old)
        object_free(old);
    return nullptr;
}

void make_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("clipboard", as_method(&clipboard_new), nullptr, sizeof(clipboard), nullptr,
                            atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&clipboard_fromdictionary), "fromdictionary", atomtype_cant, 0);
    g_class = c;
    class_register(gensym("nobox"), c);
}

}  // namespace

namespace kiv::data {

void clipboard_seam_initclass()
{
    std::call_once(g_once, make_class);
}

t_dictionary* clipboard_seam_take()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    t_dictionary* d = g_contents;
    g_contents = nullptr;
    return d;
}

}  // namespace kiv::data
