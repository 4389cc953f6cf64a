// Stand-in for the patcher's named-box lookup, replaced at merge by the tree-walk lookups.
#include "box/jbox_internal.h"
#include "kiv/jtraverse.h"

extern "C" t_jbox* jpatcher_getnamedbox(t_jpatcher* p, symbol* name)
{
    return kiv::patcher::box_from_varname(p, name);
}
