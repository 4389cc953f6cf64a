// Dictionaries read from and written to YAML by the extension class "yaml" (in "nobox"):
// the kernel only finds the class's two functions and calls them.
#include <mutex>

#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/objectnew.h"
#include "classes/method_call.h"

namespace {

using read_fn = t_kiv_err (*)(void* bridge, const char* filename, t_atom_long path, t_dictionary** d);
using write_fn = t_kiv_err (*)(void* bridge, t_dictionary* d, const char* filename, t_atom_long path);

struct bridge {
    void* object = nullptr;
    read_fn read = nullptr;
    write_fn write = nullptr;
};

std::mutex s_mutex;
bridge s_bridge;

// The bridge as made so far; made now when it is not yet there.
bridge current()
{
    dictionary_yaml_init();
    std::lock_guard<std::mutex> hold(s_mutex);
    return s_bridge;
}

}  // namespace

extern "C" {

void dictionary_yaml_init(void)
{
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        if (s_bridge.object)
            return;
    }
    // Made outside the lock: the extension's constructor may call back into the bridge.
    void* x = object_new_typed(gensym("nobox"), gensym("yaml"), 0, nullptr);
    if (!x)
        return;
    bridge made{x, kiv::objects::method_as<read_fn>(zgetfn(static_cast<object*>(x), gensym("dictionary_yamlread"))),
                kiv::objects::method_as<write_fn>(zgetfn(static_cast<object*>(x), gensym("dictionary_yamlwrite")))};
    {
        std::lock_guard<std::mutex> hold(s_mutex);
        if (!s_bridge.object) {
            s_bridge = made;
            return;
        }
    }
    // Another thread made it first.
    object_free(x);
}

t_kiv_err dictionary_read_yaml(const char* filename, short path, t_dictionary** d)
{
    const bridge b = current();
    if (!b.object || !b.read)
        return -1;
    return b.read(b.object, filename, static_cast<t_atom_long>(path), d);
}

t_kiv_err dictionary_write_yaml(t_dictionary* d, const char* filename, short path)
{
    const bridge b = current();
    if (!b.object || !b.write)
        return -1;
    return b.write(b.object, d, filename, static_cast<t_atom_long>(path));
}

}  // extern "C"
