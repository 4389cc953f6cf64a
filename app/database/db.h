/* The SQL access layer of the plug-in interface: databases, results and views of the engine
   classes "sqlite" and "sqlite_result" of "nobox", whose methods are looked up once by db_init.
   Without the engine, db_open answers -1 and the other calls answer -1, null or nothing.
   A database or result is used from one thread at a time. */
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef object t_database;
typedef object t_db_result;
typedef object t_db_view;

/* Looks the engine's methods up, once. */
KIV_EXPORT void db_init(void);
/* Forgets the methods (db_init looks them up again). */
void db_deinit(void);

/* Flag of db_open_ext: open the file read-only. */
#define DB_OPEN_FLAGS_READONLY 1

KIV_EXPORT t_kiv_err db_open(symbol* dbname, const char* fullpath, t_database** db);
KIV_EXPORT t_kiv_err db_open_ext(symbol* dbname, const char* fullpath, t_database** db, long flags);
KIV_EXPORT t_kiv_err db_close(t_database** db);

KIV_EXPORT t_kiv_err db_query_direct(t_database* db, t_db_result** result, const char* sql);
/* Formats the SQL (printf) into 4,096 bytes and runs it; -1 for a null database or longer text.
   Values from outside go through kivdb_escape_singlequotes inside single quotes. */
KIV_EXPORT t_kiv_err db_query(t_database* db, t_db_result** result, const char* sql, ...)
    __attribute__((format(printf, 3, 4)));
/* As db_query with the database's "log" off while it runs. */
KIV_EXPORT t_kiv_err db_query_silent(t_database* db, t_db_result** result, const char* sql, ...)
    __attribute__((format(printf, 3, 4)));
KIV_EXPORT t_kiv_err db_query_getlastinsertid(t_database* db, long* id);
/* Table and column names are quoted as SQL identifiers; coltype and extra are SQL text. */
KIV_EXPORT t_kiv_err db_query_table_new(t_database* db, const char* tablename);
KIV_EXPORT t_kiv_err db_query_table_addcolumn(t_database* db, const char* tablename, const char* columnname,
                                              const char* columntype, const char* flags);

KIV_EXPORT t_kiv_err db_transaction_start(t_database* db);
KIV_EXPORT t_kiv_err db_transaction_end(t_database* db);
KIV_EXPORT t_kiv_err db_transaction_flush(t_database* db);

KIV_EXPORT t_kiv_err db_view_create(t_database* db, const char* sql, t_db_view** view);
KIV_EXPORT t_kiv_err db_view_remove(t_database* db, t_db_view** view);
KIV_EXPORT t_kiv_err db_view_getresult(t_db_view* view, t_db_result** result);
KIV_EXPORT t_kiv_err db_view_setquery(t_db_view* view, const char* sql);

/* The next record (one C string per field, null for no value), or null at the end. */
KIV_EXPORT char** db_result_nextrecord(t_db_result* result);
KIV_EXPORT void db_result_reset(t_db_result* result);
KIV_EXPORT void db_result_clear(t_db_result* result);
KIV_EXPORT long db_result_numrecords(t_db_result* result);
KIV_EXPORT long db_result_numfields(t_db_result* result);
KIV_EXPORT char* db_result_fieldname(t_db_result* result, long fieldindex);
KIV_EXPORT char* db_result_string(t_db_result* result, long recordindex, long fieldindex);
KIV_EXPORT long db_result_long(t_db_result* result, long recordindex, long fieldindex);
KIV_EXPORT float db_result_float(t_db_result* result, long recordindex, long fieldindex);
KIV_EXPORT t_ptr_uint db_result_datetimeinseconds(t_db_result* result, long recordindex, long fieldindex);

/* Date text "YYYY-MM-DD hh:mm:ss" and seconds since 1904 (local time). */
KIV_EXPORT void db_util_stringtodate(const char* string, t_ptr_uint* date);
/* string holds at least DB_DATE_TEXT_SIZE bytes. */
#define DB_DATE_TEXT_SIZE 32
KIV_EXPORT void db_util_datetostring(const t_ptr_uint date, char* string);

KIV_END_C
