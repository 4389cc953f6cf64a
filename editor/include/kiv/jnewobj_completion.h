/* The sources of object-box completion that other layers provide: the file database's search
   and the user history of typed texts, and the recorder of typed class names. Without them the queries answer what the kernel's name
   table and the registered classes give. */
#ifndef KIV_JNEWOBJ_COMPLETION_H
#define KIV_JNEWOBJ_COMPLETION_H

#include "kiv/dictionary.h"

KIV_BEGIN_C

/* Runs the queries (any of them matching) and appends to the result's "results" one
   dictionary per record, with "_name" and "_kind". 0, or an error that leaves it empty. */
typedef t_kiv_err (*jnewobj_dbsearch_fn)(t_dictionary** queries, long count, t_dictionary* result);
/* Calls visit with each history entry of the kind: its text and recency (higher is newer). */
typedef void (*jnewobj_history_visit_fn)(const char* text, t_atom_long recency, void* context);
typedef void (*jnewobj_history_fn)(symbol* kind, jnewobj_history_visit_fn visit, void* context);

/* Installs the sources (null: none). */
KIV_EXPORT void jnewobj_set_completion_sources(jnewobj_dbsearch_fn search, jnewobj_history_fn history);

/* Records a class name typed into an object box under the history key. */
typedef void (*jnewobj_history_add_fn)(symbol* key, symbol* text);
/* Installs the recorder (null: none). */
KIV_EXPORT void jnewobj_set_history_recorder(jnewobj_history_add_fn add);

KIV_END_C

#endif
