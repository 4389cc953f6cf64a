// The SQL access layer: engine objects made by name with attribute arguments, SQL text
// formatted here, and the engine's methods called through pointers looked up once.
#include "database/db.h"
#include "database/db_arguments.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"

namespace {

// Runs SQL on an engine that is reached purely by name. Start-up makes a throwaway database and
// result, asks them for their methods and keeps the pointers in one shared table; later calls test
// their object and the pointer they need before going through it, so a missing method gives a
// failure or empty answer instead of a crash. Formatted queries are written into a fixed buffer of
// this size and then take the same path as direct ones. Databases are made from a list of
// attribute names and values, built separately from the opening itself.
constexpr size_t kQueryBytes = 4096;

using exec_fn = t_atom_long (*)(object*, const char*, object**);
using lastid_fn = t_atom_long (*)(object*, t_atom_long*);
using plain_fn = t_atom_long (*)(object*);
using createview_fn = object* (*)(object*, symbol*);
using removeview_fn = void (*)(object*, object*);
using getresult_fn = object* (*)(object*, symbol*);
using record_fn = char** (*)(object*);
using count_fn = t_atom_long (*)(object*);
using fieldname_fn = char* (*)(object*, t_atom_long);
using value_fn = char* (*)(object*, t_atom_long, t_atom_long);

// A null pointer means that the method was not found or not yet looked up, so a default-made table
// is the state before db_init and after db_deinit.
struct DbEngine {
    bool initialised = false;
    exec_fn execstring = nullptr;
    lastid_fn getlastinsertid = nullptr;
    plain_fn starttransaction = nullptr, endtransaction = nullptr, flush = nullptr;
    createview_fn createview = nullptr;
    removeview_fn removeview = nullptr;
    getresult_fn getresult = nullptr;
    record_fn nextrecord = nullptr;
    plain_fn reset = nullptr, clear = nullptr;
    count_fn numrecords = nullptr, numfields = nullptr;
    fieldname_fn fieldnamebyindex = nullptr;
    value_fn valuebyindex = nullptr;
};

// Written by db_init and db_deinit and read by the other calls without a lock, so neither may run
// while another thread is using the layer.
DbEngine s_engine;

// A name the object lacks may come back as the stub method_false, which is turned into null here
// so that callers need a single test. The cast is unchecked: F has to match the arguments the
// engine's method really takes.
template <typename F>
F lookup(object* x, const char* name)
{
    const method m = object_getmethod(x, gensym(name));
    return m == reinterpret_cast<method>(&method_false) ? nullptr : reinterpret_cast<F>(m);
}

// The atoms alternate between an "@name" symbol and its value, as db_open_arguments lays them out.
object* make_db(std::vector<atom>& args)
{
    return static_cast<object*>(
        object_new_typed(gensym("nobox"), gensym("sqlite"), static_cast<t_atom_long>(args.size()), args.data()));
}

void push_sym(std::vector<atom>& args, const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    args.push_back(a);
}

void push_long(std::vector<atom>& args, t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    args.push_back(a);
}

// -1 when the text did not fit.
t_kiv_err format_query(char (&text)[kQueryBytes], const char* fmt, va_list args)
{
    // vsnprintf answers the length the whole text needs without its end byte, so 4,095 characters
    // fit and 4,096 do not. A cut statement could still be valid SQL with another meaning, so it
    // is refused and not run.
    const int n = std::vsnprintf(text, sizeof text, fmt, args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        cpost("DB: Query Overrun!\n");
        return -1;
    }
    return 0;
}

t_kiv_err run(t_database* db, t_db_result** result, const char* sql)
{
    // Cleared before any check, so a failed call leaves null and not an old pointer. A result the
    // caller still holds there is overwritten, not freed.
    if (result)
        *result = nullptr;
    if (!db || !s_engine.execstring)
        return -1;
    return s_engine.execstring(db, sql, result);
}

// Formats the text once and runs it; silent turns the database's "log" off meanwhile.
t_kiv_err query_formatted(t_database* db, t_db_result** result, bool silent, const char* fmt, va_list args)
{
    // Repeated from run because the returns below can leave before run is reached.
    if (result)
        *result = nullptr;
    if (!db)
        return -1;
    char text[kQueryBytes];
    if (format_query(text, fmt, args) != 0)
        return -1;
    if (!silent)
        return run(db, result, text);
    // The text is already formatted here, so no early return can leave the log switched off. The
    // old value is put back whether or not the query succeeded, which keeps a log that was off
    // before the call off.
    const t_atom_long log = object_attr_getlong(db, gensym("log"));
    object_attr_setlong(db, gensym("log"), 0);
    const t_kiv_err r = run(db, result, text);
    object_attr_setlong(db, gensym("log"), log);
    return r;
}

// An SQL identifier in double quotes, inner quotes doubled.
std::string quoted_identifier(const char* name)
{
    // For example a"b becomes "a""b", which SQL reads as one name.
    std::string out = "\"";
    for (const char* p = name; *p; ++p) {
        if (*p == '"')
            out += '"';
        out += *p;
    }
    return out + '"';
}

t_kiv_err plain_call(plain_fn fn, t_database* db)
{
    return db && fn ? fn(db) : -1;
}

}  // namespace

