// The patcher messages of the tree walks.
#include <utility>

#include "jpatcher/jpatcher_internal.h"
#include "kiv/answerword.h"
#include "kiv/class.h"
#include "kiv/jtree.h"
#include "classes/method_call.h"

namespace kiv::patcher {

// Registers the tree and box operations as messages of the class it is given, so that code holding
// only an object can reach them by selector. The entries are typed atomtype_cant: they take raw C
// arguments that nothing checks or converts, so a sender has to match the parameter list of the C
// function exactly. The loop at the end then records, for five of the selectors, which argument
// word the result is written through.
void add_tree_messages(kivclass* c)
{
    using kiv::objects::as_method;
    // After the patcher the handler takes fn, arg, flags and out, so out is word 4, the number
    // paired with "iterate" in the loop below. A change to the parameter order must change that
    // number too.
    class_addmethod(c, as_method(&jpatcher_iterate), "iterate", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_traverse), "traverse", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_traverseunique), "traverseunique", atomtype_cant, 0);
    // Zeroes the visited field of the patchers it reaches. The traverseunique walk does not depend
    // on it, as it remembers patchers in the caller's hash table.
    class_addmethod(c, as_method(&jpatcher_traverseclear), "traverseclear", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getboxnames), "getboxnames", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getnamedbox), "getnamedbox", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_find), "find", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_setclass), "setclass", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_clearclass), "clearclass", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getneighbors), "getneighbors", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_findconnected), "findconnected", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_dumpboxes), "dumpboxes", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getmenuclassname), "getmenuclassname", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getvnewobj), "getvnewobj", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getvnewobjparent), "getvnewobjparent", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getparent), "getparent", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getlocked), "getlocked", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_subpatcher), "subpatcher", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_extension), "extension", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getdspchain), "getdspchain", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_setdspchain), "setdspchain", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_signal_getcpuusage), "signal_getcpuusage", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_lockdown), "lockdown", atomtype_cant, 0);
    // Takes two integer words after the patcher, the value to send and the recurse flag; being
    // untyped, both must be passed as t_atom_long.
    class_addmethod(c, as_method(&jpatcher_setrock), "setrock", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_notifypreview), "notifypreview", atomtype_cant, 0);
    // Other classes answer these selectors by return or take other words: the patcher's own
    // methods say which word they write through.
    for (const auto& [selector, word] : {std::pair<const char*, t_atom_long>{"iterate", 4}, {"find", 6}, {"getname", 1},
                                         {"getparent", 1}, {"extension", 1}})
        class_method_answersthrough(c, selector, word);
}

}  // namespace kiv::patcher
