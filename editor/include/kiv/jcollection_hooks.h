/* What the editor hands to the object collections (new boxes and confirmed object-box texts)
   and how the inspector reveals its objects; the application installs them. An empty entry
   does nothing. */
#ifndef KIV_JCOLLECTION_HOOKS_H
#define KIV_JCOLLECTION_HOOKS_H

#include "kiv/objectlist.h"

KIV_BEGIN_C

typedef struct _jeditor_collection_hooks {
    void (*addobject)(symbol* classnamespace, symbol* list, object* box);
    void (*addtext)(symbol* classnamespace, symbol* kind, symbol* list, symbol* text);
    void (*showlist)(t_objectlist* list);
} t_jeditor_collection_hooks;

/* Installs the hooks (copied; null: none). */
KIV_EXPORT void jeditor_setcollectionhooks(const t_jeditor_collection_hooks* hooks);
/* The installed hooks, never null. */
const t_jeditor_collection_hooks* jeditor_collectionhooks(void);
/* The class namespace of the box's patcher ("box" when it has none). */
symbol* jeditor_boxnamespace(object* box);

KIV_END_C

#endif
