// The object-collection and reveal hooks the application installs for the editor.
#include "kiv/jcollection_hooks.h"

#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/symbol.h"

namespace {

t_jeditor_collection_hooks s_collection_hooks{};

}  // namespace

extern "C" {

void jeditor_setcollectionhooks(const t_jeditor_collection_hooks* hooks)
{
    s_collection_hooks = hooks ? *hooks : t_jeditor_collection_hooks{};
}

const t_jeditor_collection_hooks* jeditor_collectionhooks(void)
{
    return &s_collection_hooks;
}

symbol* jeditor_boxnamespace(object* box)
{
    auto* p = reinterpret_cast<t_jpatcher*>(box ? jbox_get_patcher(box) : nullptr);
    return p && p->classnamespace && *p->classnamespace->name ? p->classnamespace : gensym("box");
}

}  // extern "C"
