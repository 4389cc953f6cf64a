/* Class lookup by name without regard to case or the external suffix, class loading by
   name, what an external's bundle declares about its classes, and object boxes. */
#ifndef KIV_CLASSFIND_H
#define KIV_CLASSFIND_H

#include "kiv/class.h"

KIV_BEGIN_C

/* class_getifloaded (kiv/class.h) also answers a name carrying the external suffix
   ("foo.qvo") with the class registered under the name without it. */

/* class_getifloaded, else the first class whose name equals the name ignoring case, else the
   same for the name without its external suffix; loads nothing. Scans every class. */
KIV_EXPORT kivclass* class_getifloaded_casefree(symbol* name_space, symbol* classname);
/* A loaded class (class_getifloaded_casefree), else in "box" (or null) loads the file that
   provides the name and looks again. "patcher", "p" and methods of the box-text creation
   receiver never load. */
KIV_EXPORT kivclass* class_findbyname_casefree(symbol* name_space, symbol* classname);
/* A box object of the loaded class answering the name ignoring case (*found 1), made with
   the atoms; *found 0 and null when no class answers. Loads nothing. */
void* auxtable_search(long* found, symbol* name, long argc, atom* argv);
/* The same after class_findbyname_casefree in "box", which may load; null without a class. */
void* auxtable_checkname(const char* name, long argc, atom* argv);
/* The own name of the box class that class_findbyname_casefree finds, or null. */
KIV_EXPORT symbol* auxtable_checksym(symbol* name);
/* True when the loaded box class of the name was loaded from a folder (an external). */
long classname_isexternal(symbol* name);

/* Properties an external's bundle declares (the string entries of the dictionary
   "Q52ObjectProperties" in its Info.plist), read once per file name for the whole run. */

/* The value of key for the class file in the folder path (0: looked up on the search path),
   or null. */
symbol* classfilename_getproperty_forfile(const char* filename, short path, symbol* key);
symbol* classfilename_getproperty(const char* filename, symbol* key);
/* The same for the file the class was defined by. */
symbol* class_getproperty(kivclass* c, symbol* key);
/* Reads the properties of the bundle into the table (symbol keys, symbol values); 0, or -1
   when path is 0 or the bundle or its Info.plist cannot be read. */
t_kiv_err classfilename_doreadproperties(const char* filename, short path, struct _hashtab* table);
/* For an external shipped with the program (property "q52factoryexternal" "yes"): -1 when
   its bundle version is older than the program's, 1 when newer, else 0; with post set, a
   difference is posted. 0 for path 0 and for other externals. */
long classfilename_verify_version(const char* filename, short path, const char* classname, long post);

/* Object boxes */

/* True when the box's class is "newobj" (an object box); false for null. */
KIV_EXPORT long isnewex(object* box);
/* -1 when the object box understands the selector (its "understands" answer), else 0. */
KIV_EXPORT long newex_knows(object* box, symbol* selector);

KIV_END_C

#endif