extern "C" {

void db_init(void)
{
    // A second call changes nothing; after a failed one the flag is still false, so the lookup can
    // be tried again.
    if (s_engine.initialised)
        return;
    std::vector<atom> args;
    // This database exists just to be asked for its methods and is freed at the end.
    push_sym(args, "@db");
    push_sym(args, "template");
    object* db = make_db(args);
    object* result = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("sqlite_result"), 0, nullptr));
    if (!db || !result) {
        if (db)
            object_free(db);
        if (result)
            object_free(result);
        return;
    }
    // Filled as a local copy and stored at the end, so the shared table goes from empty to
    // complete in one step.
    DbEngine e;
    e.execstring = lookup<exec_fn>(db, "execstring");
    e.getlastinsertid = lookup<lastid_fn>(db, "getlastinsertid");
    e.starttransaction = lookup<plain_fn>(db, "starttransaction");
    e.endtransaction = lookup<plain_fn>(db, "endtransaction");
    e.flush = lookup<plain_fn>(db, "flush");
    e.createview = lookup<createview_fn>(db, "createview");
    e.removeview = lookup<removeview_fn>(db, "removeview");
    // getresult is a method of views, and a view can be had only from a database. Both methods are
    // required so that the trial view can be removed again; otherwise getresult stays null and
    // db_view_getresult hands out null.
    if (e.createview && e.removeview) {
        if (object* view = e.createview(db, gensym(""))) {
            e.getresult = lookup<getresult_fn>(view, "getresult");
            e.removeview(db, view);
        }
    }
    e.nextrecord = lookup<record_fn>(result, "nextrecord");
    e.reset = lookup<plain_fn>(result, "reset");
    e.clear = lookup<plain_fn>(result, "clear");
    e.numrecords = lookup<count_fn>(result, "numrecords");
    e.numfields = lookup<count_fn>(result, "numfields");
    e.fieldnamebyindex = lookup<fieldname_fn>(result, "fieldnamebyindex");
    e.valuebyindex = lookup<value_fn>(result, "valuebyindex");
    // Set even when single lookups gave null, which is why each call still tests its own pointer.
    e.initialised = true;
    object_free(result);
    object_free(db);
    s_engine = e;
}

// Open databases are not closed here. Queries on them answer -1 afterwards, but db_close still
// frees them, since it does not use the table.
void db_deinit(void)
{
    s_engine = DbEngine{};
}

t_kiv_err db_open(symbol* dbname, const char* fullpath, t_database** db)
{
    return db_open_ext(dbname, fullpath, db, 0);
}

t_kiv_err db_open_ext(symbol* dbname, const char* fullpath, t_database** db, long flags)
{
    if (!db)
        return -1;
    // The caller's pointer must be null or a live database on entry, because whatever it holds is
    // freed. The old database is gone even when the new one then fails to open.
    if (*db)
        object_free(*db);
    *db = nullptr;
    if (!s_engine.initialised)
        return -1;
    std::vector<atom> args;
    if (!kiv::app::db_open_arguments(dbname, fullpath, flags, args))
        return -1;
    *db = make_db(args);
    return *db ? 0 : -1;
}

t_kiv_err db_close(t_database** db)
{
    // Clearing the pointer makes a second close of the same variable do nothing.
    if (db && *db) {
        object_free(*db);
        *db = nullptr;
    }
    return 0;
}

t_kiv_err db_query_direct(t_database* db, t_db_result** result, const char* sql)
{
    // The text is passed on unformatted, so percent signs stand for themselves and the 4,096-byte
    // limit does not apply.
    return run(db, result, sql);
}

