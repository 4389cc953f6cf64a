/* The bundle folder that holds running code: a bundle is a folder with a "Contents" folder
   inside, holding "Info.plist" and the code (for externals, Contents/Linux-x86_64/<name>). */
#ifndef KIV_BUNDLE_H
#define KIV_BUNDLE_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct t_bundle t_bundle;

/* The bundle around the loaded program or shared object that holds the function: among the
   bundles it lies in, the application's own when there is one, else the innermost. Null
   when the code lies in no bundle. The caller frees the result with bundle_free. */
KIV_EXPORT t_bundle* GetCurrentlyExecutingBundleOfFunction(const void* function);
/* The same for the kernel's own code. */
KIV_EXPORT t_bundle* GetCurrentlyExecutingBundle(void);
/* The bundle folder's system path. */
KIV_EXPORT const char* bundle_getpath(const t_bundle* bundle);
/* The identifier its Info.plist gives; "" when none. */
KIV_EXPORT const char* bundle_getidentifier(const t_bundle* bundle);
KIV_EXPORT void bundle_free(t_bundle* bundle);

KIV_END_C

#endif
