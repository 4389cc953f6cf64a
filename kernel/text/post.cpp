/*
 * Formats messages and passes them with an object, a kind and flags to kivcore_object_poststring.
 * The variadic posters go through vpost, which limits a line to 2,047 bytes, while strings, arrays
 * and dictionaries are fetched as text through kiv::post and kiv::strings and are posted at full
 * length. Symbol posts are handed to defer_medium first. cpost writes to kivlogger_log instead,
 * unless the KIV_LOGGING setting cached in gDisableCpost silences it, and debug_printf writes to
 * stderr.
 */
#include "kiv/post.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "classes/method_call.h"
#include "text/charset.h"
#include "text/formatter.h"
#include "text/post_values.h"
#include "text/string_internal.h"

// Whether cpost is silenced: -1 not yet decided, 0 write, 1 silent.
std::atomic<int32_t> gDisableCpost{-1};

namespace {

constexpr size_t kPostBufferSize = 2048;
constexpr size_t kAtomBufferSize = 2064;
constexpr size_t kDebugBufferSize = 200;
constexpr const char* kUnknownName = "<unknown>";

// Formats into buf (kPostBufferSize bytes plus one spare): at most 2,047 bytes of text,
// always terminated. A longer text is cut before a UTF-8 character that would not fit whole.
void format_line(char (&buf)[kPostBufferSize + 1], const char* fmt, va_list ap)
{
    buf[0] = 0;
    // vsnprintf returns the length before cutting, so 2,048 or more means the text was cut,
    // possibly in the middle of a character.
    const int written = vsnprintf(buf, kPostBufferSize, fmt, ap);
    if (written < 0)
        buf[kPostBufferSize - 1] = 0;
    else if (static_cast<size_t>(written) >= kPostBufferSize)
        buf[kiv::charset::whole_utf8_prefix(buf, kPostBufferSize - 1)] = 0;
    buf[kPostBufferSize] = 0;
}

void vpost(object* x, long kind, const char* fmt, va_list ap)
{
    char buf[kPostBufferSize + 1];
    format_line(buf, fmt, ap);
    kivcore_object_poststring(x, kind, POST_FLAGS_FORMATTED, buf);
}

// The body of every variadic poster: formats its arguments after fmt as a line of the kind.
#define KIV_VPOST(x, kind)             \
    va_list ap;                        \
    va_start(ap, fmt);                 \
    vpost((x), (kind), fmt, ap);       \
    va_end(ap)

// Posts "PREFIX NAME = OPEN TEXT CLOSE" as a value line from an exactly sized kernel block;
// nothing when the block cannot be had.
void post_value_line(object* x, long kind, const char* fmt, const char* name, const char* text)
{
    // Measures first, so a long dump is posted whole. fmt must take two strings, the name and then
    // the text.
    int len = snprintf(nullptr, 0, fmt, name, text);
    if (len < 0)
        return;
    char* line = sysmem_newptr(t_ptr_uint(len) + 1);
    if (!line)
        return;
    snprintf(line, size_t(len) + 1, fmt, name, text);
    kivcore_object_poststring(x, kind, POST_FLAGS_VALUE, line);
    sysmem_freeptr(line);
}

__attribute__((format(printf, 3, 4))) void post_kind(object* x, long kind, const char* fmt, ...)
{
    KIV_VPOST(x, kind);
}

// The name is text, never a format.
void post_symbol_name(object* x, long kind, symbol* s)
{
    if (s && s->name)
        post_kind(x, kind, "%s", s->name);
}

// Reads KIV_LOGGING on the first call and keeps the answer, so later changes to the variable have
// no effect. Just the exact text "disabled" silences. No other data depends on the flag, so
// relaxed order is enough.
bool cpost_disabled()
{
    int32_t state = gDisableCpost.load(std::memory_order_relaxed);
    if (state < 0) {
        const char* v = getenv("KIV_LOGGING");
        state = v && strcmp(v, "disabled") == 0 ? 1 : 0;
        gDisableCpost.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

}  // namespace

extern "C" {

KIV_EXPORT void post(const char* fmt, ...)
{
    KIV_VPOST(nullptr, POST_KIND_POST);
}

KIV_EXPORT void error(const char* fmt, ...)
{
    KIV_VPOST(nullptr, POST_KIND_ERROR);
}

void warn(const char* fmt, ...)
{
    KIV_VPOST(nullptr, POST_KIND_WARNING);
}

void bug(const char* fmt, ...)
{
    KIV_VPOST(nullptr, POST_KIND_BUG);
}

KIV_EXPORT void object_post(object* x, const char* fmt, ...)
{
    KIV_VPOST(x, POST_KIND_POST);
}

KIV_EXPORT void object_error(object* x, const char* fmt, ...)
{
    KIV_VPOST(x, POST_KIND_ERROR);
}

KIV_EXPORT void object_warn(object* x, const char* fmt, ...)
{
    KIV_VPOST(x, POST_KIND_WARNING);
}

KIV_EXPORT void object_bug(object* x, const char* fmt, ...)
{
    KIV_VPOST(x, POST_KIND_BUG);
}

void object_post_va(object* x, long kind, const char* fmt, va_list ap)
{
    // The copy is consumed in place of ap, which the caller can go on using and must end itself.
    va_list copy;
    va_copy(copy, ap);
    vpost(x, kind, fmt, copy);
    va_end(copy);
}

KIV_EXPORT void poststring(const char* s)
{
    // Passed as an argument, so a percent sign in s is printed as it stands.
    post("%s", s);
}

KIV_EXPORT void postatom(atom* ap)
{
    if (!ap)
        return;
    char buf[kAtomBufferSize];
    // appendatom_bounded adds to what is there, so the buffer must start empty. A comma or
    // semicolon atom leaves it so and nothing is posted; the long 5 posts "5 " with its trailing
    // space.
    buf[0] = 0;
    kiv::text::appendatom_bounded(ap, buf, sizeof buf);
    if (buf[0])
        post("%s", buf);
}

KIV_EXPORT void xsetpost(void)
{
    post("\n");
}

void post_dosym(object* x, symbol* s, short, atom*)
{
    post_symbol_name(x, POST_KIND_POST, s);
}

void error_dosym(object* x, symbol* s, short, atom*)
{
    post_symbol_name(x, POST_KIND_ERROR, s);
}

KIV_EXPORT void post_sym(object* x, symbol* s)
{
    defer_medium(x, kiv::objects::as_method(&post_dosym), s, 0, nullptr);
}

KIV_EXPORT void error_sym(object* x, symbol* s)
{
    defer_medium(x, kiv::objects::as_method(&error_dosym), s, 0, nullptr);
}

void object_poststringobj(object* x, void* str, long kind)
{
    if (!str)
        return;
    symbol* name = kiv::post::stringobj_name(str);
    std::string text = kiv::strings::text_of(static_cast<t_string*>(str));  // copied under the string's read lock
    post_value_line(x, kind, "string %s = \"%s\"", name && name->name ? name->name : kUnknownName, text.c_str());
}

void object_postatomarray(object* x, void* arr, long kind)
{
    if (!arr)
        return;
    // Empty when no reader is installed or writing failed; then no line is posted.
    std::optional<std::string> json = kiv::post::atomarray_json(arr);
    if (!json)
        return;
    symbol* name = kiv::post::arrayobj_name(arr);
    post_value_line(x, kind, "array %s = %s", name && name->name ? name->name : kUnknownName, json->c_str());
}

void object_postdictionary(object* x, void* d, long kind)
{
    if (!d)
        return;
    std::optional<std::string> text = kiv::post::dictionary_text(d);
    if (text && !text->empty())
        kivcore_object_poststring(x, kind, POST_FLAGS_VALUE, text->c_str());
}

KIV_EXPORT void postdictionary(void* d)
{
    if (!d)
        return;
    std::optional<std::string> json = kiv::post::dictionary_json(d);
    if (json)
        kivcore_object_poststring(nullptr, POST_KIND_POST, POST_FLAGS_FORMATTED, json->c_str());
}

KIV_EXPORT void cpost(const char* fmt, ...)
{
    // Tested before formatting, so a silenced call costs little more than loading the flag.
    if (cpost_disabled())
        return;
    char buf[kPostBufferSize + 1];
    va_list ap;
    va_start(ap, fmt);
    format_line(buf, fmt, ap);
    va_end(ap);
    kivlogger_log(nullptr, 2, "%s", buf);
}

KIV_EXPORT void debug_printf(const char* fmt, ...)
{
    // Text beyond 199 characters is cut; the line end is added to the string afterwards and is not
    // lost.
    char buf[kDebugBufferSize];
    buf[0] = 0;
    va_list ap;
    va_start(ap, fmt);
    if (vsnprintf(buf, sizeof buf, fmt, ap) < 0)
        buf[sizeof buf - 1] = 0;
    va_end(ap);
    // The developer's stream: one write of the text and a line end.
    std::string line(buf);
    line += '\n';
    fwrite(line.data(), 1, line.size(), stderr);
}

}
