// The "mappings" box opens its top-level patcher's Mappings window in a window of its own: the
// box class gets "dblclick" and "open" (deferred) when it registers.
#include "mappings/mappings_box_window.h"

#include <mutex>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/param_map.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "mappings/mappings_window.h"
#include "mappings/mappings_window_internal.h"

namespace kiv::app::mappings {
namespace {

using kiv::objects::as_method;

symbol* window_key()
{
    return gensym("##mappingswindow##");
}

object* box_toppatcher(object* box)
{
    void* p = nullptr;
    if (object_obex_lookup(box, gensym("#P"), &p) != 0 || !p)
        return nullptr;
    return reinterpret_cast<object*>(jpatcher_gettoppatcher(static_cast<t_jpatcher*>(p)));
}

void box_dblclick(object* box)
{
    object* top = box_toppatcher(box);
    object* map = top ? parameter_map_getmap(top, 1) : nullptr;
    if (!map)
        return;
    void* found = nullptr;
    object* window = object_obex_lookup(map, window_key(), &found) == 0 ? static_cast<object*>(found) : nullptr;
    if (!window) {
        // The map's table owns the window: it goes with the map.
        window = parameter_map_showmappings(top);
        if (!window || object_obex_store(map, window_key(), window) != 0) {
            if (window)
                object_free(window);
            return;
        }
    }
    auto* x = reinterpret_cast<t_parameter_map_window*>(window);
    if (!x->view) {
        if (!parameter_map_window_makepatcherview(window, 0))
            return;
        refresh(x);
    }
    object_method(x->view, gensym("vis"));
}

void box_open(object* box)
{
    defer_low(box, as_method(&box_dblclick), nullptr, 0, nullptr);
}

std::once_flag s_box_hook_filed;

}  // namespace

void mappings_box_register_window(kivclass* c)
{
    if (!c)
        return;
    class_addmethod(c, as_method(&box_dblclick), "dblclick", atomtype_cant, 0);
    class_addmethod(c, as_method(&box_open), "open", 0);
}

void register_mappings_box_window()
{
    std::call_once(s_box_hook_filed, [] {
        register_class_registration_hook("mappings", &mappings_box_register_window);
        // The parameter layer may have registered the class already.
        mappings_box_register_window(class_findbyname(gensym("box"), gensym("mappings")));
    });
}

}  // namespace kiv::app::mappings
