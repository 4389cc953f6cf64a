// Reading and writing through file handles.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace {

// One system transfer moves at most this much.
constexpr t_ptr_uint transfer_max = 4294967295u;

t_ptr_uint platform_position(int fd)
{
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<t_ptr_uint>(at);
}

// Bytes from the position to the end of the data, never past the memory itself (a range
// or a caller's handle may reach beyond what the memory holds).
t_ptr_uint memory_room(t_filehandle fh)
{
    const t_ptr_uint size = kiv::sysfile::memory_size(fh);
    t_ptr_uint end = fh->length;
    if (fh->start >= size)
        end = 0;
    else
        end = std::min(end, size - fh->start);
    return fh->position < end ? end - fh->position : 0;
}

// Repeats the transfer until it is done, the file ends, or it fails; *count gets the bytes
// moved. 0 or the error.
template <class Transfer>
t_kiv_err transfer_all(int fd, t_ptr_int* count, Transfer transfer, long cached)
{
    const off_t from = ::lseek(fd, 0, SEEK_CUR);
    const t_ptr_uint wanted = std::min(static_cast<t_ptr_uint>(*count), transfer_max);
    t_ptr_uint done = 0;
    t_kiv_err err = 0;
    while (done < wanted) {
        const ssize_t n = transfer(done, wanted - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<t_ptr_uint>(n);
    }
    if (!cached && from >= 0 && done > 0)
        ::posix_fadvise(fd, from, static_cast<off_t>(done), POSIX_FADV_DONTNEED);
    *count = static_cast<t_ptr_int>(done);
    return err;
}

}  // namespace

extern "C" {

t_kiv_err sysfile_read_possibly_unbuffered(t_filehandle fh, t_ptr_int* count, void* buffer, long cached)
{
    if (!fh || !count)
        return -1;
    if (*count < 0 || (*count > 0 && !buffer)) {
        *count = 0;
        return -1;
    }
    if (fh->memory) {
        const t_ptr_uint n = std::min(static_cast<t_ptr_uint>(*count), memory_room(fh));
        if (n)
            std::memcpy(buffer, *fh->memory + fh->start + fh->position, n);
        fh->position += n;
        *count = static_cast<t_ptr_int>(n);
        return 0;
    }
    if (fh->flags & SYSFILE_SUBFILE) {
        const t_ptr_uint at = platform_position(fh->fd);
        const t_ptr_uint end = fh->start + fh->length;
        // Before the start only when the system could not move there (a start past what a
        // file offset can hold): nothing of the range is at hand.
        if (at < fh->start || at >= end) {
            *count = 0;
            return KIV_ERR_EOF;
        }
        *count = static_cast<t_ptr_int>(std::min(static_cast<t_ptr_uint>(*count), end - at));
    }
    const bool wanted = *count > 0;
    const t_kiv_err err = transfer_all(
        fh->fd, count, [&](t_ptr_uint done, t_ptr_uint n) { return ::read(fh->fd, static_cast<char*>(buffer) + done, n); },
        cached);
    // Nothing left to read at all is the end of the file, as for a range.
    return !err && wanted && *count == 0 ? t_kiv_err{KIV_ERR_EOF} : err;
}

KIV_EXPORT t_kiv_err sysfile_read(t_filehandle fh, t_ptr_int* count, void* buffer)
{
    return sysfile_read_possibly_unbuffered(fh, count, buffer, 1);
}

t_kiv_err sysfile_write_possibly_unbuffered(t_filehandle fh, t_ptr_int* count, const void* buffer, long cached)
{
    if (!fh || !count)
        return -1;
    if (*count < 0 || (*count > 0 && !buffer)) {
        *count = 0;
        return -1;
    }
    if (fh->memory) {
        if (!(fh->flags & SYSFILE_WRITEABLE)) {
            *count = 0;
            return -1;
        }
        t_ptr_uint n = static_cast<t_ptr_uint>(*count);
        if (n > fh->length - std::min(fh->position, fh->length)) {
            if (fh->flags & SYSFILE_GROWABLE) {
                constexpr t_ptr_uint limit = INT64_MAX / 8;  // keeps the doubled end countable
                if (fh->start > limit || fh->position > limit || n > limit) {
                    *count = 0;
                    return -1;
                }
                const t_ptr_uint end = fh->start + fh->position + n;
                if (kiv::sysfile::memory_size(fh) < end) {
                    if (sysmem_resizehandle(fh->memory, static_cast<t_atom_long>(end * 2)) != 0) {
                        *count = 0;
                        return -1;
                    }
                }
                fh->length = fh->position + n;
            }
        }
        n = std::min(n, memory_room(fh));
        if (n)
            std::memcpy(*fh->memory + fh->start + fh->position, buffer, n);
        fh->position += n;
        *count = static_cast<t_ptr_int>(n);
        return 0;
    }
    if (fh->flags & SYSFILE_SUBFILE) {
        *count = 0;
        return -1;
    }
    return transfer_all(
        fh->fd, count,
        [&](t_ptr_uint done, t_ptr_uint n) { return ::write(fh->fd, static_cast<const char*>(buffer) + done, n); },
        cached);
}

KIV_EXPORT t_kiv_err sysfile_write(t_filehandle fh, t_ptr_int* count, const void* buffer)
{
    return sysfile_write_possibly_unbuffered(fh, count, buffer, 1);
}

}  // extern "C"
