// The cord-bag messages of the patcher class.
#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/jcordbags.h"

// Registers the three cord-bag functions as messages of the patcher class, declared atomtype_cant
// so that code can call them but a user cannot type them in a patcher.
void kiv::patcher::add_cordbag_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_baglines), "baglines", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_restorelines), "restorelines", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_pastefrompatcher), "pastefrompatcher", atomtype_cant, 0);
}
