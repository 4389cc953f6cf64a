// Reading a named text file into a new memory handle.
#include "kiv/fileops.h"
#include "kiv/post.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

// Returns 0 on success and 1 after posting an error. The outputs are written only on success, and
// the caller then owns the new handle and must free it.
extern "C" KIV_EXPORT short readtohandle(const char* name, short path, t_handle* h, long* size)
{
    const char* shown = name ? name : "";
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0) {
        error("%s: can't open", shown);
        return 1;
    }
    t_ptr_uint length = 0;
    sysfile_geteof(fh, &length);
    t_handle memory = sysmem_newhandle(static_cast<t_atom_long>(length));
    if (!memory) {
        error("Not enough memory to open %s", shown);
        sysfile_close(fh);
        return 1;
    }
    if (sysfile_readtextfile(fh, memory, 0, TEXT_LB_NATIVE) != 0) {
        error("%s: read failed", shown);
        sysmem_freehandle(memory);
        sysfile_close(fh);
        return 1;
    }
    sysfile_close(fh);
    // Measured on the handle after the read, not from the file length taken before it.
    if (size)
        *size = static_cast<long>(sysmem_handlesize(memory));
    // With a null h the text is dropped, so a call can ask for the size alone.
    if (h)
        *h = memory;
    else
        sysmem_freehandle(memory);
    return 0;
}
