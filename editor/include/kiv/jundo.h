/* The edit history of one patcher: recorded method calls (class "invocation"), the calls of
   one transaction (class "undoable_command") and the undo and redo stacks (class
   "undomanager"), all in "nobox". */
#ifndef KIV_JUNDO_H
#define KIV_JUNDO_H

#include "kiv/export.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;

/* One recorded call. The argument block and the objects of its object atoms are owned. */
typedef struct _invocation {
    object ob;
    object* target;
    symbol* selector;
    t_atom_long count;
    atom* arguments;
} t_invocation;

/* What one transaction recorded. The do list runs front to back by redo (new entries are
   appended); the undo list runs front to back by undo and cancel (new entries go in front). */
typedef struct _undoable_command {
    object ob;
    char* name;                 /* never null */
    t_atom_long serialnumber;   /* 0 until pushed */
    t_linklist* dolist;
    t_linklist* undolist;
    t_hashtab* domatch;         /* key -> invocation of the do list; entries not owned */
    t_hashtab* undomatch;
    symbol* category;
} t_undoable_command;

/* The undo and redo stacks; index 0 is the newest command of each. */
typedef struct _undomanager {
    object ob;
    object* owner;              /* the patcher controller */
    t_linklist* undostack;
    t_linklist* redostack;
    t_atom_long serialcounter;  /* the last serial given out */
    t_atom_long savedserialnumber;
    t_undoable_command* replayed;
    unsigned char undodepth;    /* raised while undo invocations run */
    unsigned char redodepth;    /* raised while do invocations are replayed */
    char recovering;
    struct _qelem* logupdate;   /* runs the undo log's writer */
    /* Commands that left the stacks but still lead to the saved state, kept for the saved
       serial "routesaved". The branch holds the commands, in the order they were done, that
       lead from the state "junction" on the stacks to the saved state; a new edit made while
       they waited on the redo stack put them there. "behind" holds the commands dropped beyond
       the undo levels that lie between the saved state and the oldest state of the undo stack,
       newest first. */
    t_linklist* savedbranch;
    t_atom_long junction;
    t_linklist* behind;
    t_atom_long routesaved;
} t_undomanager;

/* Merge test: nonzero when the entry already in the list and the new invocation describe the
   same thing. Key function: a key for the new invocation, or null. */
typedef t_atom_long (*t_invocation_match)(t_invocation* entry, t_invocation* added);
typedef symbol* (*t_invocation_key)(t_invocation* added);

/* Flags of undoable_command_add_invocation: which of two matching invocations stays. */
enum {
    UNDO_MERGE_NEWEST_IN_DOLIST = 1, /* newest in the do list, oldest in the undo list */
    UNDO_MERGE_NEWEST = 2            /* newest in either list */
};

/* Registers the three classes; 0, or -1 when a class could not be made. */
KIV_EXPORT t_kiv_err undomanager_initclass(void);

/* Invocations */
/* Copies the atoms; the invocation takes over the objects that object atoms hold. */
KIV_EXPORT t_invocation* invocation_new(object* target, symbol* selector, t_atom_long count, const atom* atoms);
KIV_EXPORT void invocation_free(t_invocation* x);
/* Sends the selector with the arguments to the target as a typed message. */
KIV_EXPORT void invocation_invoke(t_invocation* x);
/* Same target and selector, arguments copied deeply: every object is the object's clone. */
KIV_EXPORT t_invocation* invocation_clone(t_invocation* x);

/* Commands */
KIV_EXPORT t_undoable_command* undoable_command_new(const char* name);
KIV_EXPORT void undoable_command_free(t_undoable_command* x);
/* Adds the invocation to the command's list (its do or undo list), merging it with a matching
   entry; the invocation belongs to the command afterwards (it may be freed at once). -1 for a
   null argument or a list that is not the command's (the invocation is then freed). */
KIV_EXPORT t_kiv_err undoable_command_add_invocation(t_undoable_command* x, t_linklist* list, t_atom_long flags,
                                                     t_invocation* inv, t_invocation_match match,
                                                     t_invocation_key key);
