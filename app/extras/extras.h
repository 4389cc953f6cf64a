/* Small services of the menus and browsers: the Extras, Examples and preference-editor menu
   filters, the icon image of a file kind, the file browser's query kinds, the package entry of
   standalone building and the application-builder entry points. Main thread only. */
#pragma once

#include "database/db.h"
#include "kiv/atomarray.h"
#include "kiv/binbuf.h"
#include "kiv/jgraphics.h"

KIV_BEGIN_C

/* Menu folder filters: non-zero leaves the item out. */
long extras_filter(unsigned int type, const char* name, short path);
long examples_filter(unsigned int type, const char* name, short path);
long prefeditors_filter(unsigned int type, const char* name, short path);

/* The kind's icon with a reference the caller releases (jgraphics_surface_destroy); the kind's
   icon file of the file-kind table, else "<kind>_icon.png", in the "fileicons" folder of the
   program's "interfaces" folder. Null when there is none. */
KIV_EXPORT t_jsurface* filekind_nametoicon(symbol* kind);

/* A query kind of the file browser: fn(instance, out result, names, values, a, b) answers 0
   and a result whose first column gives names and second values. */
typedef struct _querykind t_querykind;
typedef t_kiv_err (*t_querykind_fn)(t_querykind* x, t_db_result** result, void* names, void* values, void* a,
                                    void* b);
void querykind_initclass(void);
t_querykind* querykind_new(t_querykind_fn fn, symbol* label, void* v1, void* v2);
/* Runs the query: names (and values when asked) become new arrays of count symbols that the
   caller frees with sysmem_freeptr; count 0 and nothing new on failure. */
void querykind_execute(t_querykind* x, long* count, symbol*** names, symbol*** values, void* a, void* b);
void querykind_getlabel(t_querykind* x, symbol** label);

/* Appends "#CX addpackage <package> <package>_<sub>..." for a package that has a folder. */
KIV_EXPORT void fileusage_addpackage(binbuf* collector, const char* package, t_atomarray* subnames);

/* Application-builder entry points of the plug-in interface: they do nothing. */
KIV_EXPORT void appbuilder_register(void);
KIV_EXPORT void appbuilder_keyword(void);
KIV_EXPORT void* appbuilder_logfile_forstandalonecopy(void);

/* The "kiv" messages "buildcollective" (does nothing) and "lowprioritycollectives". */
void kivobj_register_collective(struct kivclass* c);
/* The "lowprioritycollectives" switch (nothing reads it). */
long kiv_lowprioritycollectives_get(void);

KIV_END_C
