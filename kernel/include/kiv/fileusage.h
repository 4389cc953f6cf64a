/* File usage reports: an object tells a collector (a message buffer) which files it uses;
   each report appends one message to "#CX" that the collector later runs. And the questions
   a patcher asks while a device is being loaded. */
#ifndef KIV_FILEUSAGE_H
#define KIV_FILEUSAGE_H

#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* "#CX addfile flags name path". With a path, the name's last component; with path 0 the
   name (at most 511 bytes) as the search path finds it, and the folder it is found in. */
KIV_EXPORT void fileusage_addfile(binbuf* collector, long flags, const char* name, short path);
/* "#CX addfilename flags name". */
KIV_EXPORT void fileusage_addfilename(binbuf* collector, long flags, const char* name);
/* "#CX addpathname flags pathname". */
KIV_EXPORT void fileusage_addpathname(binbuf* collector, long flags, const char* pathname);
/* "#CX copyfolder foldername flags". */
KIV_EXPORT void fileusage_copyfolder(binbuf* collector, const char* foldername, long flags);
/* "#CX makefolder foldername". */
KIV_EXPORT void fileusage_makefolder(binbuf* collector, const char* foldername);
/* "#CX addfolder path flags". */
KIV_EXPORT void fileusage_addfolder(binbuf* collector, short path, long flags);

/* Asks the object (and, for a user-interface class, its box's painter) to report its files
   to the collector; *reported becomes 1 when one of them answers "fileusage". */
void fileutils_fileusage(binbuf* collector, object* x, object* box, long* reported);

/* During a device load (the innermost loading context of that variant): the first patcher
   asked claims the load and answers 1; other patchers answer 0, the claiming one 1 again.
   A null patcher clears the claim and answers 1. Outside such a load 0. */
KIV_EXPORT long fileutils_is_lowload_aqvdpatcher(object* patcher, long variant);
KIV_EXPORT long fileutils_is_lowload_kivtilde(object* patcher);
KIV_EXPORT long fileutils_is_lowload_aqvd(object* patcher);
/* The device information of the innermost device load of either variant, or null. */
KIV_EXPORT t_dictionary* fileutils_get_aqvd_info(void);

KIV_END_C

#endif
