/* Documentation services the model calls: opening a class's help and the hover-help text.
   The documentation browser installs them; without it, help opens nothing and there is no
   hover text. */
#ifndef KIV_JDOCS_H
#define KIV_JDOCS_H

#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _jdocs_hooks {
    void (*openhelp)(const char* classname);
    /* 0 and a text the caller frees with sysmem_freeptr, or -1. */
    t_kiv_err (*getmessage)(symbol* classname, symbol* key, char** text);
} t_jdocs_hooks;

/* Opens the help of the class; nothing without a documentation browser. */
KIV_EXPORT void classname_openhelp(const char* classname);
/* The hover text for the class and key into *text (the caller frees it with sysmem_freeptr);
   -1 and *text null when there is none. */
KIV_EXPORT t_kiv_err jclue_getmessage(symbol* classname, symbol* key, char** text);

/* Installs the services (null: none); the previous ones are returned. */
KIV_EXPORT t_jdocs_hooks jdocs_sethooks(const t_jdocs_hooks* hooks);

KIV_END_C

#endif
