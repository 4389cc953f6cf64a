/* Standard folders: the application's folder and support folder, the user's product folders,
   the Settings folder, and the start-up of the path layer. A folder that cannot be had is
   answered as path 0. */
#ifndef KIV_STDFOLDERS_H
#define KIV_STDFOLDERS_H

#include "kiv/types.h"

KIV_BEGIN_C

/* The application's name and file name (512 bytes each), filled by path_initappname. */
KIV_EXPORT extern char g_kiv_appname[512];
KIV_EXPORT extern char g_kiv_appfilename[512];

/* Fills the application name and file name from the running executable. */
void path_initappname(void);
/* Start-up of the path layer: the path table, the application and support folders, the
   support entries of the search list and the published symbols. Runs once. */
t_kiv_err path_init(void);

/* The user's Documents folder (created when missing); 0 when it is no folder. */
KIV_EXPORT short path_userdocfolder(void);
/* The user product folder in Documents; created only in the editing environment and the
   plug-in edition. */
KIV_EXPORT short path_userkivfolder(void);
/* The user product folder when it exists; creates no folder, Documents included. */
short path_finduserkivfolder(void);
/* The product folder in the user's shared folder; created in the editing environment and the
   plug-in edition. */
short path_systemkivfolder(void);
/* "Norwend/<user folder name>" in the user's data folder, created when missing. */
short path_appsupport_kivfolder(void);
/* "Examples" in that folder, never created. */
short path_examplesfolder(void);
/* The Settings folder, created when missing and create is set. 0, or -1. */
KIV_EXPORT short preferences_path(const char* name, short create, short* path);
/* The user folder name: "Kiv 8" in the editing environment and the plug-in edition, else the
   application file name. */
const char* path_userkivfoldername(void);

KIV_END_C

#endif
