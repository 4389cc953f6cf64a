// The SQL extension classes over libsqlite3. A result holds every row of the last statement
// that has columns, as text (null for SQL NULL). A view keeps its database and a "query"; a
// database freed before its views leaves them without one.
#include "extensions/sqlite_ext.h"

#ifdef KIV_HAVE_SQLITE

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace {

// Gives other code SQL access through three registered classes: a database, the views it makes and
// the results that queries fill. Statements from a database or a view all go through run_sql,
// which gets its connection from db_handle and copies column names and text into a SqliteRows. A
// result therefore needs neither the statement nor the connection afterwards and can outlive its
// database. Views and their database point at each other, so each side's free function clears the
// other's pointer. The class pointers here are set by sqlite_ext_initclass, which must run before
// an object is made.
kivclass* s_db_class = nullptr;
kivclass* s_result_class = nullptr;
kivclass* s_view_class = nullptr;

struct t_sqlite_view;

struct t_sqlite {
    object ob;
    // Appears only in the error text when an in-memory database fails to open; it does not choose
    // what is opened.
    symbol* db;
    symbol* filename;
    // Nonzero keeps the database in memory even when filename is set.
    t_atom_long rambased;
    t_atom_long readonly;
    // Nonzero posts SQL and open errors to the object; the codes returned are the same either way.
    t_atom_long log;
    // Null until the first call that needs the database, and null again after a failed open.
    sqlite3* handle;
    std::vector<t_sqlite_view*>* views;  // made by createview, not yet freed
};

// Each row holds one value per entry in fields, in the same order.
struct SqliteRows {
    std::vector<std::string> fields;
    std::vector<std::vector<std::optional<std::string>>> rows;
    // Index of the row nextrecord hands out next; equal to the row count once all are read.
    size_t next = 0;
    std::vector<const char*> record;  // the last record handed out
};

struct t_sqlite_result {
    object ob;
    // Held by pointer because object_alloc knows only the class, so no C++ constructor would run
    // for vectors placed in the object itself.
    SqliteRows* rows;
};

struct t_sqlite_view {
    object ob;
    t_sqlite* db;
    symbol* query;
};

// The cast drops the signature, so a caller reaching the function by name must pass exactly the
// parameters it declares.
template <typename F>
method ext_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void* as_word(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

t_sqlite_result* result_make()
{
    auto* r = static_cast<t_sqlite_result*>(object_alloc(s_result_class));
    if (r)
        r->rows = new SqliteRows;
    return r;
}

void* result_new()
{
    return result_make();
}

void result_free(t_sqlite_result* r)
{
    delete r->rows;
    r->rows = nullptr;
}

// Opens the database the attributes name, once.
sqlite3* db_handle(t_sqlite* x)
{
    // Opening waits for first use, so attributes set before then still count; changing filename,
    // rambased or readonly later has no effect on an open handle.
    if (x->handle)
        return x->handle;
    const bool on_disk = !x->rambased && x->filename && *x->filename->name;
    const int flags = x->readonly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(on_disk ? x->filename->name : ":memory:", &x->handle, flags, nullptr) != SQLITE_OK) {
        if (x->log)
            object_error(&x->ob, "can't open database %s: %s", on_disk ? x->filename->name : x->db->name,
                         x->handle ? sqlite3_errmsg(x->handle) : "out of memory");
        // SQLite usually hands back a handle even when opening fails, and it must be closed;
        // closing null does nothing. Clearing the pointer lets the next call try again.
        sqlite3_close(x->handle);
        x->handle = nullptr;
    }
    return x->handle;
}

// Runs every statement of the text; the columns and rows of the last one that has columns go
// to rows.
int run_sql(t_sqlite* x, const char* sql, SqliteRows* rows)
{
    sqlite3* h = db_handle(x);
    if (!h || !sql)
        return SQLITE_ERROR;
    const char* rest = sql;
    while (rest && *rest) {
        // One pass per statement: prepare compiles only the first and points tail at what follows.
        // With "SELECT 1; SELECT 2, 3" the second pass replaces the first's row, leaving two
        // fields and the single row "2", "3". An error stops the loop, but earlier statements keep
        // their effect unless a transaction is rolled back.
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(h, rest, -1, &st, &tail);
        if (rc != SQLITE_OK) {
            if (x->log)
                object_error(&x->ob, "%s: %s", sqlite3_errmsg(h), rest);
            // A failed prepare leaves st null, so there is nothing to finalize.
            return rc;
        }
        rest = tail;
        if (!st)
            continue;  // blanks or a comment
        const int n = sqlite3_column_count(st);
        // A statement that returns columns replaces what an earlier one returned.
        if (rows && n > 0) {
            rows->fields.clear();
            rows->rows.clear();
            for (int i = 0; i < n; ++i)
                rows->fields.emplace_back(sqlite3_column_name(st, i));
        }
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Stepping goes on without a place for rows, since the statement must run to its end
            // to take full effect.
            if (!rows)
                continue;
            auto& row = rows->rows.emplace_back();
            for (int i = 0; i < n; ++i) {
                // The text belongs to SQLite and lasts only until the next step or finalize, hence
                // the copy. Null must be tested first, as a std::string cannot be built from it.
                const auto* text = sqlite3_column_text(st, i);
                if (text)
                    row.emplace_back(reinterpret_cast<const char*>(text));
                else
                    row.emplace_back(std::nullopt);
            }
        }
        // Finalizing comes before the error check so that a failed statement is released too; an
        // open statement would make sqlite3_close refuse.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            if (x->log)
                object_error(&x->ob, "%s", sqlite3_errmsg(h));
            return rc;
        }
    }
    return SQLITE_OK;
}

