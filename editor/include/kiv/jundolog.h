/* The undo log: while a patcher has unsaved edits, the commands between its saved state and
   its present state are kept in a JSON file, so that a restart after a crash can replay them.
   Main thread only. */
#ifndef KIV_JUNDOLOG_H
#define KIV_JUNDOLOG_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

/* The flag kept by the preference "crashrecovery": nonzero when its value is "Never". No log
   is then created, written or read. */
KIV_EXPORT void undolog_setrecoverydisabled(char disabled);
KIV_EXPORT char undolog_recoverydisabled(void);

/* The folder logs live in: the one set here, else the "Logs" folder of the user's product
   folder (made when missing). 0 when there is none. */
KIV_EXPORT void undolog_setfolder(short path);
KIV_EXPORT short undolog_folder(void);

/* Nonzero for a bare log name as the log files are named ("stack-Y-MM-DD_hh-mm-ss.log",
   optionally with "[n]" before the extension). */
KIV_EXPORT char undolog_isvalidname(const char* name);

/* Nonzero when the manager's patcher may have a log: recovery is enabled and the patcher has
   no associated object, or that object answers "nosave" with 0. */
KIV_EXPORT t_atom_long undomanager_logcondition(t_undomanager* x);
/* Schedules the writer when the log condition holds. */
KIV_EXPORT void undomanager_scheduleupdate(t_undomanager* x);
/* The writer: rewrites, creates or deletes the log from the commands to save. The text is
   made at once; the file is written, or deleted, by a thread of the log's own, in order. */
KIV_EXPORT void undomanager_doupdatelogfile(t_undomanager* x);
/* Waits until the log files are as the writes asked for so far leave them. */
KIV_EXPORT void undolog_flush(void);
/* Reads the controller's log into empty stacks and replays it. */
KIV_EXPORT void undomanager_loadfromlogfile(t_undomanager* x);

/* Makes the log file when the controller has none. */
KIV_EXPORT void jpatchercontroller_createlogfile(t_jpatchercontroller* x);
/* Adopts an existing log file of the log folder as the controller's log; -1 when the name is
   not a log name or no such file exists. */
KIV_EXPORT t_kiv_err jpatchercontroller_adoptlogfile(t_jpatchercontroller* x, const char* name);

KIV_END_C

#endif
