/* Reference-page names of object and class names, the documentation questions about single
   methods, the class-information provider, and the entry points that open help, reference
   pages and documentation searches. Main thread only. */
#pragma once

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The reference-page name of an object name, asking no object. */
symbol* object_refpage_objname2objname(const char* name);
/* The same, asking the object's "refpagename" method where the name rules call for it. */
symbol* object_refpage_objname2objname_ex(object* x, const char* name);
/* When the object's class has "refpagename": empties the buffer and lets the method write the
   page name into it (size bytes); otherwise leaves it alone. */
void object_getrefpagefilename(object* x, char* buffer, long size);
void object_getrefpagefilename_ext(object* x, symbol* name_space, char* buffer, long size);
/* 1 when the name begins "wusk_" and the namespace is null or "wusk" (then *out, when given, is
   the name without the prefix); else 0. */
long object_classname_iswusk(symbol* name_space, symbol* name, symbol** out);
void object_gethelpfilename(object* x, char* buffer);
symbol* object_gethelpfiletab(object* x);
/* Method flags of object_refpage_method_is_undocumented. */
enum { REFPAGE_MCWRAPPER_DOCUMENTED = 0x200, REFPAGE_SNAPSHOT_DOCUMENTED = 0x400 };
KIV_EXPORT long object_refpage_method_is_groupreference(object* x, method_object* m);
KIV_EXPORT long object_refpage_method_is_undocumented(object* x, method_object* m, long flags);

/* The class-information provider: made at the early start-up, freed at the shutdown. */
void object_refpage_init(void);
void object_refpage_free(void);
object* classinfo_provider_get(void);
void classinfo_provider_invalidate(object* provider);
/* The class information of a class (a dictionary the provider owns until it is invalidated),
   or null for a class the program does not hold. The plain forms use the "box" namespace. */
KIV_EXPORT t_dictionary* object_refpage_get_class_info_fromclassname(symbol* classname);
t_dictionary* object_refpage_get_class_info_fromclassname_ex(symbol* name_space, symbol* classname);
KIV_EXPORT t_dictionary* object_refpage_get_class_info(object* x);
t_dictionary* object_refpage_get_fallback_dictionary_item(object* x, symbol* name);
/* Puts the class information (which the provider owns from then on) into the cache in place of
   what the provider would make, as a loader of reference data does, until the next
   invalidation. */
void classinfo_provider_store(symbol* name_space, symbol* classname, t_dictionary* info);

/* Help, reference pages and documentation searches. */
KIV_EXPORT void classname_openquery(const char* text);
void object_openhelp(object* x);
t_kiv_err classname_openhelp_ex(symbol* name_space, symbol* classname);
KIV_EXPORT t_kiv_err classname_openrefpage(const char* classname);
t_kiv_err classname_openrefpage_ex(symbol* name_space, symbol* classname);
t_kiv_err openrefpage(void* page);
void openrefbar(object* x);
/* Makes the patcher layer's help requests reach classname_openhelp_ex. */
void refpage_install_openers(void);

KIV_END_C
