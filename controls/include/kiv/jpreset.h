/* The preset box class and the file dialogs its "read" and "write" ask. */
#ifndef KIV_JPRESET_H
#define KIV_JPRESET_H

#include "kiv/fileformat.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Makes the "preset" box class; once. */
KIV_EXPORT void jpreset_initclass(void);

typedef struct _preset_ui_hooks {
    /* Asks for a file of one of the types. On 0, name (MAX_PATH_CHARS bytes) holds the file
       name, *path its folder and *type its type; non-zero when cancelled. */
    short (*open_dialog)(char* name, short* path, t_fourcc* type, const t_fourcc* types, short ntypes);
    /* Asks for a name to save under, proposing the name in name and the type. On 0, name
       holds the chosen file name and *path its folder; non-zero when cancelled. */
    short (*save_dialog)(char* name, short* path, t_fourcc type);
} t_preset_ui_hooks;

/* Installs the dialogs; null members (or a null record) answer "cancelled". */
KIV_EXPORT void preset_set_ui_hooks(const t_preset_ui_hooks* hooks);

KIV_END_C

#endif
