/* The patcher's "script" message: boxes addressed by scripting name are made, named,
   connected, moved, shown, hidden, replaced and sent messages. Failures are silent except
   the few console lines of connect and disconnect. */
#ifndef KIV_JSCRIPT_H
#define KIV_JSCRIPT_H

#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* ([hidden] sub-command, arguments ...). */
KIV_EXPORT void jpatcher_script(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

KIV_END_C

#endif