// Answers the SQLite code, 0 for success. The result is handed out even when the SQL fails, and
// may then be empty or hold rows read before the error; nothing here keeps it, so it is the
// caller's to free. With a null out, rows are dropped.
void* db_execstring(t_sqlite* x, const char* sql, t_sqlite_result** out)
{
    t_sqlite_result* r = out ? result_make() : nullptr;
    if (out)
        *out = r;
    return as_word(run_sql(x, sql, r ? r->rows : nullptr));
}

// Opens the database if need be. The id is 0 when that fails or when nothing has been inserted on
// this connection.
void* db_getlastinsertid(t_sqlite* x, t_atom_long* id)
{
    sqlite3* h = db_handle(x);
    if (id)
        *id = h ? sqlite3_last_insert_rowid(h) : 0;
    return as_word(h ? 0 : 1);
}

void* db_starttransaction(t_sqlite* x)
{
    return as_word(run_sql(x, "BEGIN", nullptr));
}

void* db_endtransaction(t_sqlite* x)
{
    return as_word(run_sql(x, "COMMIT", nullptr));
}

// Every statement is written when it completes.
void* db_flush(t_sqlite* x)
{
    // Issues no SQL, so a transaction begun with starttransaction stays open.
    return as_word(db_handle(x) ? 0 : 1);
}

void* db_createview(t_sqlite* x, symbol* sql)
{
    auto* v = static_cast<t_sqlite_view*>(object_alloc(s_view_class));
    if (v) {
        v->db = x;
        v->query = sql ? sql : gensym("");
        // Listed so that db_free can detach the view.
        x->views->push_back(v);
    }
    return v;
}

void view_free(t_sqlite_view* v)
{
    // The pointer is null when the database went first; otherwise the view must leave the list, or
    // db_free would write to freed memory.
    if (v->db)
        std::erase(*v->db->views, v);
    v->db = nullptr;
}

// The receiver is not consulted: the view finds its own database when freed.
void* db_removeview(t_sqlite*, t_sqlite_view* v)
{
    if (v)
        object_free(v);
    return nullptr;
}

// Runs the query afresh on each call, so a changed "query" attribute counts from the next one. The
// SQL code is dropped: a failure, an empty query or a lost database still yields a result object.
void* view_getresult(t_sqlite_view* v, symbol*)
{
    t_sqlite_result* r = result_make();
    if (r && v->db && v->query && *v->query->name)
        run_sql(v->db, v->query->name, r->rows);
    return r;
}

// Answers an array of numfields pointers, null for SQL NULL, or null past the last row. The array
// is reused by the next call, while the strings stay until the result is cleared or freed.
void* result_nextrecord(t_sqlite_result* r)
{
    SqliteRows& rows = *r->rows;
    if (rows.next >= rows.rows.size())
        return nullptr;
    rows.record.clear();
    for (const auto& value : rows.rows[rows.next])
        rows.record.push_back(value ? value->c_str() : nullptr);
    ++rows.next;
    return rows.record.data();
}

void* result_reset(t_sqlite_result* r)
{
    r->rows->next = 0;
    return nullptr;
}

void* result_clear(t_sqlite_result* r)
{
    *r->rows = SqliteRows{};
    return nullptr;
}

