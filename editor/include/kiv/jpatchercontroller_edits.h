/* The patcher controller's content edits: boxes and cords in and out, typing into boxes,
   replacing boxes, and the clipboard (copy, cut, paste, duplicate). Every edit is recorded on
   the open transaction, or opens its own. Main thread only. */
#ifndef KIV_JPATCHERCONTROLLER_EDITS_H
#define KIV_JPATCHERCONTROLLER_EDITS_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

struct _dictionary;

/* Insertion flags: the long at the head of a "newobjects" list. */
enum {
    INSERT_BRINGTOFRONT = 0x001,
    INSERT_SCROLL = 0x002,
    INSERT_ATOFFSET = 0x004,
    INSERT_FIXWIDTH = 0x008,
    INSERT_SELECT = 0x010,
    INSERT_AVOIDCOLLISION = 0x020,
    INSERT_KEEPVISIBLE = 0x040,
    INSERT_PROTOTYPE = 0x080,
    INSERT_ATINSERTIONPOINT = 0x100,
    INSERT_NORECORD = 0x200,
    INSERT_AUTOCONNECT = 0x400,
    INSERT_RECENT = 0x800
};

/* The reader of the edit preferences ("loadbangonpaste", "patchingmechanics",
   "autoconnectusesmouseposition"); null: each reads 0. */
typedef t_atom_long (*t_jpatchercontroller_preference_fn)(const char* name);
KIV_EXPORT void jpatchercontroller_setpreferencereader(t_jpatchercontroller_preference_fn fn);

/* Opens a transaction named by the text of the key in the "transactions" table (the key's
   own text when there is none). */
KIV_EXPORT t_kiv_err jpatchercontroller_begintransaction_localized(t_jpatchercontroller* x, symbol* key);
/* Opens a transaction named after the menu command. */
KIV_EXPORT t_kiv_err jpatchercontroller_begintransaction_command(t_jpatchercontroller* x, symbol* command);

/* Objects and cords */
KIV_EXPORT t_kiv_err jpatchercontroller_newobjects_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_removeobjects_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                          atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_removeobjects(t_jpatchercontroller* x, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_newlines_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_removelines_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                        atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_removelines(t_jpatchercontroller* x, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_completeconnection(t_jpatchercontroller* x, object* cord, object* box,
                                                           t_atom_long inlet);
/* The box made from the box dictionary, or null. */
KIV_EXPORT object* jpatchercontroller_createobject(t_jpatchercontroller* x, struct _dictionary* d, t_atom_long flags);
/* Selects, places, connects and records the boxes of the patcher's new-box log; -1. */
KIV_EXPORT t_kiv_err jpatchercontroller_processnewobjects(t_jpatchercontroller* x, object* view, t_atom_long flags);
/* Records the boxes with their half-connected cords so that running the list re-creates
   them; 0, or -1 when nothing could be built. */
KIV_EXPORT t_kiv_err jpatchercontroller_saveboxes(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list,
                                                  t_atom_long flags, t_atom_long count, atom* boxes);
/* During a replay: brings the re-creating invocation of the boxes in the list up to date. */
KIV_EXPORT t_kiv_err jpatchercontroller_refreshboxes(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list,
                                                     t_atom_long flags, t_atom_long count, atom* boxes);
KIV_EXPORT t_atom_long jpatchercontroller_match_newobjects(t_invocation* a, t_invocation* b);
KIV_EXPORT t_kiv_err jpatchercontroller_movetoavoidcollision(t_jpatchercontroller* x, t_atom_long count, atom* boxes,
                                                             object* view);
KIV_EXPORT t_kiv_err jpatchercontroller_doconnectobj(t_jpatcher* p, t_jbox* src, t_atom_long outlet, t_jbox* dst,
                                                     t_atom_long inlet, t_atom_long colour, t_atom_long f1,
                                                     t_atom_long f2);
/* An argument text of the prefix and the dragged paths, each written so that it reads back as
   one symbol. The caller frees *out with sysmem_freeptr. 0, or -1. */
KIV_EXPORT t_kiv_err jpatcher_format_path_args(t_atom_long count, const char* const* paths, const char* prefix, char** out);

/* Typing and replacing */
KIV_EXPORT t_kiv_err jpatchercontroller_beginentertext(t_jpatchercontroller* x, atom* box);
KIV_EXPORT t_kiv_err jpatchercontroller_entertext(t_jpatchercontroller* x, atom* box, t_atom_long fixwidth,
                                                  const char* text);
KIV_EXPORT t_kiv_err jpatchercontroller_replaceboxes(t_jpatchercontroller* x, struct _dictionary* d,
                                                     t_atom_long count, atom* boxes, t_atom_long flags);

/* Clipboard */
KIV_EXPORT t_kiv_err jpatchercontroller_copyboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes,
                                                  t_atom_long compressed);
KIV_EXPORT t_kiv_err jpatchercontroller_cutboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes);
KIV_EXPORT t_kiv_err jpatchercontroller_paste(t_jpatchercontroller* x);
KIV_EXPORT t_kiv_err jpatchercontroller_pasteat(t_jpatchercontroller* x, double px, double py);
KIV_EXPORT t_kiv_err jpatchercontroller_duplicateboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes);
/* The boxes, their cords and their groups as a new dictionary in *out; -1 for no boxes. */
KIV_EXPORT t_kiv_err jpatchercontroller_copytodictionary(t_jpatchercontroller* x, t_atom_long count, atom* boxes,
                                                         struct _dictionary** out);
/* KIV_ERR_INVALID_PTR when a pasted box's creation freed the patcher, and x with it. */
KIV_EXPORT t_kiv_err jpatchercontroller_pastefromdictionary(t_jpatchercontroller* x, struct _dictionary* d,
                                                            t_atom_long flags);
/* KIV_ERR_INVALID_PTR when a pasted box's creation freed the patcher, and x with it. */
KIV_EXPORT t_kiv_err jpatchercontroller_pastefrombinbuf(t_jpatchercontroller* x, binbuf* b, t_atom_long format,
                                                        t_atom_long flags);
KIV_EXPORT t_kiv_err jpatchercontroller_pastefileat(t_jpatchercontroller* x, const char* filename, double px, double py);
/* Pastes the file at (0, 0) into every subpatcher of the box's object; the first argument is
   not used. KIV_ERR_INVALID_PTR when a pasted box's creation freed a subpatcher: the others
   are left. */
KIV_EXPORT t_kiv_err jpatchercontroller_pastefileintoobject(void* unused, object* box, const char* filename);

KIV_END_C

#endif
