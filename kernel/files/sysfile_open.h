// Opening a file handle on a named file, until the path layer opens them itself.
#pragma once

#include "kiv/sysfile.h"

namespace kiv::files {

// Opens the file name in the folder path for reading. 0, or the error with *fh null.
t_kiv_err sysfile_open_read(const char* name, short path, t_filehandle* fh);

}  // namespace kiv::files