void* result_numrecords(t_sqlite_result* r)
{
    return as_word(static_cast<t_atom_long>(r->rows->rows.size()));
}

void* result_numfields(t_sqlite_result* r)
{
    return as_word(static_cast<t_atom_long>(r->rows->fields.size()));
}

void* result_fieldnamebyindex(t_sqlite_result* r, t_atom_long index)
{
    const auto& fields = r->rows->fields;
    return index >= 0 && static_cast<size_t>(index) < fields.size() ? const_cast<char*>(fields[index].c_str())
                                                                     : nullptr;
}

// Both indexes start at 0. Null means either an index out of range or SQL NULL; compare with
// numrecords and numfields to tell them apart.
void* result_valuebyindex(t_sqlite_result* r, t_atom_long record, t_atom_long field)
{
    const auto& rows = r->rows->rows;
    if (record < 0 || static_cast<size_t>(record) >= rows.size())
        return nullptr;
    const auto& row = rows[record];
    if (field < 0 || static_cast<size_t>(field) >= row.size() || !row[field])
        return nullptr;
    return const_cast<char*>(row[field]->c_str());
}

void* db_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_sqlite*>(object_alloc(s_db_class));
    if (!x)
        return nullptr;
    x->db = gensym("");
    x->filename = gensym("");
    x->log = 1;
    x->views = new std::vector<t_sqlite_view*>;
    // Comes after the defaults so that attributes given as arguments override them, such as log,
    // which is otherwise on.
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void db_free(t_sqlite* x)
{
    // Views may outlive the database, so they are detached before the list goes; their getresult
    // then answers empty results.
    for (t_sqlite_view* v : *x->views)
        v->db = nullptr;
    delete x->views;
    x->views = nullptr;
    sqlite3_close(x->handle);
    x->handle = nullptr;
}

void add_offset_attr(kivclass* c, const char* name, const char* type, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

// Takes null, so a failed class_new passes straight through, and frees a class that could not be
// registered.
kivclass* register_class(kivclass* c)
{
    if (!c)
        return nullptr;
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

}  // namespace

extern "C" void sqlite_ext_initclass(void)
{
    if (s_db_class && class_getifloaded(gensym("nobox"), gensym("sqlite")) == s_db_class)
        return;
    kivclass* r = class_new("sqlite_result", ext_method(&result_new), ext_method(&result_free), sizeof(t_sqlite_result), nullptr, 0);
    if (r) {
        class_addmethod(r, ext_method(&result_nextrecord), "nextrecord", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_reset), "reset", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_clear), "clear", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_numrecords), "numrecords", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_numfields), "numfields", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_fieldnamebyindex), "fieldnamebyindex", atomtype_cant, 0);
        class_addmethod(r, ext_method(&result_valuebyindex), "valuebyindex", atomtype_cant, 0);
    }
    s_result_class = register_class(r);
    kivclass* v = class_new("sqlite_view", nullptr, ext_method(&view_free), sizeof(t_sqlite_view), nullptr, 0);
    if (v) {
        class_addmethod(v, ext_method(&view_getresult), "getresult", atomtype_cant, 0);
        add_offset_attr(v, "query", "symbol", offsetof(t_sqlite_view, query));
    }
    s_view_class = register_class(v);
    // The database class depends on both others, as execstring makes results and createview makes
    // views, so it is registered last and only when they exist.
    if (!s_result_class || !s_view_class)
        return;
    kivclass* c = class_new("sqlite", ext_method(&db_new), ext_method(&db_free), sizeof(t_sqlite), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return;
    class_addmethod(c, ext_method(&db_execstring), "execstring", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_getlastinsertid), "getlastinsertid", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_starttransaction), "starttransaction", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_endtransaction), "endtransaction", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_flush), "flush", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_createview), "createview", atomtype_cant, 0);
    class_addmethod(c, ext_method(&db_removeview), "removeview", atomtype_cant, 0);
    add_offset_attr(c, "db", "symbol", offsetof(t_sqlite, db));
    add_offset_attr(c, "filename", "symbol", offsetof(t_sqlite, filename));
    add_offset_attr(c, "rambased", "long", offsetof(t_sqlite, rambased));
    add_offset_attr(c, "readonly", "long", offsetof(t_sqlite, readonly));
    add_offset_attr(c, "log", "long", offsetof(t_sqlite, log));
    s_db_class = register_class(c);
}

#else

// Built without SQLite, the function still exists for its callers but registers no classes.
extern "C" void sqlite_ext_initclass(void) {}

#endif
