// Translation hooks: one process-wide pointer to the application's translation map, read
// without a lock.
#include "text/translate.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"

namespace {

// Replaces texts and symbols by their translations from the installed map, falling back to the
// original when there is none. Text is interned with gensym first, because the map is keyed by
// symbol. Formats pass a further check before the printf functions use them. This code does not
// own the map, so whoever installs it must keep it alive while readers may still use it.
std::atomic<t_hashtab*> s_map{nullptr};

// The translation of s in the map, or null.
symbol* lookup(t_hashtab* map, symbol* s)
{
    void* value = nullptr;
    if (!s || hashtab_lookup(map, s, &value) != 0)
        return nullptr;
    return static_cast<symbol*>(value);
}

symbol* translate(symbol* s)
{
    t_hashtab* map = s_map.load(std::memory_order_acquire);
    symbol* t = map ? lookup(map, s) : nullptr;
    return t ? t : s;
}

}  // namespace

namespace kiv::symbols {

const char* translated_format(const char* format)
{
    // Loaded once and passed on, so the whole call works with the same map.
    t_hashtab* map = s_map.load(std::memory_order_acquire);
    if (!map || !format)
        return format;
    symbol* s = gensym(format);
    if (!s)
        return format;
    symbol* t = lookup(map, s);
    // A translation of "%d files" that uses "%s" is refused, and the original format is used with
    // the arguments it was written for.
    if (t && t->name && translation_formats_match(format, t->name))
        return t->name;
    return s->name;
}

}  // namespace kiv::symbols

extern "C" {

void translation_core_map(t_hashtab* map)
{
    // Release pairs with the readers' acquire loads, so entries stored before installation are
    // visible to them.
    s_map.store(map, std::memory_order_release);
}

KIV_EXPORT const char* str_tr(const char* text)
{
    if (!text || !s_map.load(std::memory_order_acquire))
        return text;
    symbol* s = gensym(text);
    return s ? translate(s)->name : text;
}

KIV_EXPORT symbol* symbol_tr(symbol* s)
{
    return s ? translate(s) : nullptr;
}

// Interns the text even when no map is installed, unlike str_tr.
KIV_EXPORT symbol* gensym_tr(const char* text)
{
    symbol* s = gensym(text);
    return s ? translate(s) : nullptr;
}

KIV_EXPORT int sprintf_tr(char* buffer, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = vsprintf(buffer, kiv::symbols::translated_format(format), ap);
#pragma GCC diagnostic pop
    va_end(ap);
    return n;
}

int snprintf_tr(char* buffer, size_t size, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The result is the length of the full text, so a value of size or more means it was cut.
    const int n = vsnprintf(buffer, size, kiv::symbols::translated_format(format), ap);
#pragma GCC diagnostic pop
    va_end(ap);
    return n;
}

}
