// The patcher's messages about its views, showing and scaling.
#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/jnotify.h"
#include "views/views_internal.h"

namespace kiv::patcher {
namespace {

// Binds the patcher's messages about views, showing and scaling to the functions that carry them
// out. Small adapters stand in for four of them: two pass the scale factor on, and two take a
// patcher and ignore it, because the flag they set or read is one for the whole program.
void scale_message(t_jpatcher* p, double factor)
{
    jpatcher_scale(p, factor);
}

void scalefonts_message(t_jpatcher* p, double factor)
{
    jpatcher_scalefonts(p, factor);
}

void setdontshow_message(t_jpatcher*, t_atom_long flag)
{
    jpatcher_set_dontshowsubpatcher(flag);
}

t_atom_long getdontshow_message(t_jpatcher*)
{
    return jpatcher_get_dontshowsubpatcher();
}

}  // namespace

void add_view_messages(kivclass* c)
{
    using kiv::objects::as_method;
    // An empty type list makes this a plain message without arguments. The atomtype_cant entries
    // below expect raw C arguments instead and are meant for calls from code.
    class_addmethod(c, as_method(&jpatcher_vis), "vis", 0);
    class_addmethod(c, as_method(&jpatcher_front), "front", 0);
    class_addmethod(c, as_method(&jpatcher_frontnocheck), "frontnocheck", 0);
    class_addmethod(c, as_method(&jpatcher_ownervis), "ownervis", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_makeview), "makeview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getboxview), "getboxview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getnthview), "getnthview", atomtype_cant, 0);
    // This type delivers the selector, an argument count, the atoms and an atom for the result,
    // which is the parameter list of jpatcher_view.
    class_addmethod(c, as_method(&jpatcher_view), "view", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&jpatcher_patchernotify), "patchernotify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_refresh), "refresh", 0);
    // The float type hands the factor over as a double, so the adapter's parameter has to stay a
    // double.
    class_addmethod(c, as_method(&scale_message), "scale", atomtype_float, 0);
    class_addmethod(c, as_method(&scalefonts_message), "scalefonts", atomtype_float, 0);
    class_addmethod(c, as_method(&setdontshow_message), "setdontshowsubpatcher", atomtype_long, 0);
    class_addmethod(c, as_method(&getdontshow_message), "getdontshowsubpatcher", atomtype_cant, 0);
}

}  // namespace kiv::patcher
