/* The cache folder: "Cache" in the Settings folder, where the program and plug-ins keep files
   made from other files, and its index "cacheinfo.json", which records when each cached file was
   last used and, optionally, the source it was made from and that source's modification date.
   Main thread. */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

/* The cache folder's path id (made on first use); 0 while it cannot be had. */
KIV_EXPORT short kivcache_getpath(void);
/* 1 when the index has the cached file and, with a source (path id not 0), the entry was made
   from that very file at its present modification date; else 0. */
KIV_EXPORT long kivcache_checkfile(const char* cachedname, short sourcepath, const char* sourcename);
/* Records a use of the cached file, and with a source its absolute path and modification date;
   the index is written at once. */
KIV_EXPORT void kivcache_usefile(const char* cachedname, short sourcepath, const char* sourcename);

KIV_END_C
