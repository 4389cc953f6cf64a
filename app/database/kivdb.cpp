// The file database: SQL queries run on the index of the search path's files; the other
// operations give fixed answers.
#include "database/kivdb_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "database/kivdb_index.h"

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/filetypelist.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "objects/app_interfaces_files.h"

namespace {

// Answers file-database calls by running SQL on an index that is kept elsewhere and fetched for
// each query. Calls that report changed folders or files write no rows; most just invalidate the
// index. The kernel reaches the same functions through one static interface object, except for its
// search, which looks through snapshot metadata while the C function of that name always fails.
// Path helpers bring names into the form the index stores, and the enumeration query is built as
// text without being run here.
constexpr const char* kPluginMarks[] = {"Q52_AU:/", "Q52_VST:/", "Q52_VST3:/", "/AudioUnits", "/VSTs", "/VST3s"};
constexpr long kFallbackTypes[] = {PATH_TYPE_Q52, PATH_TYPE_TILDE, PATH_TYPE_RELATIVE, PATH_TYPE_BOOT,
                                   PATH_TYPE_ABSOLUTE};

// Success is judged by the text written, not by the return code, so the buffer is emptied first to
// keep an earlier attempt from counting. It must hold MAX_PATH_CHARS.
bool conformed(const char* source, char* out, long type)
{
    out[0] = 0;
    path_nameconform(source, out, PATH_STYLE_DEFAULT, type);
    return out[0] != 0;
}

// Adds no enclosing quotes: with a single quote, it's becomes it''s.
std::string doubled(const char* text, char quote)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == quote)
            out += quote;
    }
    return out;
}

// The text a "_meta" pattern looks for, as an SQL text literal: the pattern without its
// enclosing percent signs, each doubled double quote standing for one; single quotes doubled.
// The text is matched as it stands (case and every character count).
std::string meta_literal(const char* pattern)
{
    std::string_view text = pattern;
    // A lone "%" is shorter than two characters and stays as the text to look for.
    if (text.size() >= 2 && text.front() == '%' && text.back() == '%')
        text = text.substr(1, text.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain += text[i];
        // The second quote of a pair is skipped, so %say ""it's""% becomes 'say "it''s"'. Of three
        // quotes in a row, the first two make one and the third stands for itself.
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"')
            ++i;
    }
    return "'" + doubled(plain.c_str(), '\'') + "'";
}

// The folders of the index by the path the database keeps, each as its system path.
std::map<std::string, std::string> indexed_folders(short snapshots)
{
    std::map<std::string, std::string> out;
    std::vector<short> folders{snapshots};
    for (t_pathlink* link = g_path_pathlist_search; link; link = link->next)
        folders.push_back(link->path);
    for (short f : folders) {
        char system[MAX_PATH_CHARS] = "";
        // The snapshots folder may be 0, meaning none, and folders without a system path are left
        // out too.
        if (!f || path_topotentialname(f, "", system, 0) != 0)
            continue;
        std::string text = system;
        // Trailing slashes go, but a path that is just "/" keeps its one character.
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        // emplace keeps the first entry of a key, so the snapshots folder, first in the list, wins
        // over a search-path folder with the same stored path.
        out.emplace(kiv::app::kivdb_folder_path(f), text);
    }
    return out;
}

// Snapshot files whose metadata holds every "_meta" pattern of the query, into "results".
t_kiv_err search_snapshots(t_dictionary* result, t_dictionary* query)
{
    long n = 0;
    atom* patterns = nullptr;
    if (!result || !query || dictionary_getatoms(query, gensym("_meta"), &n, &patterns) != 0 || n < 1)
        return -1;
    // Refreshed before the query so that the rows match the snapshot files of this moment; the
    // folder it returns is needed below to translate paths.
    const short snapshots = kiv::app::kivdb_index_refresh_snapshots();
    std::string sql = "SELECT _name, _filename, _path, _status, _meta FROM _things WHERE _kind = 'snapshot' AND _meta IS NOT NULL";
    // The conditions are joined by AND. Atoms that are not symbols add none, so a query holding
    // just numbers finds every snapshot with metadata.
    for (long i = 0; i < n; ++i)
        if (atom_gettype(patterns + i) == atomtype_symbol)
            sql += " AND instr(_meta, " + meta_literal(atom_getsym(patterns + i)->name) + ") > 0";
    t_db_result* rows = nullptr;
    if (kivdb_query_direct(sql.c_str(), &rows) != 0 || !rows)
        return -1;
    const std::map<std::string, std::string> folders = indexed_folders(snapshots);
    std::vector<atom> found;
    // Turns an SQL null into empty text, since the lines below need a real string.
    const auto field = [rows](long r, long i) {
        const char* text = db_result_string(rows, r, i);
        return text ? text : "";
    };
    for (long r = 0, count = db_result_numrecords(rows); r < count; ++r) {
        // Rows hold the path as the database keeps it, while callers get the system path. A row
        // whose folder is no longer in the list is dropped.
        const auto folder = folders.find(field(r, 2));
        if (folder == folders.end())
            continue;
        t_dictionary* entry = dictionary_new();
        dictionary_appendsym(entry, gensym("_name"), gensym(field(r, 0)));
        dictionary_appendsym(entry, gensym("_filename"), gensym(field(r, 1)));
        dictionary_appendsym(entry, gensym("_path"), gensym(folder->second.c_str()));
        dictionary_appendsym(entry, gensym("_status"), gensym(field(r, 3)));
        dictionary_appendstring(entry, gensym("_meta"), field(r, 4));
        found.emplace_back();
        atom_setobj(&found.back(), entry);
    }
    // Freed only after the loop, which reads its fields through this result.
    object_free(rows);
    // The entries pass to the result dictionary and are not freed here. A search without matches
    // still answers 0.
    dictionary_appendatoms(result, gensym("results"), static_cast<long>(found.size()), found.data());
    return 0;
}

