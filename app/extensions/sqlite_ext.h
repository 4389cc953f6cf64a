/* The "sqlite" and "sqlite_result" classes of "nobox": an SQL database and a query's result
   over libsqlite3, reached by name through the db_ functions. A database takes the attributes
   "@db" (name), "@filename" (native path; none or "@rambased" 1: in memory), "@readonly" and
   "log" (failing statements are posted). */
#pragma once

#include "kiv/object.h"

KIV_BEGIN_C

/* Registers the classes once (does nothing in a build without libsqlite3). */
void sqlite_ext_initclass(void);

KIV_END_C
