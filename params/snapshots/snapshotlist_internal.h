// The snapshot list of one owner: its containers, file-id table, current index and state
// bytes, and the steps its files, edits and restores share.
#pragma once

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/methodforms.h"
#include "snapshots/snapshot_internal.h"

namespace kiv::params::snapshots {

struct ListState {
    std::vector<t_dictionary*> containers;  // {"ID", "snapshot"}, owned
    // File ids of file snapshots -> a name found by a file search, the duplicate marker, or null.
    std::unordered_map<symbol*, symbol*> fileids;
    t_atom_long current = -1;
    std::vector<symbol*> types;
    std::mutex value_lock;
    std::atomic<char> cache_valid{0};
    t_dictionary* cache = nullptr;  // under value_lock
    char valid = 1;
    char autosave = 0;
    char restoring = 0;
    char scan_done = 0;
    char quiet = 0;
};

}  // namespace kiv::params::snapshots

struct _snapshotlist {
    object ob;
    object* owner;
    symbol* name;
    symbol* origin;
    kiv::params::snapshots::ListState* st;
};

namespace kiv::params::snapshots {

// The list stored in the owner's obex under "snapshotlist", or null.
t_snapshotlist* list_of(object* owner);
// Sends "snapshotlistchanged" from the owner unless quiet.
void changed(t_snapshotlist* x);
// The container's "ID" and snapshot (the empty symbol / null when missing).
symbol* container_id(t_dictionary* c);
t_dictionary* container_snapshot(t_dictionary* c);
// A new container {"ID": a new unique symbol, "snapshot": the dictionary (taken over)}.
t_dictionary* make_container(t_dictionary* snapshot);
t_dictionary* container_at(t_snapshotlist* x, t_atom_long index);
t_atom_long position_of(t_snapshotlist* x, symbol* id);
t_atom_long count(t_snapshotlist* x);
// True when the container at the current index exists and holds a snapshot.
bool current_restorable(t_snapshotlist* x);

// Containers: each works on a copy and enters the file id.
void append_container(t_snapshotlist* x, t_dictionary* c, bool notify);
void insert_container(t_snapshotlist* x, t_dictionary* c, t_atom_long index, bool ensure_file);
void replace_container_at(t_snapshotlist* x, t_atom_long index, t_dictionary* c);
void delete_container(t_snapshotlist* x, t_atom_long index);
void delete_container_and_file(t_snapshotlist* x, symbol* id);
void move_container(t_snapshotlist* x, symbol* id, t_atom_long to);
void name_container(t_snapshotlist* x, symbol* id, symbol* name);

// Taking, restoring and parsing.
void take_snapshot(t_snapshotlist* x, t_atom_long index, symbol* name, bool replace, bool embed, symbol* path);
void restore(t_snapshotlist* x, t_atom_long argc, atom* argv);
t_kiv_err payload_at(t_snapshotlist* x, t_atom_long index, t_dictionary** out);
t_atom_long parse_reader(t_snapshotlist* x, t_snapshotreader* r, t_atom_long index, t_dictionary** momentary);
void set_valid(t_snapshotlist* x, t_atom_long value);
void parent_devalidate(t_snapshotlist* x);
// The owner's patcher: the owner when it is one, else the patcher in its obex under "#P".
object* owner_patcher(t_snapshotlist* x);
// The controller of the owner's patcher while a snapshot edit of the user interface runs for
// this owner (event kind 2, code 772, the owner as data), else null: only such edits go
// through the controller, which records them for undo.
object* undo_controller(t_snapshotlist* x);
// Sends the controller's snapshot command: the owner, then the arguments of the format
// (atom_setformat codes).
template <typename... Args>
void controller_edit(t_snapshotlist* x, object* controller, const char* command, const char* format, Args... args)
{
    atom rv;
    object_method_format(controller, gensym(command), &rv, format, x->owner, args...);
}

// File snapshots.
void schedule_update(t_snapshotlist* x);
void update_file_snapshots(t_snapshotlist* x);
void export_snapshot(t_snapshotlist* x, t_atom_long argc, atom* argv);
void import_snapshot(t_snapshotlist* x, t_atom_long argc, atom* argv);
void rewrite_origin(t_snapshotlist* x, symbol* origin);

// Names.
symbol* propose_name(t_snapshotlist* x, t_atom_long index);
t_kiv_err serialize(t_snapshotlist* x, t_dictionary** out);

}  // namespace kiv::params::snapshots
