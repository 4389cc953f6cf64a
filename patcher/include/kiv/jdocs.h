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
    /* 0 with the entry's headline and text (names of symbols, never freed), or -1. */
    t_kiv_err (*getmessage)(const char* classname, const char* id, char** head, char** text);
} t_jdocs_hooks;

/* Opens the help of the class; nothing without a documentation browser. */
KIV_EXPORT void classname_openhelp(const char* classname);
/* The clue of the class and id: 0 with its headline and text (names of symbols: never freed
   nor changed); -1 leaving both untouched when there is none. */
KIV_EXPORT t_kiv_err jclue_getmessage(const char* classname, const char* id, char** head, char** text);

/* Installs the services (null: none); the previous ones are returned. */
KIV_EXPORT t_jdocs_hooks jdocs_sethooks(const t_jdocs_hooks* hooks);

KIV_END_C

#endif
