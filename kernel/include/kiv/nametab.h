/* The object name table: which file provides an object name, under which help name and tab;
   the help categories of boxes; and the class finder, class names listed by category. They
   are filled by messages to the application object ("objectfile", "oblist", ...) and read by
   class loading, class installation and the editor. */
#ifndef KIV_NAMETAB_H
#define KIV_NAMETAB_H

#include "kiv/types.h"

KIV_BEGIN_C

struct _linklist;

/* One object name: the file that provides it, its help name (the file name when none was
   given) and its help tab (the empty symbol when none was given). */
typedef struct t_nametab_entry {
    symbol* objectname;
    symbol* filename;
    symbol* helpname;
    symbol* helptab;
} t_nametab_entry;

/* At most this many file names are kept for one help name. */
#define NAMETAB_HELPNAME_FILES 16

/* The file names that use one help name, each listed once. */
typedef struct t_nametab_helpfiles {
    t_atom_long count;
    symbol* filenames[NAMETAB_HELPNAME_FILES];
} t_nametab_helpfiles;

/* ---- the object name table ---- */

/* Records that filename provides objectname. A later call for the same object name replaces
   its entry (in place when the same file lists it). An empty help name stands for the file
   name and leaves the help-name table alone; null help name or tab count as empty. */
void nametab_add(symbol* objectname, symbol* filename, symbol* helpname, symbol* helptab);
/* The file that provides the object name, copied into buffer (512 bytes), and 1; without an
   entry the object name itself, and 0. */
KIV_EXPORT short nametab_filename(char* buffer, symbol* objectname);
/* The help name, copied into buffer (256 bytes), and 1; without an entry an empty buffer
   and 0. */
short nametab_helpname(char* buffer, symbol* objectname);
/* The help tab of the object name, or null. */
symbol* nametab_helptab(symbol* objectname);
/* The entries that the file provides (a list of t_nametab_entry, owned by the table), or
   null; *filesym receives the file name without its suffix. */
struct _linklist* nametab_oblist(const char* filename, symbol** filesym);
/* The first object name that the file provides and 1; without one the file name without its
   suffix and 0. */
short nametab_objectname(const char* filename, symbol** objectname);
/* The number of object names listed for the file, plus one for its own name. */
t_atom_long nametab_objectcount(const char* filename);
/* The file names that use the help name, or null (owned by the table). */
t_nametab_helpfiles* nametab_filenames_for_helpname(symbol* helpname);
/* Object names matching text, in the order first recorded, as a new memory block (free with
   sysmem_freeptr) in *names and their number in *count. Mode 1: names beginning with text;
   0: names containing it; any other: names containing it but not beginning with it. A text
   shorter than two characters, or an empty table, leaves both outputs untouched; no match
   gives 0 and null. */
KIV_EXPORT void nametab_getmatches(const char* text, t_atom_long* count, symbol*** names, t_atom_long mode);
/* During a class installation, records the entry's object name as an alias of the class
   being installed, unless a loaded box class answers it ignoring case. */
void nametab_makealias(t_nametab_entry* entry);
/* The same for every entry of the file (called by the installation itself). */
void nametab_makealiases_forfile(symbol* filename);
/* During an external's entry, records name as an alias of the class being installed;
   nothing outside an installation. */
KIV_EXPORT void alias(const char* name);

/* ---- help categories ---- */

/* The general help files and their item names that apply to a box: by the class name of its
   object, the object's "generalhelpname", the first word of an object box's text and a
   patcher's first tag. *count is the number of files; when it is non-zero and the pointers
   are given, new memory blocks of file names and item names (free with sysmem_freeptr). */
void nametab_generalhelpforbox(object* box, t_atom_long* count, symbol*** filenames, symbol*** itemnames);

/* ---- class finder ---- */

/* Lists the class under the category; categories and classes stay sorted ignoring case. */
void finder_symaddclass(symbol* category, symbol* classname);
/* The classes of a category as a new memory block (free with sysmem_freeptr) and their
   number; 0 and null for an unknown or empty category. */
void finder_getclasses(symbol* category, t_atom_long* count, symbol*** classnames);
/* Posts "cat: <name>" for each category, then " <class>" for each of its classes. */
void finder_test(void);

/* ---- messages of the application object ----
   "objectfile" objectname filename [helpname [helptab]];
   "classnamehelpcategory" / "texthelpcategory" / "taghelpcategory" / "generalhelpcategory"
   key category; "categoryhelp" category helpfile itemname; "oblist" category classname [x];
   "findertest". 0, or -1 when the arguments are not the symbols asked for. */
t_kiv_err nametab_message(void* x, symbol* s, long argc, atom* argv);

KIV_END_C

#endif