/* Releases the two match tables (not the invocations). */
KIV_EXPORT void undoable_command_releasematchtables(t_undoable_command* x);
/* Replaces the name; null is stored as "". */
KIV_EXPORT void undoable_command_setname(t_undoable_command* x, const char* name);
/* A deep copy with the same name, serial number and category, and no match tables. */
KIV_EXPORT t_undoable_command* undoable_command_clone(t_undoable_command* x);
/* Appends the command to the list when its serial number lies in lo < serial <= hi. */
KIV_EXPORT void undoable_command_append_matching(t_undoable_command* x, t_linklist* out, t_atom_long lo,
                                                 t_atom_long hi);

/* The manager */
KIV_EXPORT t_undomanager* undomanager_new(object* owner);
KIV_EXPORT void undomanager_free(t_undomanager* x);
/* Numbers the command (serial counter + 1), puts it on top of the undo stack and frees the
   redo stack's commands. Beyond the undo levels the oldest command goes; the saved serial
   number then stands for the state after it. */
KIV_EXPORT void undomanager_pushundoablecommand(t_undomanager* x, t_undoable_command* c);
/* The number of commands an undo stack keeps (500 by default); 0 or less keeps every command.
   Returns the previous number. */
KIV_EXPORT t_atom_long undomanager_setlevels(t_atom_long levels);
KIV_EXPORT t_atom_long undomanager_levels(void);
/* Nonzero while the patcher's saved state can be reached from the present state: through the
   stacks, or through the commands kept for it after they left the stacks. */
KIV_EXPORT t_atom_long undomanager_reachessavedstate(t_undomanager* x);
/* Runs the top command's undo list (redo: the redo stack's do list) and moves it to the other
   stack; -1 when the stack is empty. */
KIV_EXPORT t_kiv_err undomanager_undo(t_undomanager* x);
KIV_EXPORT t_kiv_err undomanager_redo(t_undomanager* x);
/* Brings the patcher back to its saved state (undoing, redoing, and replaying the commands kept
   for it), then empties the redo stack. KIV_ERR_GENERIC and nothing changed when the saved
   state cannot be reached. */
KIV_EXPORT t_kiv_err undomanager_revertchanges(t_undomanager* x);
/* Nonzero while undo or redo invocations run: edits record nothing then. */
KIV_EXPORT t_atom_long undomanager_isreplaying(t_undomanager* x);
/* The serial of the top undo command, else the saved serial number. */
KIV_EXPORT t_atom_long undomanager_topserialnumber(t_undomanager* x);
/* The serial the patcher was saved at (the manager's saved serial without a patcher). */
KIV_EXPORT t_atom_long undomanager_patchersavedserial(t_undomanager* x);

/* Undo dictionary: "undo" -> "savedserialnumber", "undostack", "redostack" */
/* With whole, both stacks; otherwise the commands between the saved and the present state.
   -1 when nothing is written. */
KIV_EXPORT t_kiv_err undomanager_appendtodictionary(t_undomanager* x, struct _dictionary* d, t_atom_long whole);
/* Replaces both stacks from the dictionary's "undo"; -1 and no change without it. */
KIV_EXPORT t_kiv_err undomanager_fromdictionary(t_undomanager* x, struct _dictionary* d);
/* A new list (not owning its commands) of the stack's commands between the saved and the
   present state, or null. */
KIV_EXPORT t_linklist* undomanager_create_commands_to_save_list(t_undomanager* x, t_linklist* stack);
KIV_EXPORT void undomanager_appendstacktodictionary(void* unused, symbol* key, t_linklist* stack,
                                                    struct _dictionary* d);
KIV_EXPORT void undoable_command_appendlisttodictionary(void* unused, t_linklist* list, symbol* key,
                                                        struct _dictionary* d);
KIV_EXPORT t_undoable_command* undoable_command_new_fromdictionary(struct _dictionary* d, object* owner);
/* Invocation dictionaries to a new list of invocations targeting the owner. */
KIV_EXPORT t_linklist* undoable_command_newlist_fromatoms(t_atom_long count, atom* atoms, object* owner);

KIV_END_C

#endif
