// Resource forks: files on this platform have none, so nothing is a resource file and no
// resource fork can be opened or created.
#include "kiv/fileinfo.h"

extern "C" {

short path_fileisresource(const char* /*name*/, short /*path*/)
{
    return 0;
}

short path_openressysfile(const char* /*name*/, short /*path*/, t_filehandle* fh, short /*perm*/)
{
    if (fh)
        *fh = nullptr;
    return -1;
}

short path_createressysfile(const char* /*name*/, short /*path*/, t_uint32 /*type*/, t_filehandle* fh)
{
    if (fh)
        *fh = nullptr;
    return -1;
}

short path_openresfile(const char* /*name*/, short /*path*/, short* refnum, short /*perm*/)
{
    if (refnum)
        *refnum = 0;
    return -1;
}

}  // extern "C"
