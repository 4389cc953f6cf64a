// Tool-file steps that only the kernel's savers use.
#pragma once

#include "kiv/toolfile.h"

namespace kiv::files {

// A tool file for writing over a new file: fails (null, the last file error EEXIST) when the
// name exists, also as a link, so that no other file is ever written into.
toolfile* toolfile_new_exclusive(const char* name, short path);
// Writes out the waiting bytes and the file's data through to the disk; the error field
// afterwards (0, or -1 when any write failed).
long toolfile_finish(toolfile* t);

}  // namespace kiv::files
