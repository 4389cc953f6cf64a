/* Recent items: the two lists of recently used patchers and projects, which nothing fills in
   this program (so they stay empty), and what reads them. Main thread only. */
#pragma once

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Records an opened or created document: nothing is kept. */
void* recent_add(const char* name, short folder, t_fourcc type, long flags);
void recent_save(void);
long recent_initializing(void);
/* New arrays of one symbol atom per entry (sysmem blocks); count 0 and no array when empty. */
KIV_EXPORT void recent_getlist(long* count, atom** out);
KIV_EXPORT void recent_project_getlist(long* count, atom** out);
/* Opens the document by type; the local time in seconds. */
t_atom_long recent_openfile(const char* name, short folder, t_fourcc type);
void* recent_fromname(symbol* fullpath);
void* recent_project_fromname(symbol* fullpath);
/* Adds "recentfile", "recentproject", "sendrecentlist" and "sendrecentprojectlist". */
void kivobj_register_recent(struct kivclass* c);
/* Frees the lists (at quit). */
void recent_free(void);

KIV_END_C
