// Reading text files: line-break conversion, then (unless the file's encoding is kept)
// conversion to UTF-8.
#include <cstring>
#include <string>
#include <vector>

#include "kiv/charset.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace {

constexpr char utf8_bom[] = "\xEF\xBB\xBF";

// Restores the handle's lock state when it goes out of scope, the handle locked meanwhile.
class LockKept {
public:
    explicit LockKept(t_handle h) : h_(h), state_(sysmem_lockhandle(h, 1)) {}
    ~LockKept() { sysmem_lockhandle(h_, state_); }
    LockKept(const LockKept&) = delete;
    LockKept& operator=(const LockKept&) = delete;

private:
    t_handle h_;
    short state_;
};

// The handle holds exactly the bytes, followed by a zero byte when asked; they may be the
// handle's own bytes. 0 or -1.
t_kiv_err store(t_handle h, const char* p, size_t n, bool terminate)
{
    const auto size = static_cast<size_t>(sysmem_handlesize(h));
    const bool own = p >= *h && p < *h + size;
    if (own && n)
        std::memmove(*h, p, n);  // to the front before the handle may shrink or move
    if (sysmem_resizehandle(h, static_cast<t_atom_long>(n + (terminate ? 1 : 0))) != 0)
        return -1;
    if (!own && n)
        std::memcpy(*h, p, n);
    if (terminate)
        (*h)[n] = 0;
    return 0;
}

// Stores the bytes with their line breaks rewritten as the break (none: as they are).
t_kiv_err store_text(t_handle h, const char* p, size_t n, const char* brk, bool terminate)
{
    if (!*brk)
        return store(h, p, n, terminate);
    std::vector<char> out;
    out.reserve(n + n / 16);
    kiv::sysfile::LineBreaks(brk).convert(p, n, out);
    return store(h, out.data(), out.size(), terminate);
}

size_t bom_length(const char* p, size_t n)
{
    return n >= 3 && std::memcmp(p, utf8_bom, 3) == 0 ? 3 : 0;
}

}  // namespace

namespace kiv::sysfile {

const char* line_break(long flags)
{
    if (flags & TEXT_LB_NATIVE)
        return "\n";
    if (flags & TEXT_LB_MAC)
        return "\r";
    if (flags & TEXT_LB_PC)
        return "\r\n";
    if (flags & TEXT_LB_UNIX)
        return "\n";
    return "";
}

LineBreaks::LineBreaks(const char* brk) : brk_(brk), brk_len_(std::strlen(brk)) {}

}  // namespace kiv::sysfile

extern "C" {

t_kiv_err sysfile_readtextfile_low(t_filehandle fh, t_handle h, t_ptr_uint maxlen, long flags)
{
    if (!fh || !h)
        return -1;
    t_ptr_uint size = 0;
    if (sysfile_geteof_64(fh, &size) != 0)
        size = 0;
    if (maxlen > 0 && maxlen < size)
        size = maxlen;
    const bool terminate = flags & TEXT_NULL_TERMINATE;
    const char* brk = kiv::sysfile::line_break(flags);
    LockKept lock(h);
    if (sysmem_resizehandle(h, static_cast<t_atom_long>(size + (terminate ? 1 : 0))) != 0)
        return -1;
    if (!*brk) {
        t_ptr_int n = static_cast<t_ptr_int>(size);
        const t_kiv_err err = sysfile_read(fh, &n, *h);
        if (err != 0 && err != KIV_ERR_EOF)
            return -1;
        return store(h, *h, static_cast<size_t>(n), terminate);
    }
    // The whole rest of the file, in chunks.
    std::vector<char> out;
    out.reserve(size + size / 16);
    kiv::sysfile::LineBreaks breaks(brk);
    char chunk[4096];
    for (;;) {
        t_ptr_int n = sizeof chunk;
        const t_kiv_err err = sysfile_read(fh, &n, chunk);
        if (err != 0 && err != KIV_ERR_EOF)
            return -1;
        if (n <= 0)
            break;
        breaks.convert(chunk, static_cast<size_t>(n), out);
    }
    return store(h, out.data(), out.size(), terminate);
}

KIV_EXPORT t_kiv_err sysfile_readtextfile(t_filehandle fh, t_handle h, t_ptr_uint maxlen, long flags)
{
    if (flags & TEXT_ENCODING_USE_FILE)
        return sysfile_readtextfile_low(fh, h, maxlen, flags);
    // The bytes are converted to UTF-8 before their line breaks are: a break rewritten
    // inside two-byte text would break its byte pairs apart.
    const char* brk = kiv::sysfile::line_break(flags);
    if (t_kiv_err err = sysfile_readtextfile_low(fh, h, *brk ? 0 : maxlen, 0))
        return err;
    const bool terminate = flags & TEXT_NULL_TERMINATE;
    LockKept lock(h);
    const auto n = static_cast<size_t>(sysmem_handlesize(h));
    if (!n)
        return store(h, *h, 0, terminate);
    symbol* encoding = charset_whichencoding(*h, static_cast<long>(n), nullptr);
    if (encoding == gensym("binary"))
        return -1;
    if (encoding == gensym("utf-8")) {
        const size_t skip = bom_length(*h, n);
        return store_text(h, *h + skip, n - skip, brk, terminate);
    }
    t_charset_converter* converter = charset_converter_new(encoding, gensym("utf-8"));
    if (!converter)
        return -1;
    char* text = nullptr;
    long len = 0;
    const t_kiv_err err = charset_converter_convert(converter, *h, static_cast<long>(n), &text, &len);
    object_free(converter);
    if (err != 0 || !text) {
        sysmem_freeptr(text);
        return -1;
    }
    const size_t skip = bom_length(text, static_cast<size_t>(len));
    const t_kiv_err stored = store_text(h, text + skip, static_cast<size_t>(len) - skip, brk, terminate);
    sysmem_freeptr(text);
    return stored;
}

}  // extern "C"
