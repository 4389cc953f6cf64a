/* Installing packages from folders and packed packages (".kivpack" zip archives) into the user
   packages folder, backing up replaced copies the user modified, removing packages, and the
   install list in the Settings folder that carries changes needing a restart to the next start.
   The user packages folder names no folder unless one is given, so that installs and removals
   fail. Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Installs the item (a package folder or a packed package): 0 installed, 1 deferred to the next
   start, -1 failed or refused. Without replace an installed copy is left as it is. With record
   the installed info gets "q52install" 1 and "installdate". */
KIV_EXPORT long packages_unpack(short folder, const char* name, long replace, long record);
/* 0 removed, 1 scheduled for the next start, -1 refused or failed. */
KIV_EXPORT long packages_removepackage(symbol* name);
/* The info of a packed package (system or kernel path), or null; its top-level folder name
   (512 bytes) and whether "package-info.json" lies at its root. */
KIV_EXPORT t_dictionary* packages_getpackageinfo_fromkivpack(const char* archive, char* toplevel, long* atroot);
/* The info of the folder, or of its first sub-folder that has one, and that folder; or null. */
KIV_EXPORT t_dictionary* packages_getpackageinfo_fromfolder(short folder, const char* name, short* packagefolder);
/* Adds the item to the install list, for the next start. */
KIV_EXPORT void packages_unpack_defertorestart(short folder, const char* name, const char* packagename);
/* Moves the package folder to "Packages (removed)" and archives it there on a thread of its
   own. 0, or -1 when the folder could not be moved: it is then left where it was. */
KIV_EXPORT t_kiv_err packages_backup_package(short folder, const char* name);
/* Whether a file or folder of the package is newer than its install date plus 5 seconds. */
KIV_EXPORT long packages_ismodified(symbol* name);
/* Whether a search-path sub-folder of the package folder holds an external or an archive. */
KIV_EXPORT long packages_needsrestart(short packagefolder);
/* Whether the folder holds, at any depth, a file of one of the count types. */
KIV_EXPORT long packages_needsrestart_test(short folder, const t_uint32* types, long count);

/* Whether the name is one folder name: not empty, no separator, not "." or "..". */
long packages_is_single_name(const char* name);

KIV_END_C

namespace kiv::app {

/* The path text of the user packages folder ("" for none, as the program has it); the roots are
   set up again on next use. */
void packages_set_user_folder_name(const char* folder);

}  // namespace kiv::app
