/* File kinds: named categories of files ("patcher", "helpfile", ...) that collect (suffix,
   type) pairs of the file format registry; a child kind tied to a folder name is the kind of
   the same files inside such a folder. */
#ifndef KIV_FILEKIND_H
#define KIV_FILEKIND_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/fileformat.h"

KIV_BEGIN_C

struct _linklist;

/* A kind (class "filekind", namespace "nobox"). */
typedef struct _filekind {
    struct object ob;
    symbol* name;
    struct _filekind* parent;
    char showextension;
    symbol* definedfoldername;
    struct _linklist* children; /* references, in attachment order */
    struct _linklist* pairs;    /* t_filekind_pair blocks, in order of addition */
    symbol* iconfile;
} t_filekind;

typedef struct _filekind_pair {
    symbol* suffix;
    symbol* type;
} t_filekind_pair;

void filekind_initclass(void);
void filekind_shutdown(void);
t_filekind* filekind_new(symbol* name);
void filekind_free(t_filekind* kind);
void filekind_add(symbol* kindname, symbol* suffix, symbol* type);
void filekind_suffixstore(symbol* suffix, symbol* type, t_filekind* kind, long storekey);

/* Message handlers: "definekind" (name @parent p @showextension n @folder f), "dumpkinds". */
t_kiv_err filekind_define(void* x, symbol* s, long argc, atom* argv);
void filekind_dump(void);
void filekind_post(symbol* key, t_filekind* kind);

KIV_EXPORT t_kiv_err filekind_getname(const char* name, short path, symbol** kindname);
t_kiv_err filekind_getobj(const char* name, short path, t_filekind** kind);
t_kiv_err filekind_gettypeandsuffix(const char* name, short path, symbol** type, symbol** suffix);
t_kiv_err filekind_getname_fromfilename(const char* name, t_fourcc type, symbol** kindname);
/* A new array of the kind's types (owned 1: the caller frees it with sysmem_freeptr). */
KIV_EXPORT t_kiv_err filekind_getfiletypes(symbol* kindname, long* count, t_fourcc** types, char* owned);
symbol* filekind_geticonfileforname(symbol* kindname);
/* Every kind name, sorted, in a new array the caller frees with sysmem_freeptr. */
t_kiv_err filekind_getnames(long* count, symbol*** names);

KIV_END_C

#endif
