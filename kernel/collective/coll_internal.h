// The collective record and what the collective sources share: the list of open
// collectives, the hooks, the temporary folders and the checks on entry names.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kiv/collective.h"
#include "kiv/object.h"
#include "kiv/sched.h"

// The files of a collective's temporary folder and its subfolders: file name to folder id.
using t_xpcoll_tempcache = std::map<std::string, short>;

struct _xpcoll {
    object ob;
    symbol* name;
    std::vector<t_xpcentry*>* entries;  // owned, directory order
    short volume;
    short path;  // folder of the file; XPCOLL_MEMORY_PATH for memory
    t_filehandle file;
    t_atom_long loadarg;
    void* loaddata;
    long resfile;
    short loading;
    int64_t refcount;
    void* client;
    t_xpcoll_client_fn clientfn;
    int64_t searchflags;
    long conflicts;
    long unresolved;
    short conflicts_stale;
    t_clock* closeclock;  // collectives made from data only
    short tempfolder;
    t_xpcoll_tempcache* tempcache;
    bool freeing;
    int busy;           // passes running over the entries; the collective is not freed then
    bool free_pending;  // freed when the last pass ends
    // While a file is written beside its name: the new file and the name it takes at the end.
    std::string* write_tmp;
    std::string* write_target;
};

namespace kiv::collective {

inline constexpr t_fourcc fourcc(const char (&s)[5])
{
    return (t_fourcc(uint8_t(s[0])) << 24) | (t_fourcc(uint8_t(s[1])) << 16) | (t_fourcc(uint8_t(s[2])) << 8) |
           t_fourcc(uint8_t(s[3]));
}

// Entry types that merging and extraction treat apart: folders, packages and externals.
inline constexpr t_fourcc kFolder = fourcc("fold");
inline constexpr t_fourcc kPackage = fourcc("pkg@");
inline constexpr t_fourcc kExternal = fourcc("iLaX");

// Milliseconds from the last reference of a collective made from data to its freeing.
inline constexpr double kLateFreeDelay = 60000.0;

// Marks a pass over the collective's entries: while one runs, releases and frees wait.
class BusyScope {
public:
    explicit BusyScope(t_xpcoll* x);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    t_xpcoll* x_;
};

// Whether the collective is open (not yet freed).
bool live(t_xpcoll* x);
// The open collectives, in opening order (not locked: main thread only).
std::vector<t_xpcoll*>& open_list();
// A new record: the next volume (0 when volume is false), appended to the open list, its
// temporary folder made when the shared one exists. Null when memory runs out.
t_xpcoll* make_record(symbol* name, short path, t_filehandle file, bool volume);
// Gives a collective made from data its main-thread close clock; false when none can be made.
bool give_close_clock(t_xpcoll* x);
// Sets the volume counter: the next volume given out, if free.
void set_next_volume(short volume);

const t_xpcoll_hooks& hooks();
bool debug_on();
long cantclosetoplevel();

// The entry of the (lowered) name and type (0: any); no name: the main entry. Hidden entries
// never match.
t_xpcentry* find_entry(t_xpcoll* x, const char* name, t_fourcc type);
// Opens the entry's bytes as a handle that holds a reference to the collective. 0 or -1.
short open_entry(t_xpcoll* x, t_xpcentry* e, t_filehandle* fh);
// Whether the program runs standalone.
bool standalone();

// The folder's system path, without a final separator; empty when it has none.
std::string native_of(short folder);

// Temporary folders.
short make_instance_tempfolder(symbol* name);
void delete_instance_tempfolder(short folder);
void rebuild_tempcache(t_xpcoll* x);
// The folder of the temporary folder holding the file name, or 0.
short tempcache_locate(t_xpcoll* x, const char* name);

// Entry names that may become file names: a single plain name (no separator, not "." or
// "..", no control characters).
bool plain_file_name(const char* name);
// Creates the new file name in the folder (never following or replacing a link or file) and
// copies the entry's bytes into it. 0 or -1 (nothing left behind).
short write_entry_file(t_xpcoll* x, t_xpcentry* e, short folder, const char* name);
// As write_entry_file into an absolute system path.
short write_entry_native(t_xpcoll* x, t_xpcentry* e, const std::string& native);

// Unpacks the zip archive entry into the folder dest (archive names the archive's file). 0 or -1.
short unzip_entry(t_xpcoll* x, t_xpcentry* e, const char* archive, const std::string& dest);
// Rebuilds the external entry's bundle as dest/name. 0 or -1.
short write_bundle(t_xpcoll* x, t_xpcentry* entry, const char* name, const std::string& dest, bool settime);

// Extraction at open and load.
void copy_assets(t_xpcoll* x);
// Sends the object the message with one argument when it has such a method; its answer, or
// null.
void* send_message(object* x, const char* msg, void* arg = nullptr);

// Unpacks the "name/zipfolder" entries into the collective's temporary folder.
void unpack_zipfolders(t_xpcoll* x);
// Drops a file being written beside its name (the name keeps its old file).
void discard_write(t_xpcoll* x);
short extract_to_tempfolder(t_xpcoll* x, t_xpcentry* e);

}  // namespace kiv::collective
