// "p" and "patcher": a subpatcher held by the object box.
#include "kiv/atom.h"
#include "kiv/jlegacysubpatcher.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {

object* make_subpatcher(t_jpatcher* p, t_dictionary* d)
{
    object* inner = nullptr;
    atom a;
    long ac = 0;
    if (d && dictionary_getdictionary(d, gensym("patcher"), &inner) == 0 && inner) {
        atom_setobj(&a, inner);
        ac = 1;
    } else if (t_jpatcher* finished = jpatcher_takelegacysubpatcher(p)) {
        // The line of an older text that follows the subpatcher it holds.
        return reinterpret_cast<object*>(finished);
    }
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), ac, ac ? &a : nullptr));
}

}  // namespace kiv::editor
