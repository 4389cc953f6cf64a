// Builds the file database from the folders of the search path.
#include "database/kivdb_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/kivdb.h"
#include "database/kivdb_snapshot_meta.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/fileformat.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::app {

namespace {

// Keeps one SQL database in memory that lists the files in the search path's folders, and hands it
// out on request. kivdb_index opens it, compares the current folders with those last indexed, and
// has kivdb_rebuild recreate the tables when they differ or the stale flag is set. Each folder
// then goes through kivdb_index_folder, which turns a file's name, type code and modification time
// into one row. The handle, the flag and the folder list are shared without locking, so calls must
// stay on one thread.
t_database* s_kivdb_index = nullptr;
// Starts true and is set again by an open, a close and an invalidation, so a newly opened database
// is not handed out before its tables are built.
bool s_kivdb_index_stale = true;
// The search path's folders the index was built from.
std::vector<short> s_kivdb_index_folders;

std::vector<short> kivdb_search_folders()
{
    // Order counts: the result is compared element by element with the folders last indexed, so
    // moving a folder within the search path also triggers a rebuild.
    std::vector<short> out;
    for (t_pathlink* link = g_path_pathlist_search; link; link = link->next)
        out.push_back(link->path);
    return out;
}

// The Snapshots folder of the user's Kiv folder when it is there (nothing is made), else 0.
short kivdb_snapshot_folder()
{
    const short user = path_userkivfolder();
    char full[MAX_PATH_CHARS] = "";
    if (!user || path_topotentialname(user, "Snapshots", full, 1) != 0)
        return 0;
    std::string name = std::string(full) + "/";
    short folder = 0;
    char ignored[MAX_FILENAME_CHARS] = "";
    return name.size() < MAX_PATH_CHARS && path_frompathname(name.c_str(), &folder, ignored) == 0 ? folder : 0;
}

// The insert in kivdb_index_folder fills ten of these columns. SQLite numbers _id itself, _tags,
// _desc and _status start as empty text, and the others stay NULL.
constexpr const char* kKivdbSchema =
    "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename TEXT, _kind TEXT, _type TEXT, _typedesc TEXT, "
    "_added TEXT, _created TEXT, _modified TEXT, _tags TEXT DEFAULT '', _path TEXT, _name TEXT, _desc TEXT DEFAULT '', "
    "_package TEXT, _icon TEXT, _meta TEXT, _filtertext TEXT, _text TEXT, _status TEXT DEFAULT '', _aliasof TEXT, "
    "_refs TEXT); CREATE TABLE _environment (_key TEXT, _value TEXT)";

// Kinds by the end of the file name, longest first where one ends another.
constexpr struct {
    const char* suffix;
    const char* kind;
} kKivdbKinds[] = {
    {".kivref.xml", "reffile"}, {".kivtut.xml", "tutorial"}, {".kivvig.xml", "vignette"}, {".kivpat", "patcher"},
    {".kivhelp", "helpfile"},   {".kivproj", "project"},     {".kivsnap", "snapshot"},     {".kivsnip", "snippetfile"}, {".kivcoll", "collection"},
    {".qvo", "object"},         {".js", "javascript"},       {".java", "java"},           {".txt", "textfile"},
    {".json", "json"},          {".xml", "xmlfile"},         {".yaml", "yaml"},           {".yml", "yaml"},
    {".wav", "audiofile"},      {".aif", "audiofile"},       {".aiff", "audiofile"},      {".flac", "audiofile"},
    {".ogg", "audiofile"},      {".mp3", "audiofile"},       {".mov", "moviefile"},       {".mp4", "moviefile"},
    {".png", "imagefile"},      {".jpg", "imagefile"},       {".jpeg", "imagefile"},      {".gif", "imagefile"},
    {".svg", "vectorimagefile"}};

bool kivdb_ends_with(const char* text, const char* suffix)
{
    const std::size_t n = std::strlen(text);
    const std::size_t m = std::strlen(suffix);
    // The length test keeps the pointer from starting before the text. For "a.js" and ".js", n is
    // 4 and m is 3, so the comparison, which ignores case, starts at index 1.
    return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

// Values are joined into the SQL as text, so each one has to pass through here: it's becomes
// 'it''s', which SQL reads back as the original.
std::string kivdb_quoted(const char* text)
{
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string kivdb_date_text(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::time_t kivdb_modified(const char* systempath)
{
    struct stat st {};
    // A file that cannot be examined gets 0, so its row carries the start of the epoch in local
    // time instead of being dropped.
    return ::stat(systempath, &st) == 0 ? st.st_mtime : 0;
}

// The package of a folder: the name after "/packages/" in its system path, or none.
std::string kivdb_package_of(const std::string& systempath)
{
    const std::size_t at = systempath.find("/packages/");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + std::strlen("/packages/");
    // "/x/packages/foo/bar" gives "foo". When no slash follows the name, find returns npos and
    // substr cuts the oversized count at the end of the text.
    return systempath.substr(from, systempath.find('/', from) - from);
}

// Snapshot files larger than this are not read for their metadata.
constexpr std::streamoff kKivdbMetaLimit = 16 << 20;

// The "_meta" text of a snapshot file on disk; empty when it cannot be read.
std::string kivdb_snapshot_file_meta(const char* system, const char* filename, short folder)
{
    // Opening at the end makes tellg the file's size, so the limit is checked before anything is
    // read; seekg then goes back to the start.
    std::ifstream in(system, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() > kKivdbMetaLimit)
        return {};
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    return kivdb_snapshot_meta(text.str(), filename, folder);
}

// One folder's files as rows.
void kivdb_index_folder(t_database* db, short folder)
{
    // This exact text goes into _path, and kivdb_index_refresh_snapshots deletes rows by it, so
    // both must get it from kivdb_folder_path.
    const std::string path = kivdb_folder_path(folder);
    char system[MAX_PATH_CHARS] = "";
    if (path.empty() || path_toabsolutesystempath(folder, "", system) != 0)
        return;
    const std::string package = kivdb_package_of(system);
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    std::vector<char> name(MAX_FILENAME_CHARS);
    uint32_t type = 0;
    while (path_foldernextfile(state, &type, name.data(), 0)) {
        char file[MAX_PATH_CHARS] = "";
        path_toabsolutesystempath(folder, name.data(), file);
        // The one modification time fills _added, _created and _modified alike.
        const std::string when = kivdb_quoted(kivdb_date_text(kivdb_modified(file)).c_str());
        char code[5] = "";
        fileformat_typetostring(type, code);
        std::string base = name.data();
        // _name ends at the first dot, not the last: "a.b.js" gives "a". A name that starts with a
        // dot is kept whole, since cutting at position 0 would leave nothing.
        if (const std::size_t dot = base.find('.'); dot != std::string::npos && dot > 0)
            base.resize(dot);
        const char* kind = kivdb_kind_of(name.data(), type);
        // Only files of kind "snapshot" are opened and parsed; other rows need no more than the
        // name, type and file time.
        const std::string meta = std::strcmp(kind, "snapshot") == 0 ? kivdb_snapshot_file_meta(file, name.data(), folder) : "";
        const std::string sql =
            "INSERT INTO _things (_filename, _kind, _type, _added, _created, _modified, _path, _name, _package, _meta) "
            "VALUES (" +
            kivdb_quoted(name.data()) + "," + kivdb_quoted(kivdb_kind_of(name.data(), type)) + "," + kivdb_quoted(code) + "," + when +
            "," + when + "," + when + "," + kivdb_quoted(path.c_str()) + "," + kivdb_quoted(base.c_str()) + "," +
            (package.empty() ? std::string("NULL") : kivdb_quoted(package.c_str())) + "," +
            (meta.empty() ? std::string("NULL") : kivdb_quoted(meta.c_str())) + ")";
        db_query_direct(db, nullptr, sql.c_str());
    }
    path_closefolder(state);
}

void kivdb_rebuild(t_database* db)
{
    // Dropping both tables first lets the plain CREATE TABLE statements of the schema succeed on a
    // database that was already filled.
    db_query_direct(db, nullptr, "DROP TABLE IF EXISTS _things; DROP TABLE IF EXISTS _environment");
    db_query_direct(db, nullptr, kKivdbSchema);
    char program[MAX_PATH_CHARS] = "";
    // readlink writes no terminator, hence the byte held back and the explicit zero. On failure n
    // is -1 and the path becomes empty.
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = 0;
    db_query_direct(db, nullptr,
                    ("INSERT INTO _environment VALUES ('builddate', " + kivdb_quoted(kivdb_date_text(kivdb_modified(program)).c_str()) +
                     ")")
                        .c_str());
    // One transaction spans all folders, so SQLite does not commit after each inserted row.
    db_transaction_start(db);
    // The list is stored and then walked, so what later calls compare against is exactly what was
    // indexed.
    s_kivdb_index_folders = kivdb_search_folders();
    for (short folder : s_kivdb_index_folders)
        kivdb_index_folder(db, folder);
    db_transaction_end(db);
}

}  // namespace

t_database* kivdb_index()
{
    if (!s_kivdb_index) {
        // A failed open leaves the handle null, so the next call tries again.
        if (db_open(gensym("__kivdb_files__"), nullptr, &s_kivdb_index) != 0)
            return s_kivdb_index = nullptr;
        // A search that writes an invalid statement answers -1 and posts nothing.
        object_attr_setlong(s_kivdb_index, gensym("log"), 0);
        s_kivdb_index_stale = true;
    }
    if (s_kivdb_index_stale || kivdb_search_folders() != s_kivdb_index_folders) {
        // Cleared before the rebuild, so an invalidation raised while it runs stays set for the
        // next call.
        s_kivdb_index_stale = false;
        kivdb_rebuild(s_kivdb_index);
    }
    return s_kivdb_index;
}

short kivdb_index_refresh_snapshots()
{
    // This call may itself rebuild everything; the folder's rows are then still deleted and read
    // again, which keeps one row per file.
    t_database* db = kivdb_index();
    const short folder = kivdb_snapshot_folder();
    const std::string path = kivdb_folder_path(folder);
    if (!db || path.empty())
        return 0;
    db_query_direct(db, nullptr, ("DELETE FROM _things WHERE _path = " + kivdb_quoted(path.c_str())).c_str());
    kivdb_index_folder(db, folder);
    return folder;
}

void kivdb_index_invalidate()
{
    s_kivdb_index_stale = true;
}

void kivdb_index_close()
{
    if (s_kivdb_index)
        db_close(&s_kivdb_index);
    // With the handle null and the flag set, a later kivdb_index call opens and fills a new
    // database.
    s_kivdb_index = nullptr;
    s_kivdb_index_stale = true;
}

std::string kivdb_folder_path(short path)
{
    char name[MAX_PATH_CHARS];
    char conform[MAX_PATH_CHARS];
    if (!path || path_topathname(path, "", name) != 0)
        return {};
    kivdb_pathname_conform(name, conform);
    return conform;
}

const char* kivdb_kind_of(const char* filename, t_fourcc type)
{
    // Order decides: a folder named "x.js" is still "folder", a known suffix wins over the type
    // code, and the code is consulted only when no suffix fits. The results are string literals,
    // so callers must not free them.
    if (type == FILEFORMAT_FOLDER_TYPE)
        return "folder";
    for (const auto& k : kKivdbKinds)
        if (kivdb_ends_with(filename, k.suffix))
            return k.kind;
    char code[5] = "";
    fileformat_typetostring(type, code);
    return std::strcmp(code, "mSnp") == 0 ? "snippetfile" : "file";
}

}  // namespace kiv::app
