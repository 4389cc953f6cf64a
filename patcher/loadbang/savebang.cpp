// Savebang: "savebang" to every object of a tree before it is saved, walked post-order so
// that subpatchers hear it before the boxes of the patchers holding them.
#include "kiv/jloadbang.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"

extern "C" {

t_atom_long jpatcher_savebang_iterfn(void*, void* o)
{
    static symbol* s_savebang = gensym("savebang");
    if (o && !object_isnogood(o) && zgetfn(static_cast<object*>(o), s_savebang))
        object_method(o, s_savebang);
    return 0;
}

t_atom_long jpatcher_savebang_traversefn(t_jpatcher* p, void*)
{
    jpatcher_iterate(p, jpatcher_savebang_iterfn, nullptr, JPATCHER_ITERATE_OBJECTS, nullptr);
    return 0;
}

}