// The kernel's file-database slot, answered by the functions below.
class FileDatabase final : public interface_kivdb {
public:
    // The leading :: is needed: without it the name would find this member itself and recurse
    // without end.
    t_kiv_err kivdb_addfile(const char* pathname, t_atom_long* id) override { return ::kivdb_addfile(pathname, id); }
    t_kiv_err kivdb_addfolder(short path) override { return ::kivdb_addfolder(path); }
    void kivdb_pathname_conform(const char* in, char* out) override { ::kivdb_pathname_conform(in, out); }
    t_kiv_err kivdb_removefile(const char* pathname) override { return ::kivdb_removefile(pathname); }
    t_atom_long kivdb_user_singleton_exists(const char* pathname) override
    {
        return ::kivdb_user_singleton_exists(pathname);
    }
    object* kivdb_getlistener() override { return ::kivdb_getlistener(); }
    t_kiv_err kivdb_search(_dictionary* result, const _dictionary* query) override
    {
        // The cast is there because the dictionary calls take a non-const pointer;
        // search_snapshots only reads the query.
        return search_snapshots(result, const_cast<_dictionary*>(query));
    }
};

// The kernel keeps a pointer to this object, so it has to live as long as the program.
FileDatabase s_file_database;

// Formats the statement and runs it; -1 when formatting fails.
t_kiv_err kivdb_query_formatted(t_db_result** result, const char* format, va_list args)
{
    if (result)
        *result = nullptr;
    if (!format)
        return -1;
    va_list again;
    // The arguments are walked twice, once to measure and once to write, and a va_list is used up
    // by the first pass. A text of 20 characters gets 21 bytes, so unlike db_query there is no
    // fixed limit. Empty text answers -1.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::vector<char> text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1);
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return n > 0 ? kivdb_query_direct(text.data(), result) : -1;
}

}  // namespace

