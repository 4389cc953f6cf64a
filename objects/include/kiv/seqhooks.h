/* User-interface hooks of the sequencer boxes: the open and save dialogs of "read", "write" and
   "dump", and the text window that shows a dumped file. Without a window system the dialogs
   answer "cancelled" and the text goes to a "jed" text editor object when that class exists. */
#ifndef KIV_SEQHOOKS_H
#define KIV_SEQHOOKS_H

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _seq_ui_hooks {
    /* Asks for a file of one of the types; proposed may be null. On 0 chosen holds a path name
       (MAX_PATH_CHARS bytes) and *type its type; non-zero when cancelled. */
    short (*open_dialog)(const t_fourcc* types, short ntypes, const char* proposed, char* chosen, t_fourcc* type);
    /* Asks for a file name to save under, offering MIDI ('Midi', preselected) and text
       ('TEXT'). On 0 chosen holds a path name and *type the kind chosen; non-zero when
       cancelled. */
    short (*save_dialog)(const char* proposed, char* chosen, t_fourcc* type);
    /* Shows UTF-8 text of size bytes in a new text window. */
    void (*show_text)(const char* text, long size);
} t_seq_ui_hooks;

/* Installs the hooks; null members (or a null record) take the defaults. */
KIV_EXPORT void seq_set_ui_hooks(const t_seq_ui_hooks* hooks);

KIV_END_C

#endif
