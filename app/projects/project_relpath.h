/* Paths relative to a folder, as projects store them. */
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

/* The target path name relative to the folder ("." for the folder itself, "./a", "../b"): 0, or
   -1 (out then holds the target unchanged when the two lie on different volumes, else is
   empty). out holds MAX_PATH_CHARS bytes. */
long path_torelativepath(short folder, const char* target, char* out);
/* Resolves the relative text against the folder into a name and its folder's id (a folder:
   its id and an empty name); with create, the missing folders of the text are made first. 0,
   or non-zero. name holds MAX_PATH_CHARS bytes. */
long path_fromrelativepath(short folder, const char* text, char* name, short* path, long create);

KIV_END_C
