// The file handle record and the calls of the handle layer that are not in the plug-in
// interface.
#pragma once

#include "kiv/sysfile.h"

struct _filestruct {
    int fd;                  // the open file; unused for memory
    long flags;              // SYSFILE_*
    t_ptr_uint start;        // first byte of the range
    t_ptr_uint length;       // of the range, or of the memory's data
    t_ptr_uint position;     // memory or range, relative to start; the system keeps a file's
    t_handle memory;         // a memory-backed handle's data; null for files
    void* owner;             // told "fclose" on close
};

extern "C" {
// Limits the handle to [start, start + length) and moves to its start.
void sysfile_subfile(t_filehandle fh, t_ptr_uint start, t_ptr_uint length);
// cached 0 drops the bytes from the system's cache after the transfer. The count out is
// always the number of bytes moved.
t_kiv_err sysfile_read_possibly_unbuffered(t_filehandle fh, t_ptr_int* count, void* buffer, long cached);
t_kiv_err sysfile_write_possibly_unbuffered(t_filehandle fh, t_ptr_int* count, const void* buffer, long cached);
t_kiv_err sysfile_spoolcopy_64(t_filehandle src, t_filehandle dst, t_ptr_uint count);
// Reads the text converting line breaks only.
t_kiv_err sysfile_readtextfile_low(t_filehandle fh, t_handle h, t_ptr_uint maxlen, long flags);
}

namespace kiv::sysfile {

// A handle on the open file fd, which it closes on close unless SYSFILE_NOCLOSE is among
// the flags. 0, or -1 with *fh null.
t_kiv_err open_fd(int fd, long flags, t_filehandle* fh);

// Bytes the memory of a memory-backed handle holds (the caller's size for a pointer holder).
t_ptr_uint memory_size(t_filehandle fh);
// The first byte of that memory; null for a file.
const char* memory_data(t_filehandle fh);

// The line break the text flags choose (empty for none).
const char* line_break(long flags);

// Rewrites every CR LF, lone CR and lone LF as the break; a CR that ends one call and an
// LF that starts the next count as one pair.
class LineBreaks {
public:
    explicit LineBreaks(const char* brk);
    template <class Out>
    void convert(const char* p, size_t n, Out& out)
    {
        for (size_t i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == '\n' && after_cr_) {
                after_cr_ = false;
                continue;
            }
            after_cr_ = c == '\r';
            if (c == '\r' || c == '\n')
                out.insert(out.end(), brk_, brk_ + brk_len_);
            else
                out.push_back(c);
        }
    }

private:
    const char* brk_;
    size_t brk_len_;
    bool after_cr_ = false;
};

}  // namespace kiv::sysfile
