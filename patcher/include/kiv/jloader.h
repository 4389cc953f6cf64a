/* Resolving a class word that names no registered class: an external not loaded yet, a
   patcher file used as an abstraction, or an explained failure. The object maker "#N" hands
   every word that is not one of its own messages to newload. */
#ifndef KIV_JLOADER_H
#define KIV_JLOADER_H

#include "kiv/fileformat.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

struct _dictionary;

/* What the resolution takes from the layers above; an empty entry is "absent". */
typedef struct _loader_hooks {
    /* Loads the patcher file (name, folder, type) as an abstraction with the arguments; the
       object made, or null (absent: null). */
    void* (*intload_type)(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv);
    /* The catalogue of server packages: package name -> dictionary with "filelist" ->
       "externals" (file names). Borrowed; null when none (absent: none). */
    struct _dictionary* (*server_packages)(void);
} t_loader_hooks;

const t_loader_hooks* loader_hooks(void);
t_loader_hooks loader_sethooks(const t_loader_hooks* hooks);

/* The object for the class word, or null after explaining why on behalf of the box being
   made. setclass: mark a patcher made from a file as an abstraction. "#P" is left as it
   was found. */
KIV_EXPORT void* newload_internal(symbol* s, t_atom_long argc, atom* argv, t_atom_long setclass);
/* newload_internal with setclass 1; then the path override is cleared. */
KIV_EXPORT void* newload(symbol* s, t_atom_long argc, atom* argv);
/* The folder and type the next resolution takes instead of searching. */
KIV_EXPORT void loader_setpath(t_fourcc type, short path);
/* Loads the external file, then makes the class by its name, else by the file's name. */
KIV_EXPORT void* extload(const char* filename, short path, symbol* classname, t_atom_long argc, atom* argv);
/* Reads the withdrawn-class table ("kivdeprecated.json" on the search path) when not read. */
KIV_EXPORT void loader_initdeprecated(void);

KIV_END_C

#endif
