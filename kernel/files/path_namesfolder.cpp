// Whether a name in a folder names a folder.
#include "files/fileinfo_internal.h"

using namespace kiv::files;

extern "C" short path_namesfolder(short path, const char* name, short package)
{
    t_fileref ref;
    if (item_fileref(name, path, &ref) != 0 || !(ref.flags & FILEREF_FOLDER))
        return 0;
    return package && fileref_ispackage(&ref) ? 0 : 1;
}
