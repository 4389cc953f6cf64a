// The patcher's file messages: listing, collecting and following moved files.
#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "traverse/traverse_internal.h"

extern "C" t_atom_long jpatcher_updatepathids(t_jpatcher* p)
{
    // A patcher whose own file moved is reloaded: its contents are skipped.
    t_atom_long moved = 0;
    jpatcher_traverse_flags(
        p,
        [](t_jpatcher* x, void* any) -> t_atom_long {
            if (!jpatcher_updateobjectpaths(x))
                return 0;
            *static_cast<t_atom_long*>(any) = 1;
            return 1;
        },
        &moved, nullptr, JPATCHER_TRAVERSE_SKIPONLY);
    return moved;
}

namespace kiv::patcher {

void add_filelist_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_listfiles), "listfiles", 0);
    // A runtime cannot collect (it has no file collector); without a folder to choose the
    // message lists what would be collected.
    class_addmethod(c, as_method(&jpatcher_collectfiles), "collectfiles", 0);
    class_addmethod(c, as_method(&jpatcher_updatepathids), "updatepathids", atomtype_cant, 0);
}

}  // namespace kiv::patcher
