/*
 * Keeps a recovery record of the client patchers that have undo logs, as long as this run holds
 * the folder's lock. Writing gathers the clients' workspace data, drops what has no log, and
 * replaces or deletes the file. Taking reads and deletes the file and hands over the entries that
 * name a log; what stays unsettled comes back through workspace_record_keep and is written again
 * by workspace_record_delete. File access goes through owned_folder, so a run without the lock
 * leaves the record alone.
 */
#include "appobject/workspace_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/jundolog.h"
#include "kiv/jworkspace.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

constexpr char kRecord[] = "workspace.json";
// What a crashed run left and this run did not settle: written again at the end of the run.
t_dictionary* s_unsettled = nullptr;

// The logs folder when this run keeps the record there. Editing runs share the folder; the first
// to use it holds the lock on "workspace.lock" for its life (a crash lets it go), and the others
// neither read, write nor delete the record.
short owned_folder()
{
    // The outcome is remembered with the path, failure included: a run that did not get the lock
    // does not try again until the logs folder changes.
    static std::string s_tried;
    static int s_lock = -1;
    const short folder = undolog_folder();
    char dir[MAX_PATH_CHARS] = {};
    if (!folder || path_toabsolutesystempath(folder, "", dir) != 0)
        return 0;
    if (s_tried == dir)
        return s_lock >= 0 ? folder : 0;
    // Closing the descriptor gives up the lock on the former folder before the new one is tried.
    if (s_lock >= 0)
        close(s_lock);
    s_tried = dir;
    s_lock = open((s_tried + "/workspace.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB returns at once when another run holds the lock; without it this run would hang here
    // until the other ends.
    if (s_lock >= 0 && flock(s_lock, LOCK_EX | LOCK_NB) != 0) {
        close(s_lock);
        s_lock = -1;
    }
    return s_lock >= 0 ? folder : 0;
}

bool names_log(t_dictionary* d)
{
    symbol* name = nullptr;
    return d && dictionary_getsym(d, gensym("logfilename"), &name) == 0 && name && name->name[0];
}

// Whether the patcher or one of its subpatchers has a log to replay.
bool has_log(t_dictionary* entry)
{
    if (names_log(entry))
        return true;
    object* subs = nullptr;
    if (dictionary_getdictionary(entry, gensym("subpatchers"), &subs) != 0 || !subs)
        return false;
    auto* s = reinterpret_cast<t_dictionary*>(subs);
    long n = 0;
    symbol** keys = nullptr;
    bool found = false;
    if (dictionary_getkeys(s, &n, &keys) == 0) {
        for (long i = 0; i < n && !found; ++i) {
            object* sub = nullptr;
            // names_log accepts a null sub. The search goes one level deep and stops at the first
            // match.
            found = dictionary_getdictionary(s, keys[i], &sub) == 0 && names_log(reinterpret_cast<t_dictionary*>(sub));
        }
        dictionary_freekeys(s, n, keys);
    }
    return found;
}

}  // namespace

void workspace_record_write(t_linklist* clients)
{
    const short folder = owned_folder();
    if (!folder)
        return;
    t_dictionary* record = dictionary_new();
    const t_atom_long n = clients ? linklist_getsize(clients) : 0;
    long kept = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        t_dictionary* entry = dictionary_new();
        jpatcher_getkivworkspacedata(static_cast<t_jpatcher*>(linklist_getindex(clients, i)), entry);
        if (!has_log(entry)) {
            object_free(entry);
            continue;
        }
        // The number counts kept entries, not clients: if the first and third of three have logs,
        // the keys are "patcher-1" and "patcher-2".
        const std::string key = "patcher-" + std::to_string(++kept);
        dictionary_appenddictionary(record, gensym(key.c_str()), reinterpret_cast<object*>(entry));
    }
    if (kept)
        dictionary_write(record, kRecord, folder);
    else
        path_deletefile(kRecord, folder);
    object_free(record);
}

void workspace_record_keep(t_dictionary* record)
{
    // The record belongs to this code from now on, and one kept earlier is freed unwritten.
    if (s_unsettled)
        object_free(s_unsettled);
    s_unsettled = record;
}

void workspace_record_delete()
{
    const short folder = owned_folder();
    if (folder && s_unsettled)
        dictionary_write(s_unsettled, kRecord, folder);
    else if (folder)
        path_deletefile(kRecord, folder);
    // Freed even when this run does not own the folder and nothing was written.
    if (s_unsettled)
        object_free(s_unsettled);
    s_unsettled = nullptr;
}

t_dictionary* workspace_record_take()
{
    const short folder = owned_folder();
    t_dictionary* record = nullptr;
    if (!folder || dictionary_read(kRecord, folder, &record) != 0 || !record) {
        if (record)
            object_free(record);
        return nullptr;
    }
    // From here the record exists in memory alone, so a caller that does not settle it has to pass
    // it to workspace_record_keep.
    path_deletefile(kRecord, folder);
    long n = 0;
    symbol** keys = nullptr;
    t_dictionary* kept = dictionary_new();
    if (dictionary_getkeys_ordered(record, &n, &keys) == 0) {
        for (long i = 0; i < n; ++i) {
            object* entry = nullptr;
            // The entries are cloned because the record they came from is freed below.
            if (dictionary_getdictionary(record, keys[i], &entry) == 0 &&
                has_log(reinterpret_cast<t_dictionary*>(entry)))
                dictionary_appenddictionary(kept, keys[i], reinterpret_cast<object*>(dictionary_clone(
                                                               reinterpret_cast<t_dictionary*>(entry))));
        }
        dictionary_freekeys(record, n, keys);
    }
    object_free(record);
    if (dictionary_getentrycount(kept) == 0) {
        object_free(kept);
        return nullptr;
    }
    return kept;
}

}  // namespace kiv::app
