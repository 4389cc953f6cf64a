// The program's workspace service ("kivworkspace"): per-client data dictionaries kept in
// memory, a count of restores under way and the quit notifications. In the editing environment
// it records its client patchers and keeps their recovery data on disk (workspace_record.h).
// Main thread only.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::app {

object* kivworkspace_getglobal();
void kivworkspace_shutdown();
t_atom_long kivworkspace_inside_restore(object* w, char* kind);
void kivworkspace_set_inside_restore(object* w, t_atom_long entering);
// Turns the recording of clients on (the editing environment) or off (the runtime).
void kivworkspace_setrecording(bool on);
t_kiv_err kivworkspace_addclient(object* w, object* client);
void kivworkspace_removeclient(object* w, object* client);
void kivworkspace_removeclient_sync(object* w, object* client);
t_atom_long kivworkspace_hasclient(object* w, object* client);
void kivworkspace_notifychange(object* w, object* client);
void kivworkspace_notifymightquit(object* w);
void kivworkspace_notifywillquit(object* w);
void kivworkspace_notifyquitcancelled(object* w);
// The copy of the data kept while a quit might happen, or null.
t_dictionary* kivworkspace_quitcopy(object* w);
void kivworkspace_adddata(object* w, symbol* name, t_dictionary* d);
t_kiv_err kivworkspace_getdata(object* w, symbol* name, t_dictionary** d);
void kivworkspace_removedata(object* w, symbol* name);
// Reopens the patcher the dictionary describes with its edits (restore), or deletes its logs,
// inside a restore of the service.
void kivworkspace_restore(object* w, t_dictionary* d, bool restore);

// Hands the service, the untitled names and the quit state to the patchers' workspace side
// and to the patcher views.
void install_workspace();

}  // namespace kiv::app
