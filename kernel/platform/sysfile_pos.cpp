// Position and length of file handles.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/sysfile.h"

namespace {

// True when positions count from fh->start and are bounded by fh->length; otherwise the system's
// own offset and file size apply.
bool has_own_position(t_filehandle fh)
{
    return fh->memory || (fh->flags & SYSFILE_SUBFILE);
}

// The position relative to the start; false with the error when the system cannot tell.
bool current_position(t_filehandle fh, t_ptr_uint& pos, t_kiv_err& err)
{
    // Memory handles keep their position in the record. For files the system's offset is the only
    // source, as reads move it without updating the record.
    if (fh->memory) {
        pos = fh->position;
        return true;
    }
    const off_t at = ::lseek(fh->fd, 0, SEEK_CUR);
    if (at < 0) {
        err = errno;
        return false;
    }
    const auto u = static_cast<t_ptr_uint>(at);
    // With start 100, a system offset of 130 gives 30; an offset before the range, such as 80,
    // gives 0.
    pos = (fh->flags & SYSFILE_SUBFILE) ? (u > fh->start ? u - fh->start : 0) : u;
    return true;
}

t_kiv_err file_size(int fd, t_ptr_uint& length)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    length = static_cast<t_ptr_uint>(st.st_size);
    return 0;
}

}  // namespace

extern "C" {

// Unlike sysfile_getpos, which leaves *pos alone on failure, this stores 0 there along with the
// error.
KIV_EXPORT t_kiv_err sysfile_getpos_64(t_filehandle fh, t_ptr_uint* pos)
{
    if (!fh || !pos)
        return -1;
    t_ptr_uint at = 0;
    t_kiv_err err = 0;
    current_position(fh, at, err);
    *pos = at;
    return err;
}

KIV_EXPORT t_kiv_err sysfile_getpos(t_filehandle fh, t_ptr_uint* pos)
{
    if (!fh || !pos)
        return -1;
    t_ptr_uint at = 0;
    t_kiv_err err = 0;
    if (current_position(fh, at, err))
        *pos = at;
    return err;
}

// A plain file passes the move to the system, which allows positions past the end. Memory and
// ranges clamp the target to 0..length instead, so an offset out of bounds is no error.
KIV_EXPORT t_kiv_err sysfile_setpos_64(t_filehandle fh, long mode, t_ptr_int offset)
{
    if (!fh)
        return -1;
    if (!has_own_position(fh)) {
        if (mode == SYSFILE_ATMARK)
            return 0;
        // Any mode not named here counts from the start of the file.
        const int whence = mode == SYSFILE_FROMLEOF ? SEEK_END : mode == SYSFILE_FROMMARK ? SEEK_CUR : SEEK_SET;
        return ::lseek(fh->fd, static_cast<off_t>(offset), whence) < 0 ? errno : 0;
    }
    const t_ptr_uint length = fh->length;
    t_ptr_uint pos = 0;
    switch (mode) {
    case SYSFILE_FROMSTART:
        pos = offset < 0 ? 0 : std::min(static_cast<t_ptr_uint>(offset), length);
        break;
    case SYSFILE_FROMLEOF: {
        // Only negative offsets move back from the end: with length 100, -30 gives 70, while +5
        // stays at 100. Adding 1 before negating keeps the most negative offset from overflowing;
        // -30 becomes 29 + 1.
        const t_ptr_uint back = offset >= 0 ? 0 : std::min(static_cast<t_ptr_uint>(-(offset + 1)) + 1, length);
        pos = length - back;
        break;
    }
    case SYSFILE_FROMMARK: {
        t_kiv_err err = 0;
        if (!current_position(fh, pos, err))
            return err;
        if (pos >= length)
            return 0;
        // Moves stay inside the range, whose positions run from 0 to its length.
        if (offset < 0)
            pos -= std::min(static_cast<t_ptr_uint>(-(offset + 1)) + 1, pos);
        else
            pos += std::min(static_cast<t_ptr_uint>(offset), length - pos);
        break;
    }
    default:
        return 0;
    }
    if (fh->memory) {
        fh->position = pos;
        return 0;
    }
    // The record is updated too, but for a file range current_position reads the system's offset,
    // so the seek is what counts.
    fh->position = pos;
    return ::lseek(fh->fd, static_cast<off_t>(fh->start + pos), SEEK_SET) < 0 ? errno : 0;
}

KIV_EXPORT t_kiv_err sysfile_setpos(t_filehandle fh, long mode, t_ptr_int offset)
{
    return sysfile_setpos_64(fh, mode, offset);
}

KIV_EXPORT t_kiv_err sysfile_geteof_64(t_filehandle fh, t_ptr_uint* length)
{
    if (!fh || !length)
        return -1;
    if (has_own_position(fh)) {
        *length = fh->length;
        return 0;
    }
    return file_size(fh->fd, *length);
}

// Clears *length first, so a failure leaves 0, where sysfile_geteof_64 would leave the caller's
// value.
KIV_EXPORT t_kiv_err sysfile_geteof(t_filehandle fh, t_ptr_uint* length)
{
    if (length)
        *length = 0;
    return sysfile_geteof_64(fh, length);
}

KIV_EXPORT t_kiv_err sysfile_seteof(t_filehandle fh, t_ptr_uint length)
{
    if (!fh)
        return -1;
    if (fh->memory) {
        const t_ptr_uint size = kiv::sysfile::memory_size(fh);
        // The end may move only within memory already held. With 100 bytes and start 40, length 60
        // passes and 61 fails. Testing length > size first keeps the subtraction from wrapping.
        if (length > size || fh->start > size - length)
            return -1;
        fh->length = length;
        fh->position = std::min(fh->position, length);
        return 0;
    }
    // off_t is signed, so a larger length would turn negative in the cast below.
    if (length > static_cast<t_ptr_uint>(INT64_MAX))
        return -1;
    return ::ftruncate(fh->fd, static_cast<off_t>(length)) != 0 ? errno : 0;
}

}  // extern "C"
