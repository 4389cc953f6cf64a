/* Loading externals: plug-in bundles whose code registers object classes, and the capture
   of a standard stream while code is loaded. */
#ifndef KIV_EXTERNAL_H
#define KIV_EXTERNAL_H

#include "kiv/types.h"

KIV_BEGIN_C

/* ---- externals ----
   An external is a folder "<name>.qvo" (or any bundle whose package type is 'iLaX') holding
   Contents/Info.plist, Contents/PkgInfo and the shared object Contents/Linux-x86_64/<name>
   (or the name under CFBundleExecutable). Its entry is ext_main, else main, called with the
   library handle while an installation record for the class name is open. */

/* Loads the external file in the folder path as the provider of the class. 0 when loaded;
   -1 on failure (posted as errors where the failure is the bundle's), or the path layer's
   error when the file cannot be referenced. */
KIV_EXPORT long external_load(const char* filename, short path, symbol* classname);
/* The same for a file known to be an external bundle; classname names it in messages. */
KIV_EXPORT long external_bundleload(const char* filename, const char* classname, short path);
/* Posts "force_install: no longer supported" as an internal error; 0. */
KIV_EXPORT long force_install(void);

/* ---- capture of a standard stream ---- */

typedef struct t_redirect t_redirect;

/* Starts sending standard output (0) or standard error (1) into a temporary file; null when
   the capture cannot start (logged), in which case the stream is untouched. */
KIV_EXPORT t_redirect* redirect_open(long which);
/* Ends the capture and restores the stream. With text, *text receives a new handle with the
   captured bytes and a terminating zero (the caller frees it), or null when the file cannot
   be read. The temporary file is deleted and the record freed. */
KIV_EXPORT void redirect_close(t_redirect* capture, t_handle* text);
/* Ends the capture and posts each non-empty captured line, carriage returns removed, from
   the source: kind 0 as errors (" %s"), 1 as warnings, any other as plain lines. */
KIV_EXPORT void redirect_close_and_post(t_redirect* capture, object* source, long kind);

KIV_END_C

#endif
