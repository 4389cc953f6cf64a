/* Lists of accepted files: plain type lists, the file-type list record mixing types and
   suffixes (at most 128 entries), and the types-and-suffixes record. */
#ifndef KIV_FILETYPELIST_H
#define KIV_FILETYPELIST_H

#include "kiv/types.h"
#include "kiv/fileformat.h"

KIV_BEGIN_C

#define FILETYPELIST_MAX 128
/* An array filled by typelist_make holds this many types. */
#define TYPELIST_SIZE 16

enum { FILETYPELIST_ENTRY_TYPE = 0, FILETYPELIST_ENTRY_SUFFIX = 1 };

/* Groups of typelist_make. */
enum {
    TYPELIST_PATCHERS = 0x1,
    TYPELIST_EXTERNALS = 0x2,
    TYPELIST_COLLECTIVES = 0x4,
    TYPELIST_DEVICES = 0x8,
    TYPELIST_SNAPSHOTS = 0x10,
    TYPELIST_GENPATCHERS = 0x20,
    TYPELIST_SNIPPETS = 0x40
};

typedef struct _filetypelist_entry {
    t_uint8 kind; /* FILETYPELIST_ENTRY_TYPE or FILETYPELIST_ENTRY_SUFFIX */
    union {
        t_fourcc type;
        symbol* suffix; /* its name begins with a dot */
    } value;
} t_filetypelist_entry;

/* An empty list (count 0) accepts every file. */
typedef struct _filetypelist {
    t_filetypelist_entry entries[FILETYPELIST_MAX];
    t_atom_long count;
} t_filetypelist;

typedef struct _types_and_suffixes {
    t_fourcc* types;
    t_atom_long typecount;
    symbol** suffixes;
    t_atom_long suffixcount;
} t_types_and_suffixes;

KIV_EXPORT void typelist_make(t_fourcc* types, long flags, short* count);
/* 1 when the type is listed, or the count is 0 or less. */
long typelist_included(t_fourcc type, const t_fourcc* types, short count);

/* Lists are kernel memory blocks (sysmem_freeptr). At most 128 types are copied. */
KIV_EXPORT t_filetypelist* filetypelist_from_types(const t_fourcc* types, t_atom_long count);
KIV_EXPORT long filetypelist_from_types_and_suffixes(const t_types_and_suffixes* record, t_filetypelist** list);
KIV_EXPORT long filetypelist_to_types_and_suffixes(const t_filetypelist* list, t_types_and_suffixes** record);
KIV_EXPORT void types_and_suffixes_setup(t_types_and_suffixes* record, t_atom_long size);
KIV_EXPORT void types_and_suffixes_cleanup(t_types_and_suffixes* record);
KIV_EXPORT void types_and_suffixes_free(t_types_and_suffixes* record);

/* Symbols beginning with "." become suffix entries, other symbols types; 0 when an atom taken
   was not a symbol. Atoms past the 128 entries are dropped. */
KIV_EXPORT long filetypelist_addtypes(t_filetypelist* list, long count, const atom* atoms, long replace);
KIV_EXPORT symbol* filetypelist_gettypesym(const t_filetypelist* list, t_atom_long index);
/* One symbol atom per entry ("????" for an invalid one); 1 when none was invalid. */
KIV_EXPORT long filetypelist_gettypes(const t_filetypelist* list, long count, atom* atoms);
/* Matches the name's exact suffix or a non-zero type; the entry's index (-1: none). */
KIV_EXPORT long filetypelist_file_matches(const t_filetypelist* list, const char* name, t_fourcc type,
                                          t_atom_long* index);
/* Matches the name through the registry's suffix rows. */
long fileformat_filetypelist_containsfiletype(const char* name, t_filetypelist_entry* entry,
                                              const t_filetypelist* list);

KIV_END_C

#endif
