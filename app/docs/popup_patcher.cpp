// Pieces of the documentation popups' window patchers.
#include "docs/popup_patcher.h"

#include "appobject/attribute_patcher.h"
#include "popup/popover_patcher.h"

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"

namespace kiv::app::docs {

// Helpers the popups share to make a window patcher, place boxes in it, test for a box class and
// wrap a patcher in a popover view. popup_patcher_new turns both scroll bars off once the patcher
// exists, and a failed creation is passed on as null.
object* popup_patcher_new(t_dictionary* d)
{
    object* p = patcher_from_dictionary(d);
    if (!p)
        return nullptr;
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    return p;
}

void popup_box_rect(object* box, double x, double y, double w, double h)
{
    if (!box)
        return;
    t_rect r{x, y, w, h};
    jbox_set_patching_rect(box, &r);
}

bool outside_class_loaded(const char* cls)
{
    return class_findbyname(gensym("box"), gensym(cls)) != nullptr;
}

object* popup_popover_new(object* patcher, object* ownerview, object* owner, bool autodismiss, bool candragbackground)
{
    t_dictionary* d = dictionary_sprintf("@autodismiss %d @followownerview 1 @borderthickness 0. "
                                         "@bordercornersize 2. @candragbackground %d",
                                         autodismiss ? 1 : 0, candragbackground ? 1 : 0);
    if (!d)
        return nullptr;
    object* view = kiv::controls::popover_view_new(patcher, ownerview, d);
    // The attributes are needed just for the creation, so the dictionary is freed whether or not a
    // view came back.
    object_free(d);
    // The owner is an object, not text, so it is set as an attribute afterwards instead of in the
    // format string.
    if (view)
        object_attr_setobj(view, gensym("owner"), owner);
    return view;
}

}  // namespace kiv::app::docs