// A literal percent sign in the text has to be written twice, as in LIKE '%%x%%'.
t_kiv_err db_query(t_database* db, t_db_result** result, const char* sql, ...)
{
    va_list args;
    va_start(args, sql);
    const t_kiv_err err = query_formatted(db, result, false, sql, args);
    va_end(args);
    return err;
}

t_kiv_err db_query_silent(t_database* db, t_db_result** result, const char* sql, ...)
{
    va_list args;
    va_start(args, sql);
    const t_kiv_err err = query_formatted(db, result, true, sql, args);
    va_end(args);
    return err;
}

t_kiv_err db_query_getlastinsertid(t_database* db, long* id)
{
    // The answer is 0 even without a database or method; the id then reads 0.
    t_atom_long value = 0;
    if (db && s_engine.getlastinsertid)
        s_engine.getlastinsertid(db, &value);
    if (id)
        *id = static_cast<long>(value);
    return 0;
}

t_kiv_err db_query_table_new(t_database* db, const char* tablename)
{
    if (!tablename)
        return -1;
    // The key column is the table name less one final "s", plus "_id": "files" gives "file_id",
    // "class" gives "clas_id". At most 255 characters of the name go into the key, while the table
    // keeps its whole name.
    std::string key(tablename, strnlen(tablename, 255));
    if (!key.empty() && key.back() == 's')
        key.pop_back();
    key += "_id";
    return db_query(db, nullptr, "CREATE TABLE IF NOT EXISTS %s ( %s INTEGER PRIMARY KEY NOT NULL )",
                    quoted_identifier(tablename).c_str(), quoted_identifier(key.c_str()).c_str());
}

t_kiv_err db_query_table_addcolumn(t_database* db, const char* tablename, const char* columnname,
                                   const char* columntype, const char* flags)
{
    if (!tablename || !columnname || !columntype)
        return -1;
    const std::string table = quoted_identifier(tablename);
    const std::string column = quoted_identifier(columnname);
    // Type and flags go in unquoted, so they can hold SQL such as NOT NULL DEFAULT 0. SQLite
    // refuses a column that already exists; that failure reaches the caller as the return value,
    // with "log" off meanwhile.
    if (flags)
        return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s %s", table.c_str(), column.c_str(),
                               columntype, flags);
    return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s", table.c_str(), column.c_str(),
                           columntype);
}

t_kiv_err db_transaction_start(t_database* db)
{
    return plain_call(s_engine.starttransaction, db);
}

t_kiv_err db_transaction_end(t_database* db)
{
    return plain_call(s_engine.endtransaction, db);
}

t_kiv_err db_transaction_flush(t_database* db)
{
    return plain_call(s_engine.flush, db);
}

t_kiv_err db_view_create(t_database* db, const char* sql, t_db_view** view)
{
    if (!view)
        return -1;
    *view = nullptr;
    // Null and empty text both become a null symbol, giving a view whose query can be set later
    // with db_view_setquery.
    if (db && s_engine.createview)
        *view = s_engine.createview(db, sql && *sql ? gensym(sql) : nullptr);
    return *view ? 0 : -1;
}

t_kiv_err db_view_remove(t_database* db, t_db_view** view)
{
    if (!view)
        return 0;
    // The view goes back to the database that made it and is not freed directly. The caller's
    // pointer is cleared even when the engine could not be called.
    if (db && *view && s_engine.removeview)
        s_engine.removeview(db, *view);
    *view = nullptr;
    return 0;
}

t_kiv_err db_view_getresult(t_db_view* view, t_db_result** result)
{
    // A view without a result still answers 0, so callers have to test *result as well.
    if (!result)
        return -1;
    *result = view && s_engine.getresult ? s_engine.getresult(view, gensym("getresult")) : nullptr;
    return 0;
}

t_kiv_err db_view_setquery(t_db_view* view, const char* sql)
{
    if (!view)
        return -1;
    // Set as an attribute, so this works without the method table; null text becomes an empty
    // query.
    return object_attr_setsym(view, gensym("query"), gensym(sql ? sql : ""));
}

char** db_result_nextrecord(t_db_result* result)
{
    return result && s_engine.nextrecord ? s_engine.nextrecord(result) : nullptr;
}

