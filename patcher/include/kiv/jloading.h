/* Loading patcher files: the low-level load of one file, file, name and text loads, the JSON
   patcher roads, and the cache that parses an abstraction once per top-level load. */
#ifndef KIV_JLOADING_H
#define KIV_JLOADING_H

#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _dictionary;

/* Nesting depth of JSON patcher loads. */
KIV_EXPORT extern t_atom_long g_jpatcher_loaddepth;
/* Set while the outermost low-level load runs. */
KIV_EXPORT extern char g_loader_inlowload;

/* The core load of one file; the object made, or null. */
KIV_EXPORT void* lowload_type(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv,
                              t_atom_long openastext);
/* User loads: a fresh recursion list, the placeholder arguments "#0".."#9". */
KIV_EXPORT void* fileload(const char* name, short path);
KIV_EXPORT void* fileload_type(const char* name, short path, t_fourcc type);
KIV_EXPORT void* fileload_extended(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv,
                                   short* out);
KIV_EXPORT void* primload(const char* name, short path);
/* An abstraction: the instance arguments (a unique "#0", then 1 to 9, missing ones 0). */
KIV_EXPORT void* intload_type(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv);

/* JSON patchers from a file, text or a parsed document; namespace "box" when null or empty. */
KIV_EXPORT void* jpatcher_load(const char* name, short path, t_atom_long argc, atom* argv);
KIV_EXPORT void* jpatcher_load_namespace(const char* name, short path, t_atom_long argc, atom* argv, symbol* ns);
KIV_EXPORT void* jpatcher_load_frombuffer(const char* name, short path, const char* text, t_atom_long length,
                                          t_atom_long argc, atom* argv);
KIV_EXPORT void* jpatcher_load_frombuffer_namespace(const char* name, short path, const char* text,
                                                    t_atom_long length, t_atom_long argc, atom* argv, symbol* ns);
KIV_EXPORT void* jpatcher_load_fromdictionary(const char* name, short path, struct _dictionary* d,
                                              t_atom_long argc, atom* argv);
KIV_EXPORT void* jpatcher_load_fromdictionary_namespace(const char* name, short path, struct _dictionary* d,
                                                        t_atom_long argc, atom* argv, symbol* ns);
/* A low-level load (loadbang included) of JSON text. */
KIV_EXPORT void* lowload_jpatcher_frombuffer(const char* text, t_atom_long length);

/* Keep parsed files across many loads; end frees the cache only when begin made it. */
KIV_EXPORT void jpatcher_bulk_load_begin(void);
KIV_EXPORT void jpatcher_bulk_load_end(void);

/* Runs a start-up text file with "//" bound to the application object; 1 when an object
   resulted. */
KIV_EXPORT t_atom_long startupfile(const char* name, short path, t_fourcc type);
/* Loads the patcher's file (or the one it was copied from) again and shows it; -1 without one. */
KIV_EXPORT t_atom_long jpatcher_openoriginal(struct _jpatcher* x);

/* The patcher of an open top-level window showing this file, or null. */
KIV_EXPORT void* loader_findtoplevelwindow(const char* name, short path);
/* As fileload_type; when unique and a window already shows the file, that window's patcher. */
KIV_EXPORT void* fileload_unique(const char* name, short path, t_fourcc type, t_atom_long unique);
/* A patcher file found on the search path, loaded and shown (or, when unique, the open one). */
KIV_EXPORT void* stringload(const char* name);
KIV_EXPORT void* stringload_unique(const char* name, t_atom_long unique);
/* As intload_type with the type taken from the file; the third argument is not used. */
KIV_EXPORT void* intload(const char* name, short path, const char* unused, t_atom_long argc, atom* argv,
                         t_atom_long openastext);
/* When set, text loads leave the text parser as it is; the previous value. */
KIV_EXPORT t_atom_long loader_setdisablesetoldreadatom(t_atom_long disable);

struct _hashtab;
/* The table of private entries that the next patcher made takes over; set returns the previous. */
KIV_EXPORT struct _hashtab* jpatcher_setnextobexprototype(struct _hashtab* table);
KIV_EXPORT struct _hashtab* jpatcher_getnextobexprototype(void);
/* lowload_jpatcher_frombuffer with a table of initial private entries for the new patcher. */
KIV_EXPORT void* lowload_jpatcher_frombuffer_withobexprototype(const char* text, t_atom_long length,
                                                               struct _hashtab* table);

/* 1 when a collective named like the executable (collective suffix) lies in the "resources"
   folder beside it; checked once. */
KIV_EXPORT short single_check(void);
/* Records that the program runs standalone, when single_check says so. */
KIV_EXPORT void single_open(void);
/* After single_open: opens that collective with its start-up entries, once; the collective. */
KIV_EXPORT void* single_checkappforfiles(void);

/* Nested low-level loads beyond this depth are refused. */
enum { LOADER_MAXDEPTH = 256 };

KIV_END_C

#endif
