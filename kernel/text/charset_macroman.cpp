// The two kept Mac Roman converters (UTF-8 to Mac Roman and back), made on first use and
// kept for the run, and the functions that use them.
#include <cstring>
#include <mutex>

#include <unicode/ucnv.h>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "text/charset.h"

namespace {

// The ICU converters of one kept conversion. They carry conversion state, so callers take
// turns through the lock.
struct KeptConverter {
    UConverter* source = nullptr;
    UConverter* destination = nullptr;
    std::mutex lock;
};

// Opened once on the two ICU names; null (reported) when either cannot be opened.
KeptConverter* open_kept(const char* source_name, const char* destination_name)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* source = ucnv_open(source_name, &err);
    UConverter* destination = U_SUCCESS(err) ? ucnv_open(destination_name, &err) : nullptr;
    if (U_FAILURE(err) || !source || !destination) {
        error("charset: could not create new converter (error initializing converter)");
        if (source)
            ucnv_close(source);
        if (destination)
            ucnv_close(destination);
        return nullptr;
    }
    auto* k = new KeptConverter;  // kept for the whole run
    k->source = source;
    k->destination = destination;
    return k;
}

KeptConverter* kept_from_macroman()
{
    static KeptConverter* const kept = open_kept("MACINTOSH", "UTF-8");
    return kept;
}

KeptConverter* kept_to_macroman()
{
    static KeptConverter* const kept = open_kept("UTF-8", "MACINTOSH");
    return kept;
}

t_kiv_err convert_kept(KeptConverter* k, const char* text, long n, char** out, long* outlen)
{
    if (!k)
        return -1;
    std::lock_guard<std::mutex> hold(k->lock);
    return kiv::charset::convert_through_unicode(k->source, k->destination, text, n, out, outlen);
}

}  // namespace

namespace kiv::charset {

bool macroman_available()
{
    return kept_from_macroman() != nullptr;
}

char* macroman_to_utf8(const char* text, long n, long* outlen)
{
    if (outlen)
        *outlen = 0;
    char* out = nullptr;
    long len = 0;
    if (!text || n <= 0 || convert_kept(kept_from_macroman(), text, n, &out, &len) != 0)
        return nullptr;
    // A Mac Roman byte takes at most three UTF-8 bytes, so the block has room to terminate.
    out[len] = 0;
    if (outlen)
        *outlen = len;
    return out;
}

}  // namespace kiv::charset

char* charset_utf8tomacroman(const char* text, long n, long* outlen)
{
    if (outlen)
        *outlen = 0;
    if (!text)
        return nullptr;
    if (n < 0)
        n = static_cast<long>(std::strlen(text)) + 1;  // the terminator is converted too
    char* out = nullptr;
    long len = 0;
    if (convert_kept(kept_to_macroman(), text, n, &out, &len) != 0)
        return nullptr;
    if (outlen)
        *outlen = len;
    return out;
}

symbol* charset_macromantoutf8_sym(symbol* s)
{
    if (!s || !s->name)
        return s;
    const char* name = s->name;
    bool plain = true;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) {
            plain = false;
            break;
        }
    if (plain)
        return s;
    char* out = nullptr;
    long len = 0;
    // With the terminator, so the result is terminated; a failure keeps the symbol.
    if (convert_kept(kept_from_macroman(), name, static_cast<long>(std::strlen(name)) + 1, &out, &len) != 0)
        return s;
    symbol* converted = gensym(out);
    sysmem_freeptr(out);
    return converted;
}
