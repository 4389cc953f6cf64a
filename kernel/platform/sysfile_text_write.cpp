// Writing text files with line-break conversion.
#include <vector>

#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace {

constexpr size_t piece = 4096;

// Writes all of the bytes; 0 or -1.
t_kiv_err write_all(t_filehandle fh, const char* p, size_t n)
{
    // A full fixed-size memory handle takes fewer bytes without reporting an error, so the count
    // is compared as well.
    t_ptr_int count = static_cast<t_ptr_int>(n);
    return sysfile_write(fh, &count, p) == 0 && count == static_cast<t_ptr_int>(n) ? 0 : -1;
}

t_kiv_err write_text(t_filehandle fh, const char* text, size_t n, long flags)
{
    const char* brk = kiv::sysfile::line_break(flags);
    if (!*brk)
        return write_all(fh, text, n);
    // One converter serves the whole text, so it remembers a CR from one single-byte call to the
    // next and a CR LF pair yields one break.
    kiv::sysfile::LineBreaks breaks(brk);
    std::vector<char> out;
    // A byte adds at most two, so the buffer peaks at 4095 + 2 = 4097 and never reallocates.
    out.reserve(piece + 2);
    for (size_t i = 0; i < n; ++i) {
        breaks.convert(text + i, 1, out);
        if (out.size() >= piece) {
            if (write_all(fh, out.data(), out.size()) != 0)
                return -1;
            out.clear();
        }
    }
    return out.empty() ? 0 : write_all(fh, out.data(), out.size());
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err sysfile_writetextfile(t_filehandle fh, t_handle h, long flags)
{
    if (!fh || !h || !*h)
        return 0;
    auto n = static_cast<size_t>(sysmem_handlesize(h));
    // Drops one terminating zero, so that it does not end up in the file.
    if (n && (*h)[n - 1] == 0)
        --n;
    // The text is passed on as a raw pointer; the earlier lock state is put back afterwards.
    const short locked = sysmem_lockhandle(h, 1);
    const t_kiv_err err = write_text(fh, *h, n, flags);
    sysmem_lockhandle(h, locked);
    if (err)
        return err;
    // Cuts off whatever older content lies beyond the new text.
    t_ptr_uint end = 0;
    if (sysfile_getpos_64(fh, &end) == 0)
        sysfile_seteof(fh, end);
    return 0;
}

}  // extern "C"
