// The workspace's record on disk. While the editing environment runs, the recovery data of the
// client patchers that have undo logs is kept in "workspace.json" beside the logs; a run that
// ends normally deletes it, so the next start finds only what a crashed run left. Of editing runs
// sharing the folder, only the first keeps a record. Main thread.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/linklist.h"

namespace kiv::app {

// Rewrites the record from the clients' workspace data; deletes it when no client has a log.
void workspace_record_write(t_linklist* clients);
// At the end of a run: deletes the record, or writes back what workspace_record_keep was given.
void workspace_record_delete();
// Keeps a record taken but not settled (restored or discarded), for the end of the run.
void workspace_record_keep(t_dictionary* record);
// Takes the record a crashed run left (the file is deleted): a dictionary of one entry per top
// patcher, or null when there is none or it names no log.
t_dictionary* workspace_record_take();

}  // namespace kiv::app
