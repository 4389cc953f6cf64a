/* Rearranging a project folder on disk: organising it into category sub-folders,
   consolidating and deconsolidating its items, and exporting it as a device file. Main thread
   only. */
#pragma once

#include "projects/project.h"

#ifdef __cplusplus
#include <string>
#endif

KIV_BEGIN_C

/* 1 when files moved. Without force a project with open documents is left alone. */
long project_organize(t_project* x, long force);
/* Organises one folder (name: the folder's name as the walk sees it); 1 when it is empty
   afterwards. */
long project_do_organize(t_project* x, short folder, const char* foldername, long* changed, const char* dupname,
                         long force);
/* gather 1 consolidates, 0 deconsolidates; archive archives the project. 0, or -1 when an
   open document refused to close. */
long project_consolidate(t_project* x, long gather, long archive);
/* Archives the project into a zip file chosen in a save dialog. */
long project_archive(t_project* x);
/* The device patcher's file (in its "vol" folder, under the project's name) written again as the
   device file in a temporary folder and zipped into the archive in destination. 0, or -1. */
long project_freezedevice_and_ziptofile(t_project* x, const char* devicefile, short destination,
                                        const char* archivename);
/* The device type an export uses: the project's, else 'aaaa' with a warning. */
t_atom_long project_export_devicetype(t_project* x);
/* Export steps after the save dialog: the loaded patcher (taken over and freed) embeds a device
   project with the exported project's settings and is written as the named file. 0, or -1 when
   the device project cannot be made or the file is not written. */
long project_export_towrite(t_project* x, object* patcher, const char* name, short folder, t_atom_long type);
/* 0, or -1 when the project has not exactly one top-level patcher. */
long project_do_exportaqvd(t_project* x);

KIV_END_C

/* The entry is a symbolic link: walks of the project folder never go through one. */
bool project_entry_is_link(short folder, const char* name);
/* A name free in the folder: the name itself, else "name N". */
std::string project_free_name(short folder, const std::string& name);
/* Names organising and consolidation never move. */
bool project_never_moved(const char* name);
/* A valid name (else, with warn, the warning) and a folder other than 0 and 0x7fff. */
bool project_has_realfolder(t_project* x, bool warn);
