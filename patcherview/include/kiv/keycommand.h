/* A single-key command of the application, as its "lookupcommand" answers it: the record of
   the command bound to a key in a context ("patcher"). The application owns the records. */
#ifndef KIV_KEYCOMMAND_H
#define KIV_KEYCOMMAND_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _keycommand {
    t_atom_long value;       /* passed first to the command */
    symbol* name;            /* the view command to run; "nothing" passes the key on */
    symbol* classnamespace;  /* the patchers it is enabled in; null or empty: every patcher */
    t_atom_long argc;        /* further data passed on unread */
    atom* argv;
} t_keycommand;

/* Whether a key command runs in a patcher of the class namespace ("box" when it has none); the
   view asks it before it runs a command. Null (the default): every command runs. */
typedef long (*t_keycommand_enabler)(const t_keycommand* k, symbol* classnamespace);
KIV_EXPORT void keycommand_setenabler(t_keycommand_enabler fn);

KIV_END_C

#endif
