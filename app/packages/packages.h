/* Packages: folders that extend the program, described by "package-info.json". The table maps
   each package name to its info dictionary; the enabled packages' standard sub-folders join the
   search path, and other modules list a named sub-folder across all packages. Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Domains: where the copy of a package in use was found. */
enum {
    PACKAGES_DOMAIN_FAMILY = 1,      /* a family package in an application root */
    PACKAGES_DOMAIN_ELSEWHERE = 2,   /* any other root */
    PACKAGES_DOMAIN_USER = 4,        /* the user packages folder */
    PACKAGES_DOMAIN_USER_COPY = 16,  /* accepted with 4 when reading a domain's copy */
    PACKAGES_DOMAIN_APPLICATION = 32 /* any other package in an application root */
};
/* The reserved path id that names no folder (roots not found, the user packages folder). */
#define PACKAGES_NO_FOLDER ((short)0x7fff)

/* A new list of folder path ids (items are short path ids stored as pointers; the list does not
   own them): first, when pathorflag is non-zero, that path id (when negative) or the
   application's own folder of the name; then that folder of every enabled package in table
   order; no duplicates. "." lists the package folders themselves. Empty in safe mode, while
   start-up is suspended, or before a table exists. */
KIV_EXPORT t_linklist* packages_createsubpathlist(const char* name, short pathorflag);
/* Lists the files with the suffix (".js") in the named sub-folder across packages: list gets
   the names without suffix (symbols, in the order found), dict maps each name to a dictionary
   {"filename", "name", "path"}, ordered by the first letter of the file name ignoring case.
   The first file of a name wins; later ones are warned about. Either output may be null. 0. */
KIV_EXPORT t_kiv_err packages_getsubpathcontents(const char* name, const char* suffix, short pathorflag,
                                                 t_linklist** list, t_dictionary** dict);
/* The standard sub-folder names of a package, ended by a null entry. */
KIV_EXPORT const char* const* packages_getsearchpaths(void);
/* The package's folder, or 0. */
KIV_EXPORT short packages_getpackagepath(const char* name);
KIV_EXPORT short packages_getpackagepath_caseinsensitive(const char* name);
/* The table's key equal to the name, else the first equal ignoring case, else the empty symbol. */
KIV_EXPORT symbol* packages_verifypackagename(symbol* name);
/* The name of the extensible package the package extends, else its own. */
KIV_EXPORT symbol* packages_getlogicalname(symbol* name);
/* "enable" in "kivpackages.json" (1 when absent); "domain" there (0 when absent). */
KIV_EXPORT long packages_getenable(symbol* name);
KIV_EXPORT long packages_getactivedomain(symbol* name);
/* Chooses the copy in use; 1 when a restart is needed, 0, or -1 without package preferences. */
KIV_EXPORT long packages_setactivedomain(symbol* name, long domain);
/* state 1 enables, 0 disables, -1 forgets the package's preferences. */
KIV_EXPORT void packages_enablepackage_internal(symbol* name, long state, long notify);
KIV_EXPORT long packages_pathtodomain(symbol* name, short root);
/* The "package-info.json" of the package's folder in the domain's root; null when none. */
KIV_EXPORT t_dictionary* packages_getinfo_fordomain(symbol* name, long domain);
KIV_EXPORT long packages_is_domain_newer_than_info(symbol* name, long domain, t_dictionary* info,
                                                   t_dictionary** out);
/* A copy of the table; with reduce, each kept entry becomes its "version" symbol. */
KIV_EXPORT t_dictionary* packages_cloneinfo(long reduce);
/* For every package with targets, the callback gets each folder of its "wusk/targets". */
typedef void (*packages_target_fn)(const char* platformpath);
KIV_EXPORT void packages_registerwusktargets(const char* version, packages_target_fn fn);

/* Once: the packages of the translation's "packages" folder (each folder's "package-info.json",
   else just its name, with "path" and "vol") stand in for the untranslated packages of their
   names; the scans of the roots take them from then on. */
KIV_EXPORT void packages_settranslation(symbol* name, short folder);

/* Life cycle. */
KIV_EXPORT void packages_initpaths(void);
KIV_EXPORT void packages_path_build(void);
KIV_EXPORT void packages_rebuild(long notify);
KIV_EXPORT void packages_startup(void);
KIV_EXPORT t_kiv_err packages_suspend_startup(void);
KIV_EXPORT void packages_resume_startup(void);
KIV_EXPORT long packages_hasupdates(void);
KIV_EXPORT void* packages_getserverpackages(void);
KIV_EXPORT void packages_handlesupportfolder(short path);

/* Loads the folder's start-up files, descending into sub-folders but "disabled". */
KIV_EXPORT void startup_doload(short path);
/* Loads the files of the named folder of every enabled package (sub-folders are not walked). */
void startup_load_from_packages(const char* foldername);

KIV_END_C

namespace kiv::app {

/* The path texts the two package roots are resolved from (by default "Q52:/packages/" and
   "./packages/"); the roots and their watcher are set up again on next use. */
void packages_set_root_names(const char* first, const char* second);

}  // namespace kiv::app
