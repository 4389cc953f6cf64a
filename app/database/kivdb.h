/* The file database: the SQL queries run on an index of the search path's files (the table
   "_things", see kivdb_index.h), rebuilt after the search path changed. The dictionary searches,
   user entries and change notifications answer fixed results meaning "nothing there". Quote
   escaping, path conforming, the text of a folder's query and tag sets do real work too. */
#pragma once

#include "database/db.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/string.h"

KIV_BEGIN_C

/* Start-up steps: nothing to set up. */
void kivdb_new(void);
void kivdb_startup(void);
void kivdb_listener_init(void);
object* kivdb_getlistener(void);
/* The empty symbol: no database file. */
symbol* kivdb_getpath(void);

/* Runs the SQL on the index: 0 and a result the caller frees, or -1 (no result) when the
   statement fails or no engine is there. The dictionary searches answer -1. */
KIV_EXPORT t_kiv_err kivdb_query_direct(const char* sql, t_db_result** result);
/* Forgets the index (the end of a run). */
void kivdb_shutdown(void);
KIV_EXPORT t_kiv_err kivdb_query(t_db_result** result, const char* sql, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT t_kiv_err kivdb_search(t_dictionary* search, long options, t_db_result** result);
t_kiv_err kivdb_search_or(t_dictionary* search, long options, t_db_result** result);
KIV_EXPORT t_kiv_err kivdb_search_sprintf(t_db_result** result, const char* sql, ...)
    __attribute__((format(printf, 2, 3)));
const char* kivdb_q52repos(void);
KIV_EXPORT t_int32 kivdb_getstate(void);
long kivdb_getprogress(void);
t_kiv_err kivdb_reset(void);
t_kiv_err kivdb_object_typed(object* x, symbol* s, long ac, atom* av, atom* rv);
t_kiv_err kivdb_addfolder(short path);
t_kiv_err kivdb_addfile(const char* pathname, t_atom_long* id);
t_kiv_err kivdb_removefile(const char* pathname);
void kivdb_removefolder(short path);
KIV_EXPORT void kivdb_tag(const char* pathname, const char* tags);
KIV_EXPORT void kivdb_filter(t_dictionary* filter);
void kivdb_update_setready(long ready);
void kivdb_enablenotifications(long on);
void kivdb_transaction_start(void);
void kivdb_transaction_end(void);
/* A tag set: its dictionary holds each tag as key and value (symbols), in the text's order. */
typedef struct _kivdb_tags {
    t_dictionary* tags;
} t_kivdb_tags;
/* A new empty tag set (kivdb_tags_free), or null. */
t_kivdb_tags* kivdb_tags_new(void);
/* Adds the tags of the separated text, each without the blanks around it; empty ones are left
   out. */
void kivdb_tags_fromstring(t_kivdb_tags* x, const char* text, char separator);
void kivdb_tags_free(t_kivdb_tags* x);
void kivdb_user_singleton_drop(void);
void kivdb_user_singleton_purge(void);
void kivdb_user_singleton_import(t_atomarray* names);
void kivdb_user_singleton_add(const char* pathname);
void kivdb_user_singleton_remove(const char* pathname);
long kivdb_user_singleton_exists(const char* filename);
void* kivdb_user_singleton_getall(void);
void userdb_reset_validatedexterns(void);

/* With a single quote in the text: a new text (the caller frees it with sysmem_freeptr) with
   every single quote doubled, and 1; otherwise *out is the text itself and 0. */
long kivdb_escape_singlequotes(const char* text, char** out);
/* The path name as the database keeps it (out holds MAX_PATH_CHARS). */
void kivdb_pathname_conform(const char* source, char* out);

/* What a folder query may add: a condition, as a new string object, for (owner 0, path). */
typedef t_string* (*t_kivdb_filter_fn)(void* owner, short path);
/* Reports one file of a folder. */
typedef void (*t_kivdb_file_fn)(void* owner, const char* filename, t_fourcc type);
/* Lists the folder's files known to the database of the type mask's kinds (TYPELIST_ flags),
   else matching the filter: with no database none is reported. */
void kivdb_enumerate_path(void* owner, short path, t_kivdb_file_fn report, t_kivdb_filter_fn filter, long typemask);

KIV_END_C
