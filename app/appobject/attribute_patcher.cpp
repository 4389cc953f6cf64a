/*
 * Turns attribute text into atoms, the atoms into a dictionary and the dictionary into a
 * "jpatcher" object, freeing each intermediate on the way.
 */
#include "appobject/attribute_patcher.h"

#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app {

object* patcher_from_attributes(const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    if (atom_setparse(&ac, &av, text) != 0)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (!d) {
        sysmem_freeptr(av);
        return nullptr;
    }
    attr_args_dictionary(d, static_cast<short>(ac), av);
    // From here only the dictionary is still owned, and the next call frees it.
    sysmem_freeptr(av);
    return patcher_from_dictionary(d);
}

object* patcher_from_dictionary(t_dictionary* d)
{
    if (!d)
        return nullptr;
    atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    // Runs even when no patcher was made.
    object_free(d);
    return p;
}

}  // namespace kiv::app
