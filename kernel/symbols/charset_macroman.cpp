// The kept Mac Roman to UTF-8 converter (ICU), made on first use and kept for the run.
// The kernel build defines KIV_HAVE_ICU when it links ICU; without it no converter exists.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "symbols/charset.h"

#if KIV_HAVE_ICU
#include <unicode/ucnv.h>
#endif

namespace kiv::charset {

#if KIV_HAVE_ICU

namespace {

// The two ICU converters of one conversion; they keep state, so one caller at a time.
struct KeptConverter {
    UConverter* source = nullptr;
    UConverter* destination = nullptr;
    std::mutex lock;
};

KeptConverter* kept_macroman()
{
    static KeptConverter* const kept = [] {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* source = ucnv_open("MACINTOSH", &err);
        UConverter* destination = U_SUCCESS(err) ? ucnv_open("UTF-8", &err) : nullptr;
        if (U_FAILURE(err)) {
            error("charset: could not create new converter (error initializing converter)");
            if (source)
                ucnv_close(source);
            return static_cast<KeptConverter*>(nullptr);
        }
        auto* k = new KeptConverter;  // kept for the whole run
        k->source = source;
        k->destination = destination;
        return k;
    }();
    return kept;
}

}  // namespace

bool macroman_available()
{
    return kept_macroman() != nullptr;
}

char* macroman_to_utf8(const char* text, long n, long* outlen)
{
    if (outlen)
        *outlen = 0;
    // ICU counts in 32 bits: the UTF-16 work text needs 2n + 1 units, the output 4n + 1 bytes.
    if (!text || n <= 0 || n > (INT32_MAX - 1) / 4)
        return nullptr;
    KeptConverter* k = kept_macroman();
    if (!k)
        return nullptr;
    std::lock_guard<std::mutex> hold(k->lock);
    const int32_t units = static_cast<int32_t>(2 * n + 1);
    std::vector<UChar> work(static_cast<size_t>(units));
    UErrorCode err = U_ZERO_ERROR;
    const int32_t len16 = ucnv_toUChars(k->source, work.data(), units, text, static_cast<int32_t>(n), &err);
    if (U_FAILURE(err)) {
        error("charset: error %d converting source to Unicode", int(err));
        return nullptr;
    }
    const int32_t capacity = static_cast<int32_t>(4 * n + 1);
    char* out = sysmem_newptr(static_cast<t_ptr_uint>(capacity));
    if (!out) {
        error("charset: memory error allocating temporary character buffer");
        return nullptr;
    }
    err = U_ZERO_ERROR;
    const int32_t len8 = ucnv_fromUChars(k->destination, out, capacity, work.data(), len16, &err);
    if (U_FAILURE(err)) {
        error("charset: error %d converting character encodings", int(err));
        sysmem_freeptr(out);
        return nullptr;
    }
    out[len8] = 0;  // len8 < capacity: a Mac Roman byte takes at most three UTF-8 bytes
    if (outlen)
        *outlen = len8;
    return out;
}

#else

bool macroman_available()
{
    return false;
}

char* macroman_to_utf8(const char*, long, long* outlen)
{
    if (outlen)
        *outlen = 0;
    return nullptr;
}

#endif

}  // namespace kiv::charset
