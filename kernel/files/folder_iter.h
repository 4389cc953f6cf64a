// Folder iteration inside the kernel.
#pragma once

#include "kiv/fileref.h"

// Reads the next item of the folder from the platform, skipping ".DS_Store", "." and "..".
// 1, or 0 at the end of the folder or on an error.
short path_foldernextfile_imp(t_folderstate* state, t_fileref* ref, short flags);
// path_foldernextfileref, with the item's name as stored on disk (the reference's name is in
// composed form) into on_disk (MAX_FILENAME_CHARS; may be null).
short path_foldernextfileref_ondisk(t_folderstate* state, t_fileref* ref, char* on_disk);
// The batches of up to 32 names read from the platform so far.
long folderstate_batches(const t_folderstate* state);
