// The editing messages of the patcher class.
#include "classes/method_call.h"
#include "editing/editing_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/jediting.h"

// Binds the editing message names to their C functions on the patcher class. The handlers
// themselves live in the other editing sources, and this must run while the class is being set up.
void kiv::patcher::add_editing_messages(kivclass* c)
{
    using kiv::objects::as_method;
    // The gimme handlers receive the raw atom list and check its count and types themselves, so a
    // new one must do the same.
    class_addmethod(c, as_method(&jpatcher_moveboxes), "moveboxes", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_sizeboxes), "sizeboxes", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_remove), "remove", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_deleteobj), "deleteobj", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_replace), "replace", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_bringtofront), "bringtofront", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_sendtoback), "sendtoback", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_bringforward), "bringforward", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_sendbackward), "sendbackward", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_includebg), "includebg", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_excludebg), "excludebg", atomtype_gimme, 0);
    // The cant entries take C arguments such as a box pointer directly, so they are for calls from
    // code, not typed messages.
    class_addmethod(c, as_method(&jpatcher_imbed), "imbed", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_allowmod), "allowmod", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_allowedit), "allowedit", atomtype_cant, 0);
}
