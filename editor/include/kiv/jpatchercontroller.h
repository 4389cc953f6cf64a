/* The edit controller of one patcher (class "jpatchercontroller" in "nobox"): transactions,
   undo and redo, the loadbang of boxes that edits made. Main thread only. */
#ifndef KIV_JPATCHERCONTROLLER_H
#define KIV_JPATCHERCONTROLLER_H

#include "kiv/jpatcher.h"
#include "kiv/jundo.h"

KIV_BEGIN_C

typedef struct _jpatchercontroller {
    object ob;
    void* obex;
    t_jpatcher* patcher;                 /* not owned */
    t_undomanager* undomanager;          /* owned */
    t_undoable_command* current;         /* the open transaction's command */
    t_atom_long nesting;                 /* open begintransaction calls */
    char coalesce;                       /* the next outermost begin may merge */
    double lastendtime;                  /* systimer_gettime when the last recording ended */
    t_undoable_command* savedboxcommand;
    t_undoable_command* savedtextcommand;
    t_atom_long selectedboxcount;
    atom* selectedboxes;
    t_atom_long selectedlinecount;
    atom* selectedlines;
    object* view;                        /* null: every view of the patcher */
    t_pt pasteoffset;
    t_atom_long offsetdisabled;
    t_atom_long autoeditnextbox;
    t_atom_long creatingdirectly;
    symbol* nextprototype;
    t_pt insertionpoint;
    t_atom_long newboxcount;             /* boxes waiting for their loadbang */
    atom* newboxes;
    short logpath;
    char logname[512];
    t_undoable_command* merged;          /* the committed command as it was before a merge */
    void* delivering;                    /* new-box lists whose loadbangs run, innermost first */
} t_jpatchercontroller;

/* Registers the class; 0 or -1. */
KIV_EXPORT t_kiv_err jpatchercontroller_initclass(void);
KIV_EXPORT t_jpatchercontroller* jpatchercontroller_new(t_jpatcher* patcher);
KIV_EXPORT void jpatchercontroller_free(t_jpatchercontroller* x);
/* The patcher a controller edits; null for anything that is no controller. */
KIV_EXPORT t_jpatcher* jpatchercontroller_getpatcher(object* x);

/* Transactions: 0, or -1 when none is open (end, cancel, rename). */
KIV_EXPORT t_kiv_err jpatchercontroller_begintransaction(t_jpatchercontroller* x, const char* name);
KIV_EXPORT t_kiv_err jpatchercontroller_endtransaction(t_jpatchercontroller* x);
KIV_EXPORT t_kiv_err jpatchercontroller_canceltransaction(t_jpatchercontroller* x, char runundo);
KIV_EXPORT t_atom_long jpatchercontroller_insidetransaction(t_jpatchercontroller* x);
/* The name of the open transaction; the empty symbol when none is open. */
KIV_EXPORT symbol* jpatchercontroller_gettransactionname(t_jpatchercontroller* x);
KIV_EXPORT t_kiv_err jpatchercontroller_renametransaction_localized(t_jpatchercontroller* x, symbol* key);
KIV_EXPORT void jpatchercontroller_coalesce_next_transaction(t_jpatchercontroller* x);
KIV_EXPORT void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller* x);
/* The view transactions are reported to; null reports to every view. */
KIV_EXPORT void jpatchercontroller_setpatcherview(t_jpatchercontroller* x, object* view);

/* A box an edit made: it gets its loadbang when the transaction ends, unless it is freed
   first. */
KIV_EXPORT void jpatchercontroller_addnewbox(t_jpatchercontroller* x, object* box);
KIV_EXPORT void jpatchercontroller_endtransaction_loadbang(t_jpatchercontroller* x);

/* Undo (undo nonzero) or redo, framed as a transaction; revert undoes to the saved state. */
KIV_EXPORT void jpatchercontroller_undo_or_redo(t_jpatchercontroller* x, t_atom_long undo);
KIV_EXPORT t_kiv_err jpatchercontroller_revertchanges(t_jpatchercontroller* x);

/* The stacks' tops as the menus show them. */
KIV_EXPORT t_atom_long jpatchercontroller_canundo(t_jpatchercontroller* x);
KIV_EXPORT t_atom_long jpatchercontroller_canredo(t_jpatchercontroller* x);
KIV_EXPORT const char* jpatchercontroller_topundoname(t_jpatchercontroller* x);
KIV_EXPORT const char* jpatchercontroller_topredoname(t_jpatchercontroller* x);
KIV_EXPORT t_atom_long jpatchercontroller_topserialnumber(t_jpatchercontroller* x);
KIV_EXPORT symbol* jpatchercontroller_topundocategory(t_jpatchercontroller* x);
KIV_EXPORT symbol* jpatchercontroller_topredocategory(t_jpatchercontroller* x);
/* Replaces both stacks from the dictionary's "undo" entry. */
KIV_EXPORT void jpatchercontroller_restoreundofromdictionary(t_jpatchercontroller* x, struct _dictionary* d);

KIV_END_C

#endif
