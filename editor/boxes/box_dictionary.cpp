// What the editor's box classes read alike from the box dictionary they are made from.
#include "boxes/box_dictionary.h"

#include "kiv/symbol.h"
#include "kiv/literal_symbol.h"

namespace kiv::editor {

t_jpatcher* patcher_in(t_dictionary* d)
{
    object* held = nullptr;
    if (!d || dictionary_getobject(d, kiv::patcher::lit<"#P">(), &held) != 0 || !held || object_isnogood(held) ||
        object_classname(held) != kiv::patcher::lit<"jpatcher">())
        return nullptr;
    return reinterpret_cast<t_jpatcher*>(held);
}

}  // namespace kiv::editor
