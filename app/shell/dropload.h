/* The drop loader and the Open command's loader: one decision, for a file handed to the program (named on the command line,
   dropped, or named in "openfile"), of what kind it is and who opens it; and the inert box
   class "onecopy". Main thread only. */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

/* 1 when the file was opened by a known kind, else 0. */
long dropload(const char* name, short path);
long dropload_do(const char* name, short path);
/* The Open command: the Open dialog, then the chosen file opened by its kind. */
void menuload(void);
/* The type the loaders take the file as: project and lesson files by their suffixes. */
t_fourcc loader_filetype(const char* name, t_fourcc type);
/* 1 while a drop load runs. */
long loader_in_dropload(void);
void dropload_markready(void);
/* Makes the box class "onecopy" (a start-up step). */
void onecopy_init(void);
void kivupdatechecker_init(void);
void kiv_cancelwelcome(void);

KIV_END_C