extern "C" {

void kivdb_new(void) {}
void kivdb_startup(void) {}
void kivdb_listener_init(void) {}
object* kivdb_getlistener(void) { return nullptr; }
symbol* kivdb_getpath(void) { return gensym(""); }

t_kiv_err kivdb_query_direct(const char* sql, t_db_result** result)
{
    if (result)
        *result = nullptr;
    // Null text is refused before the index is asked for, so it cannot cause the index to be
    // opened.
    t_database* db = sql ? kiv::app::kivdb_index() : nullptr;
    if (!db)
        return -1;
    if (db_query_direct(db, result, sql) == 0)
        return 0;
    // A result left by a failed query is freed here, so with -1 the caller holds null and has
    // nothing to release.
    if (result && *result)
        object_free(*result);
    if (result)
        *result = nullptr;
    return -1;
}

t_kiv_err kivdb_query(t_db_result** result, const char* sql, ...)
{
    va_list args;
    va_start(args, sql);
    const t_kiv_err err = kivdb_query_formatted(result, sql, args);
    va_end(args);
    return err;
}

t_kiv_err kivdb_search(t_dictionary*, long, t_db_result** result)
{
    // Cleared although the answer is fixed, so a caller that frees its result regardless finds
    // null.
    if (result)
        *result = nullptr;
    return -1;
}

t_kiv_err kivdb_search_or(t_dictionary*, long, t_db_result** result)
{
    if (result)
        *result = nullptr;
    return -1;
}

t_kiv_err kivdb_search_sprintf(t_db_result** result, const char* sql, ...)
{
    va_list args;
    va_start(args, sql);
    const t_kiv_err err = kivdb_query_formatted(result, sql, args);
    va_end(args);
    return err;
}

void kivdb_shutdown(void) { kiv::app::kivdb_index_close(); }

const char* kivdb_q52repos(void) { return nullptr; }
t_int32 kivdb_getstate(void) { return -1; }
long kivdb_getprogress(void) { return -1; }
t_kiv_err kivdb_reset(void)
{
    kiv::app::kivdb_index_invalidate();
    return 0;
}
t_kiv_err kivdb_object_typed(object*, symbol*, long, atom*, atom*) { return 0; }
// The folder is ignored: the index is invalidated as a whole, not folder by folder.
t_kiv_err kivdb_addfolder(short)
{
    kiv::app::kivdb_index_invalidate();
    return 0;
}

t_kiv_err kivdb_addfile(const char*, t_atom_long* id)
{
    // The index is invalidated even though the call itself reports failure and gives no id.
    kiv::app::kivdb_index_invalidate();
    if (id)
        *id = 0;
    return -1;
}

t_kiv_err kivdb_removefile(const char*) { return -1; }
void kivdb_removefolder(short) { kiv::app::kivdb_index_invalidate(); }
void kivdb_tag(const char*, const char*) {}
void kivdb_filter(t_dictionary*) {}
void kivdb_update_setready(long) {}
void kivdb_enablenotifications(long) {}
void kivdb_transaction_start(void) {}
void kivdb_transaction_end(void) {}
void kivdb_user_singleton_drop(void) {}
void kivdb_user_singleton_purge(void) {}
void kivdb_user_singleton_import(t_atomarray*) {}
void kivdb_user_singleton_add(const char*) {}
void kivdb_user_singleton_remove(const char*) {}
long kivdb_user_singleton_exists(const char*) { return 0; }
void* kivdb_user_singleton_getall(void) { return nullptr; }
void userdb_reset_validatedexterns(void) {}

// The return value tells who owns *out: 1 means new memory the caller must free, 0 means it is the
// given text itself and must not be freed.
long kivdb_escape_singlequotes(const char* text, char** out)
{
    if (!out)
        return 0;
    *out = const_cast<char*>(text);
    if (!text || !std::strchr(text, '\''))
        return 0;
    const size_t n = std::strlen(text);
    // Sized for the worst case, in which every character is a quote: three quotes become six, plus
    // the end byte.
    char* escaped = sysmem_newptr(static_cast<t_atom_long>(2 * n + 1));
    if (!escaped)
        return 0;
    const std::string e = doubled(text, '\'');
    std::memcpy(escaped, e.c_str(), e.size() + 1);
    *out = escaped;
    return 1;
}

void kivdb_pathname_conform(const char* source, char* out)
{
    if (!out)
        return;
    out[0] = 0;
    if (!source)
        return;
    // One matching mark is enough, because the attempt does not depend on which mark was found. If
    // it yields nothing, the general forms below are still tried.
    for (const char* mark : kPluginMarks)
        if (std::strstr(source, mark)) {
            conformed(source, out, PATH_TYPE_PLUGININFO);
            break;
        }
    if (out[0])
        return;
    // The first form that yields text wins, so the order of kFallbackTypes is a preference, with
    // the absolute path last.
    for (long type : kFallbackTypes)
        if (conformed(source, out, type))
            return;
    // When no form fits, the source is handed back unchanged, cut to the buffer size if need be.
    strncpy_zero(out, source, MAX_PATH_CHARS);
}

void kivdb_enumerate_path(void*, short path, t_kivdb_file_fn, t_kivdb_filter_fn filter, long typemask)
{
    // Without a database no query runs and no file is reported.
    (void)kiv::app::kivdb_enumerate_query(path, filter, typemask);
}

}  // extern "C"

namespace kiv::app {

std::string kivdb_enumerate_query(short path, t_kivdb_filter_fn filter, long typemask)
{
    char name[MAX_PATH_CHARS];
    // An empty string tells the caller that the folder has no path name and there is no query.
    if (path_topathname(path, "", name) != 0)
        return {};
    char conform[MAX_PATH_CHARS];
    path_nameconform(name, conform, PATH_STYLE_DEFAULT, PATH_TYPE_DATABASE);
    std::string sql = "SELECT DISTINCT _filename, _type FROM _things WHERE _status = '' AND _path = \"";
    // The path stands in double quotes here, so it is double quotes that are doubled inside it.
    sql += doubled(conform, '"');
    sql += '"';
    // A type mask takes precedence: when one is given, the filter is not called.
    if (typemask) {
        t_fourcc types[TYPELIST_SIZE];
        short count = 0;
        typelist_make(types, typemask, &count);
        sql += " AND _type IN (";
        for (short i = 0; i < count; ++i) {
            char code[5];
            fileformat_typetostring(types[i], code);
            // The comma comes before each code but the first, giving a list such as 'AAAA','BBBB'.
            // The buffer holds four characters and the end byte.
            sql += (i ? ",'" : "'") + std::string(code) + "'";
        }
        sql += ')';
    } else if (filter) {
        // The filter is called once without a file to obtain its SQL condition; the returned
        // string belongs to this function and is freed after use. Null adds no condition.
        if (t_string* condition = filter(nullptr, path)) {
            // The brackets keep an OR inside the condition from undoing the status and path tests
            // before it.
            sql += " AND (";
            sql += string_getptr(condition);
            sql += ')';
            object_free(condition);
        }
    }
    return sql + " ORDER BY _filename";
}

void install_kivdb_interface()
{
    set_kivdb_interface(&s_file_database);
}

interface_kivdb* kivdb_interface()
{
    return &s_file_database;
}

}  // namespace kiv::app
