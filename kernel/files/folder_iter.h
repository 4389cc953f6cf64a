// Folder iteration inside the kernel.
#pragma once

#include "kiv/fileref.h"

// Reads the next item of the folder from the platform, skipping ".DS_Store", "." and "..".
// 1, or 0 at the end of the folder or on an error.
short path_foldernextfile_imp(t_folderstate* state, t_fileref* ref, short flags);
// The batches of up to 32 names read from the platform so far.
long folderstate_batches(const t_folderstate* state);
