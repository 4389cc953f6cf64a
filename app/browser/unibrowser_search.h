/* The file browser's searches: the search language turned into SQL over the file database's
   table "_things", and the special searches beside it (collections, recent files, completion,
   snippets, the collection listing, the object of the day, collection membership). Results are
   stored under "sqlresult" in the caller's dictionary. Main thread only. */
#pragma once

#include "collections/collection.h"
#include "kiv/dictionary.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Makes the symbols and publishes unibrowser_search_ootd in the binding of
   "##unibrowser_search_ootd##"; again after a new kernel run. */
void unibrowser_search_initclass(void);
/* A full search: 0 with "sqlresult" (one dictionary of strings per row), "optimized" and
   "elements" stored; -1 (nothing stored) for no term, no condition or a failed query. */
KIV_EXPORT t_kiv_err unibrowser_search_dosearch(const char* text, t_dictionary* d);
/* Completion of the element being typed (after the last comma): mode 0 file names, 1 tags,
   2 collection names (answers 1); -1 on failure. */
KIV_EXPORT t_kiv_err unibrowser_search_autocomplete_dosearch(t_atom_long mode, const char* text, t_dictionary* d);
/* Snippets by database id (non-zero) or by name: each snippetinfo stored under its file name;
   0 when one was stored, else -1. */
KIV_EXPORT t_kiv_err unibrowser_search_snippets_dosearch(t_atom_long id, const char* text, t_dictionary* d,
                                                         t_atom_long exact);
/* The snippetinfo of the snippet file found by name on the search path with its database id,
   as a new dictionary; null when not found or not in the database. */
KIV_EXPORT t_dictionary* unibrowser_search_getsnippetdictionary(const char* name);
/* "factory", "collections" and "packages" of every collection; -1 in every case. */
KIV_EXPORT t_kiv_err unibrowser_search_collection_getall(t_dictionary* d);
/* The object of the day ("name", "description"), the same all day: the query's result code. */
t_kiv_err unibrowser_search_ootd(t_dictionary* d);
/* A new dictionary through out: one long 1 per file name the collection holds. */
void collection_maketestdictionary(t_collection* collection, t_dictionary** out);

KIV_END_C
