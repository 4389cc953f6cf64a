// Making and closing file handles.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace {

// The memory of a pointer-holder handle: the caller's pointer first, so that it reads as a
// memory handle, then the size of the caller's data.
struct PtrHolder {
    char* data;
    t_ptr_uint size;
};

// Every kind of handle starts here, with sysmem_newptrclear leaving start, position and owner
// zero. For a file, length stays 0 and is not its size, which sysfile_pos.cpp asks of the system.
t_filehandle new_handle(long flags, t_handle memory, t_ptr_uint length)
{
    auto* fh = reinterpret_cast<t_filehandle>(sysmem_newptrclear(sizeof(_filestruct)));
    if (!fh)
        return nullptr;
    // Zero is a valid descriptor, so the cleared record needs -1 to mean no file; sysfile_close
    // tests for fd >= 0.
    fh->fd = -1;
    fh->flags = flags;
    fh->memory = memory;
    fh->length = length;
    return fh;
}

void free_memory(t_filehandle fh)
{
    const long flags = fh->flags;
    if (flags & SYSFILE_LEAVEMEM)
        return;
    // Growing writes reserve twice what they need, so the surplus is cut here: 100 bytes written
    // to an empty handle leave 200 allocated, and closing trims them to 100. This comes before the
    // free below because external memory outlives the file handle.
    if (flags & SYSFILE_GROWABLE)
        sysmem_resizehandle(fh->memory, static_cast<t_atom_long>(fh->start + fh->length));
    // Resource memory has no layer to go back to here: it is left to its owner.
    if (!(flags & SYSFILE_RESOURCE) && (!(flags & SYSFILE_EXTERNALMEM) || (flags & SYSFILE_OWNSMEM))) {
        // Only the small holder is freed; the caller's data behind it is not touched.
        if (flags & SYSFILE_PTRHOLDER)
            sysmem_freeptr(fh->memory);
        else
            sysmem_freehandle(fh->memory);
    }
    fh->memory = nullptr;
}

}  // namespace

namespace kiv::sysfile {

t_kiv_err open_fd(int fd, long flags, t_filehandle* fh)
{
    if (!fh)
        return -1;
    *fh = new_handle(flags, nullptr, 0);
    // On failure fd is still open and still the caller's to close.
    if (!*fh)
        return -1;
    (*fh)->fd = fd;
    return 0;
}

t_ptr_uint memory_size(t_filehandle fh)
{
    if (fh->flags & SYSFILE_PTRHOLDER)
        return reinterpret_cast<PtrHolder*>(fh->memory)->size;
    return static_cast<t_ptr_uint>(sysmem_handlesize(fh->memory));
}

const char* memory_data(t_filehandle fh)
{
    if (!fh || !fh->memory)
        return nullptr;
    if (fh->flags & SYSFILE_PTRHOLDER)
        return reinterpret_cast<PtrHolder*>(fh->memory)->data;
    // Fetched anew at each call, since a growing write may move the bytes; a pointer kept across
    // such a write may dangle.
    return *fh->memory;
}

}  // namespace kiv::sysfile

extern "C" {

// The handle h is used in place, not copied, so it must outlive the file handle. Closing frees it
// only if the flags include SYSFILE_OWNSMEM.
KIV_EXPORT t_kiv_err sysfile_openhandle(t_handle h, long flags, t_filehandle* fh)
{
    if (!fh)
        return -1;
    // Only sysfile_openptrsize makes pointer holders.
    *fh = h ? new_handle((flags & ~SYSFILE_PTRHOLDER) | SYSFILE_EXTERNALMEM, h, static_cast<t_ptr_uint>(sysmem_handlesize(h))) : nullptr;
    return *fh ? 0 : -1;
}

KIV_EXPORT t_kiv_err sysfile_openptrsize(char* p, t_ptr_uint size, long flags, t_filehandle* fh)
{
    if (!fh)
        return -1;
    *fh = nullptr;
    // Growing goes through sysmem_resizehandle, which needs a real sysmem handle, and a PtrHolder
    // is not one.
    if (flags & SYSFILE_GROWABLE)
        return -1;
    auto* holder = reinterpret_cast<PtrHolder*>(sysmem_newptr(sizeof(PtrHolder)));
    if (!holder)
        return -1;
    holder->data = p;
    holder->size = p ? size : 0;
    *fh = new_handle(flags | SYSFILE_PTRHOLDER, reinterpret_cast<t_handle>(holder), holder->size);
    if (!*fh) {
        sysmem_freeptr(holder);
        return -1;
    }
    return 0;
}

void sysfile_subfile(t_filehandle fh, t_ptr_uint start, t_ptr_uint length)
{
    if (!fh)
        return;
    fh->flags |= SYSFILE_SUBFILE;
    fh->start = start;
    fh->length = std::min(length, UINT64_MAX - start);  // the end stays countable
    fh->position = 0;
    if (!fh->memory)
        ::lseek(fh->fd, static_cast<off_t>(start), SEEK_SET);
}

KIV_EXPORT void sysfile_setobject(t_filehandle fh, void* owner)
{
    if (fh)
        fh->owner = owner;
}

KIV_EXPORT t_kiv_err sysfile_close(t_filehandle fh)
{
    if (!fh)
        return -1;
    t_kiv_err err = 0;
    if (fh->memory)
        free_memory(fh);
    else if (!(fh->flags & (SYSFILE_RESFILE | SYSFILE_NOCLOSE)) && fh->fd >= 0 && ::close(fh->fd) != 0)
        err = errno;  // the descriptor is released even so
    // The owner hears of the close even if closing the file failed, and before the record is
    // freed.
    if (fh->owner)
        object_method(fh->owner, gensym("fclose"));
    sysmem_freeptr(fh);
    return err;
}

}  // extern "C"
