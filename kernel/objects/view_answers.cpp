// The patcher view's answers through a pointer, each passed the pointer it writes.
#include "kiv/viewanswers.h"

#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// A null view gives null, and so does a method that writes nothing, because out is cleared before
// the call.
object* view_answer(object* view, const char* selector)
{
    object* out = nullptr;
    if (view)
        object_method(view, gensym(selector), &out);
    return out;
}

}  // namespace

extern "C" {

KIV_EXPORT object* patcherview_get_window(object* view)
{
    return view_answer(view, "getwind");
}

KIV_EXPORT object* patcherview_get_holder(object* view)
{
    return view_answer(view, "getholder");
}

KIV_EXPORT object* patcherview_get_rootview(object* view)
{
    return view_answer(view, "rootpatcherview");
}

KIV_EXPORT object* patcherview_get_currenttab(object* view)
{
    return view_answer(view, "currenttabpatcherview");
}

KIV_EXPORT t_atom_long patcherview_update_command(object* view, symbol* command, t_atom_long* handled)
{
    t_atom_long own = 0;
    // The method always gets a valid place to write, even when the caller passes no handled. It is
    // cleared first, so a null view reports 0 there as well. The method's own return value is
    // passed back separately.
    t_atom_long* check = handled ? handled : &own;
    *check = 0;
    if (!view)
        return 0;
    return reinterpret_cast<t_atom_long>(object_method(view, gensym("updatecommand"), command, check));
}

}  // extern "C"
