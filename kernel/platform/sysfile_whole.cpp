// Copying between handles and reading a handle's whole length.
#include <algorithm>

#include "kiv/sysmem.h"
#include "platform/sysfile.h"

extern "C" {

// Copies from the current position of src to that of dst, then ends dst where the copy stopped. A
// count of 0 stands for the whole length of src; a source that runs out sooner is not an error.
t_kiv_err sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, t_ptr_uint count)
{
    if (!src || !dst)
        return -1;
    if (!count) {
        if (t_kiv_err err = sysfile_geteof_64(src, &count))
            return err;
    }
    char chunk[4096];
    while (count > 0) {
        // A count of 10000 goes in pieces of 4096, 4096 and 1808.
        t_ptr_int n = static_cast<t_ptr_int>(std::min<t_ptr_uint>(count, sizeof chunk));
        const t_kiv_err read_err = sysfile_read(src, &n, chunk);
        // Bytes that arrive together with an error are still written; the error counts only when
        // nothing was read.
        if (n <= 0) {
            if (read_err != 0 && read_err != KIV_ERR_EOF)
                return read_err;
            break;
        }
        const t_ptr_int got = n;
        if (t_kiv_err err = sysfile_write(dst, &n, chunk))
            return err;
        if (n != got)
            return -1;  // the destination took less than it was given
        count -= static_cast<t_ptr_uint>(got);
    }
    t_ptr_uint end = 0;
    if (t_kiv_err err = sysfile_getpos_64(dst, &end))
        return err;
    return sysfile_seteof(dst, end);
}

KIV_EXPORT t_kiv_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_ptr_uint count)
{
    return sysfile_spoolcopy_64(src, dst, count);
}

// The length is measured from the start but reading begins at the current position. At position 30
// of 100 bytes, the handle is cut to 70 and KIV_ERR_EOF returned. The handle stays with the caller
// even then.
KIV_EXPORT t_kiv_err sysfile_readtohandle(t_filehandle fh, t_handle* h)
{
    if (!fh || !h)
        return -1;
    t_ptr_uint length = 0;
    sysfile_geteof_64(fh, &length);
    *h = sysmem_newhandle(static_cast<t_atom_long>(length));
    if (!*h)
        return -1;
    t_ptr_int n = static_cast<t_ptr_int>(length);
    const short locked = sysmem_lockhandle(*h, 1);
    t_kiv_err err = sysfile_read(fh, &n, **h);
    sysmem_lockhandle(*h, locked);
    if (static_cast<t_ptr_uint>(n) < length) {
        // The data ended early: the handle keeps only what was read.
        sysmem_resizehandle(*h, static_cast<t_atom_long>(n));
        if (!err)
            err = KIV_ERR_EOF;
    }
    return err;
}

// All or nothing, unlike sysfile_readtohandle: a short read frees the block and leaves *p null. On
// success the caller owns the block, which carries no terminating zero.
KIV_EXPORT t_kiv_err sysfile_readtoptr(t_filehandle fh, char** p)
{
    if (!p)
        return -1;
    *p = nullptr;
    if (!fh)
        return -1;
    t_ptr_uint length = 0;
    sysfile_geteof_64(fh, &length);
    // A length of 0, whether the data is empty or its length unknown, ends in -1.
    char* block = length ? sysmem_newptr(length) : nullptr;
    if (!block)
        return -1;
    t_ptr_int n = static_cast<t_ptr_int>(length);
    t_kiv_err err = sysfile_read(fh, &n, block);
    if (!err && static_cast<t_ptr_uint>(n) < length)
        err = KIV_ERR_EOF;  // the data ended early
    if (err) {
        sysmem_freeptr(block);
        return err;
    }
    *p = block;
    return 0;
}

}  // extern "C"