void db_result_reset(t_db_result* result)
{
    if (result && s_engine.reset)
        s_engine.reset(result);
}

void db_result_clear(t_db_result* result)
{
    if (result && s_engine.clear)
        s_engine.clear(result);
}

long db_result_numrecords(t_db_result* result)
{
    return result && s_engine.numrecords ? static_cast<long>(s_engine.numrecords(result)) : 0;
}

long db_result_numfields(t_db_result* result)
{
    return result && s_engine.numfields ? static_cast<long>(s_engine.numfields(result)) : 0;
}

char* db_result_fieldname(t_db_result* result, long fieldindex)
{
    return result && s_engine.fieldnamebyindex ? s_engine.fieldnamebyindex(result, fieldindex) : nullptr;
}

char* db_result_string(t_db_result* result, long recordindex, long fieldindex)
{
    return result && s_engine.valuebyindex ? s_engine.valuebyindex(result, recordindex, fieldindex) : nullptr;
}

// Reads the leading number of the text: "12abc" gives 12. A missing value, text without a number
// and a stored "0" all give 0, so use db_result_string to tell them apart.
long db_result_long(t_db_result* result, long recordindex, long fieldindex)
{
    long value = 0;
    if (const char* text = db_result_string(result, recordindex, fieldindex))
        std::sscanf(text, "%ld", &value);
    return value;
}

float db_result_float(t_db_result* result, long recordindex, long fieldindex)
{
    float value = 0;
    if (const char* text = db_result_string(result, recordindex, fieldindex))
        std::sscanf(text, "%f", &value);
    return value;
}

t_ptr_uint db_result_datetimeinseconds(t_db_result* result, long recordindex, long fieldindex)
{
    t_ptr_uint seconds = 0;
    // A missing value gives 0 directly, while text that is no date is still converted, with all
    // its parts zero.
    if (const char* text = db_result_string(result, recordindex, fieldindex))
        db_util_stringtodate(text, &seconds);
    return seconds;
}

void db_util_stringtodate(const char* string, t_ptr_uint* date)
{
    if (!date)
        return;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Reading stops at the first part that does not match and leaves the rest 0: "2024-03-05"
    // gives that day at 00:00:00.
    if (string)
        std::sscanf(string, "%4u-%2u-%2u %2u:%2u:%2u", &year, &month, &day, &hour, &minute, &second);
    t_datetime dt{};
    dt.year = static_cast<t_int32>(year);
    dt.month = static_cast<t_int32>(month);
    dt.day = static_cast<t_int32>(day);
    dt.hour = static_cast<t_int32>(hour);
    dt.minute = static_cast<t_int32>(minute);
    dt.second = static_cast<t_int32>(second);
    *date = static_cast<t_ptr_uint>(systime_datetoseconds(&dt));
}

void db_util_datetostring(const t_ptr_uint date, char* string)
{
    if (!string)
        return;
    t_datetime dt{};
    systime_secondstodate(static_cast<int64_t>(date), &dt);
    // A four-digit year makes 19 characters plus the end byte, well inside the 32. A shorter year
    // is padded with a space, as in " 987-01-02", which db_util_stringtodate skips when reading it
    // back.
    std::snprintf(string, DB_DATE_TEXT_SIZE, "%4u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(dt.year),
                  static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day), static_cast<unsigned>(dt.hour),
                  static_cast<unsigned>(dt.minute), static_cast<unsigned>(dt.second));
}

}  // extern "C"

namespace kiv::app {

// With a path and the read-only flag the list has eight atoms: "@rambased" 0, "@readonly" 1,
// "@filename" and the path, "@db" and the name. Without a path just the "@db" pair remains and the
// flags are ignored. On failure the list is left empty.
bool db_open_arguments(symbol* dbname, const char* fullpath, long flags, std::vector<atom>& args)
{
    args.clear();
    if (fullpath) {
        char native[MAX_PATH_CHARS];
        if (path_nameconform(fullpath, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
            return false;
        push_sym(args, "@rambased");
        push_long(args, 0);
        if (flags & DB_OPEN_FLAGS_READONLY) {
            push_sym(args, "@readonly");
            push_long(args, 1);
        }
        push_sym(args, "@filename");
        push_sym(args, native);
    }
    push_sym(args, "@db");
    atom name;
    atom_setsym(&name, dbname ? dbname : gensym(""));
    args.push_back(name);
    return true;
}

}  // namespace kiv::app
