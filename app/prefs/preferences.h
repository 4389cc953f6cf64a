/* The preferences store: the saved attributes of the application object "kiv", declared by
   modules with preferences_define and kept in "kivpreferences.kivpref" in the Settings folder. */
#pragma once

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Preference flags: invisible in the Preferences window; shown but never saved. */
enum { PREFERENCES_FLAG_INVISIBLE = 1, PREFERENCES_FLAG_DONTSAVE = 2 };

/* A client: told of loads (event 1) and saves (event 2) with the Settings folder. */
typedef void (*preferences_client_fn)(long event, short path);

/* Declaring preferences; each answers the attribute object (null when none could be made). */
KIV_EXPORT void* preferences_define(const char* name, const char* type, const char* label, const char* style,
                                    const char* category, long attrflags, method get, method set, long flags);
KIV_EXPORT void* preferences_defineoption(const char* name, const char* label, const char* category, char* ptr,
                                          method notify, long flags);
KIV_EXPORT void* preferences_class_define(kivclass* c, const char* name, const char* type, const char* label,
                                          const char* style, const char* category, long attrflags, method get,
                                          method set, long flags);
KIV_EXPORT void* preferences_class_defineoption(kivclass* c, const char* name, const char* label,
                                                const char* category, char* ptr, method notify, long flags);
KIV_EXPORT void preferences_addattrattrs(kivclass* c, const char* name, const char* label, const char* category,
                                         const char* style, char* ptr, method notify, long flags);
/* The class of "kiv", or null before it is made. */
KIV_EXPORT kivclass* preferences_class(void);

/* Reading and writing a preference by name. */
KIV_EXPORT t_atom_long preferences_getlong(const char* name);
KIV_EXPORT void preferences_setlong(const char* name, t_atom_long value);
KIV_EXPORT char preferences_getchar(const char* name);
KIV_EXPORT void preferences_setchar(const char* name, char value);
KIV_EXPORT void preferences_getatoms(const char* name, long* ac, atom** av);
KIV_EXPORT void preferences_setatoms(const char* name, long ac, atom* av);
/* The entry read from the file at start-up (not the current value); -1 when none was read. */
KIV_EXPORT t_kiv_err preferences_getatomforkey(symbol* key, atom* value);
/* A dictionary file in the Settings folder. */
KIV_EXPORT t_kiv_err preferences_writedictionary(t_dictionary* d, const char* filename);
KIV_EXPORT t_kiv_err preferences_readdictionary(const char* filename, t_dictionary** d);

/* Life cycle. */
KIV_EXPORT void preferences_defaults(void);
KIV_EXPORT void preferences_preload(void);
KIV_EXPORT void preferences_startup(void);
/* Applies the sub-dictionary under key of the file to the object's attributes; 0 or -1. With
   d and sub given, the read dictionary and its sub-dictionary go to the caller. */
KIV_EXPORT t_kiv_err preferences_restore(object* x, const char* filename, const char* key, short path,
                                         t_dictionary** d, t_dictionary** sub);
KIV_EXPORT void preferences_savenow(void);
/* The object's attributes under key as JSON text in a new handle; flags 1: every attribute,
   not only saved ones; 2: leave out values equal to the class's prototype. 0 or -1. */
KIV_EXPORT t_kiv_err preferences_savetohandle(object* x, const char* key, t_handle* h, long flags);
KIV_EXPORT void preferences_shutdown(void);
KIV_EXPORT void preferences_addclient(preferences_client_fn fn);

/* The constant font names the kernel asks for through its preferences interface. */
KIV_EXPORT symbol* preferences_getdefaultfontname(void);
KIV_EXPORT symbol* preferences_getsystemfontname(void);
KIV_EXPORT symbol* preferences_getsystemfontname_style(long bold, long italic);
KIV_EXPORT double preferences_getdefaultfontsize(void);

/* The registration hook of "kiv" that declares the application's own preferences. */
void preferences_kivclass(kivclass* c);

KIV_END_C

/* The file's name. */
#define PREFERENCES_FILENAME "kivpreferences.kivpref"
