/* The project file: a project written as a dictionary and read back from one. */
#pragma once

#include "projects/project.h"

struct kivclass;

KIV_BEGIN_C

/* One saved search-path entry as read. */
typedef struct _project_savedslot {
    symbol* path;
    symbol* label;
    long recursive;
    long enabled;
    long includeincollective;
    struct _dictionary* entry;
    long found;
    long hasrelative;
} t_project_savedslot;

/* A new dictionary the caller owns; null when none can be made. */
struct _dictionary* project_serialize(t_project* x);
/* Applies the dictionary (the caller keeps it). */
void project_deserialize(t_project* x, struct _dictionary* d);
struct _dictionary* project_serialize_contents(t_project* x, long leaveouttoplevel);
struct _dictionary* project_serialize_searchpath(t_project* x);
void project_deserialize_contents(t_project* x, struct _dictionary* contents);
void project_deserialize_searchpath(t_project* x, struct _dictionary* searchpath);
void project_searchpath_getproperties(t_project* x, struct _dictionary* entry, t_project_savedslot* out);
/* The key's string conformed, as a new block (sysmem_freeptr); null when absent or no text. */
char* project_dictionary_getconformedstring(struct _dictionary* d, symbol* key);

KIV_END_C

/* "serialize" and "deserialize". */
void project_file_addmethods(kivclass* c);
/* A project being freed is no longer freed by a deferred call. */
void project_forget_pending_free(t_project* x);
/* "notify" and "filechanged". */
void project_items_addmethods(kivclass* c);
