// The class "charset_converter" and charset_convert, which makes one converter per call.
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include <unicode/ucnv.h>

#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "text/charset.h"

namespace {

// Converts bytes between two encodings by way of UTF-16, behind a class whose objects hold a pair
// of open ICU converters. charset_convert makes such an object by name, sends it "convert", frees
// it and terminates the result; the method hands over to convert_through_unicode, which also
// serves callers that keep their own converters. An object can be made only once the class is
// registered, so creation goes through converter_class first. A block returned with success
// belongs to the caller.
std::atomic<kivclass*> g_converter_class{nullptr};
std::once_flag g_converter_once;

// Runs at most once, through g_converter_once. If class_new gives null the flag is still spent, so
// converter_class answers null for the rest of the run and no converter can be made.
void make_converter_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("charset_converter", as_method(&charset_converter_new),
                            as_method(&charset_converter_free), sizeof(t_charset_converter), nullptr, atomtype_cant,
                            0);
    if (!c)
        return;
    class_addmethod(c, as_method(&charset_converter_convert), "convert", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Stored last, with release order to match the acquire loads in converter_class: a thread that
    // sees the pointer also sees the method and the registration above.
    g_converter_class.store(c, std::memory_order_release);
}

void close_handles(t_charset_converter* x)
{
    if (x->source)
        ucnv_close(x->source);
    if (x->destination)
        ucnv_close(x->destination);
    x->source = nullptr;
    x->destination = nullptr;
}

}  // namespace

namespace kiv::charset {

kivclass* converter_class()
{
    if (kivclass* c = g_converter_class.load(std::memory_order_acquire))
        return c;
    std::call_once(g_converter_once, make_converter_class);
    return g_converter_class.load(std::memory_order_acquire);
}

t_kiv_err convert_through_unicode(UConverter* source, UConverter* destination, const char* in, long n, char** out,
                                  long* outlen)
{
    // ICU counts in 32 bits: the work text takes 2n + 1 units and the output 4n + 1 bytes.
    if (!source || !destination || !in || n <= 0 || n > (INT32_MAX - 1) / 4 || !out || !outlen)
        return -1;
    // With n at most 536,870,911, 4n + 1 is at most 2,147,483,645 and still fits. For n = 3 the
    // work text has 7 units and the block 13 bytes.
    const int32_t units = static_cast<int32_t>(2 * n + 1);
    std::vector<UChar> work;
    try {
        work.resize(static_cast<size_t>(units));
    } catch (const std::bad_alloc&) {
        error("charset: memory error allocating temporary character buffer");
        return -4;
    }
    UErrorCode err = U_ZERO_ERROR;
    // A converter can come here after an earlier conversion, as the kept Mac Roman pair does, so
    // each direction starts from its initial state.
    ucnv_resetToUnicode(source);
    const int32_t len16 = ucnv_toUChars(source, work.data(), units, in, static_cast<int32_t>(n), &err);
    if (U_FAILURE(err)) {
        error("charset: error %d converting source to Unicode", static_cast<int>(err));
        return -1;
    }
    const int32_t capacity = static_cast<int32_t>(4 * n + 1);
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(capacity));
    if (!block) {
        error("charset: memory error allocating temporary character buffer");
        return -4;
    }
    err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(destination);
    // Filling the block exactly is a warning to ICU, not a failure, so len may equal capacity; the
    // terminator below is then left out rather than written past the end.
    const int32_t len = ucnv_fromUChars(destination, block, capacity, work.data(), len16, &err);
    if (U_FAILURE(err)) {
        error("charset: error %d converting character encodings", static_cast<int>(err));
        sysmem_freeptr(block);
        return -1;
    }
    if (len < capacity)
        block[len] = 0;
    *out = block;
    *outlen = len;
    return 0;
}

}  // namespace kiv::charset

t_charset_converter* charset_converter_new(symbol* source, symbol* destination)
{
    kivclass* c = kiv::charset::converter_class();
    if (!c)
        return nullptr;
    // Null for a symbol outside the table, "binary" among them, so such a pair is refused before
    // an object exists.
    const char* source_name = kiv::charset::icu_name(source);
    const char* destination_name = kiv::charset::icu_name(destination);
    if (!source_name || !destination_name) {
        error("charset: could not create new converter (bad or no character set supplied)");
        return nullptr;
    }
    auto* x = static_cast<t_charset_converter*>(object_alloc(c));
    if (!x)
        return nullptr;
    x->source_name = source_name;
    x->destination_name = destination_name;
    UErrorCode err = U_ZERO_ERROR;
    x->destination = ucnv_open(destination_name, &err);
    // A UTF-16 source is read from its bytes like any other encoding.
    if (U_SUCCESS(err))
        x->source = ucnv_open(source_name, &err);
    if (U_FAILURE(err) || !x->destination || !x->source) {
        error("charset: could not create new converter (error initializing converter)");
        object_free(x);
        return nullptr;
    }
    return x;
}

void charset_converter_free(t_charset_converter* x)
{
    if (x)
        close_handles(x);
}

t_kiv_err charset_converter_convert(t_charset_converter* x, const char* in, long n, char** out, long* outlen)
{
    if (!x || !in || n == 0 || !out || !outlen || !x->source_name || !x->destination_name)
        return -1;
    return kiv::charset::convert_through_unicode(x->source, x->destination, in, n, out, outlen);
}

t_kiv_err charset_convert(symbol* source, const char* in, long n, symbol* destination, char** out, long* outlen)
{
    if (!source || !in || !destination || !out)
        return -1;
    *out = nullptr;
    if (outlen)
        *outlen = 0;
    if (!kiv::charset::converter_class())
        return -1;
    static symbol* const s_nobox = gensym("nobox");
    static symbol* const s_classname = gensym("charset_converter");
    static symbol* const s_convert = gensym("convert");
    void* converter = object_new_imp(s_nobox, s_classname, source, destination, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
    if (!converter)
        return -1;
    // A null outlen passes the check at the top but makes the method answer -1, so the code after
    // the result test can rely on it. On failure no block was handed over and *out is still null.
    const auto result = reinterpret_cast<t_kiv_err>(
        object_method_imp(converter, s_convert, const_cast<char*>(in), reinterpret_cast<void*>(n), out, outlen,
                          nullptr, nullptr, nullptr, nullptr));
    object_free(converter);
    if (result != 0)
        return result;
    // The result always ends with a terminator that outlen counts (an empty one: 0).
    if (*outlen > 0 && (*out)[*outlen - 1] != 0) {
        // ASCII "abc" converted to UTF-8 with n = 3 gives *outlen 3 and a last byte 'c', so a
        // block of 4 is made and *outlen becomes 4. With n = 4 the text already ends in 0 and is
        // returned as it is.
        char* terminated = sysmem_newptr(static_cast<t_ptr_uint>(*outlen + 1));
        if (!terminated) {
            sysmem_freeptr(*out);
            *out = nullptr;
            *outlen = 0;
            return -4;
        }
        std::memcpy(terminated, *out, static_cast<size_t>(*outlen));
        terminated[*outlen] = 0;
        sysmem_freeptr(*out);
        *out = terminated;
        *outlen += 1;
    }
    return 0;
}
