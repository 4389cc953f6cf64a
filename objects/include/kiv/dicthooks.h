/* User-interface hooks of the dict box: the open and save dialogs of its file messages, the
   alert of its editor window, and the editor messages added where a user interface exists.
   Without hooks the dialogs answer "cancelled" and the alert its first button. */
#ifndef KIV_DICTHOOKS_H
#define KIV_DICTHOOKS_H

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

typedef struct _dict_ui_hooks {
    /* The open dialog: 0 with the chosen file name (MAX_FILENAME_CHARS bytes), folder and type;
       non-zero when cancelled. */
    short (*open)(char* name, short* path, t_fourcc* type);
    /* The save dialog with the prompt and offered types: 0 with the chosen name, folder and
       type; non-zero when cancelled. */
    short (*saveas)(const char* prompt, const t_fourcc* types, short ntypes, char* name, short* path, t_fourcc* type);
    /* An alert on the window with one or two buttons (second may be null): the number of the
       button pressed, 1 for the first. */
    long (*advise)(void* window, const char* message, const char* explanation, const char* first, const char* second);
} t_dict_ui_hooks;

/* Installs the hooks (null: none). */
KIV_EXPORT void dict_set_ui_hooks(const t_dict_ui_hooks* hooks);
/* Adds the editor messages ("edit", "dblclick", "wclose" and the editor's callbacks) to the
   dict class: the class registration hook of "dict". */
KIV_EXPORT void dictobj_register_editor(struct kivclass* c);

KIV_END_C

#endif
