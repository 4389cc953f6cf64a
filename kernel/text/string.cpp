// String objects: making, growing, appending, cutting and the lock.
#include <cstring>

#include "kiv/sysmem.h"
#include "text/string_internal.h"

using kiv::strings::string_lock;

namespace {

// Bytes added beyond what an append needs, so runs of small appends seldom reallocate.
constexpr t_atom_long kAppendSlack = 512;
// From this capacity on, a growing block also grows by half its size, so that long runs of
// appends copy each byte a bounded number of times.
constexpr t_atom_long kGeometricFrom = 64 * 1024;

// Bytes of text to take: the whole text for a negative n, else at most n (never past its end).
t_atom_long text_bytes(const char* text, t_atom_long n)
{
    return n < 0 ? static_cast<t_atom_long>(std::strlen(text))
                 : static_cast<t_atom_long>(strnlen(text, static_cast<size_t>(n)));
}

bool points_into(const t_string* s, const char* p)
{
    return s->text && p >= s->text && p < s->text + s->capacity;
}

}  // namespace

void kiv::strings::free_text(t_string* s)
{
    if (s->text != inline_text(s))
        sysmem_freeptr(s->text);
}

std::string kiv::strings::text_of(t_string* s)
{
    string_lock lock(s, string_lock::read);
    return s->text ? std::string(s->text, static_cast<size_t>(s->length)) : std::string();
}

extern "C" {

KIV_EXPORT t_string* string_new(const char* text)
{
    return string_new_fromcstring(text, 0);
}

t_string* string_new_fromcstring(const char* text, t_atom_long length)
{
    auto s = static_cast<t_string*>(object_alloc(kiv::strings::string_class()));
    if (!s || !text)
        return s;
    t_atom_long n = length > 0 ? length : static_cast<t_atom_long>(std::strlen(text));
    // Short texts live in the object itself.
    char* block = n < kiv::strings::kInlineText ? kiv::strings::inline_text(s)
                                                : sysmem_newptr(static_cast<t_ptr_uint>(n) + 1);
    if (!block)
        return s;
    // The copy stops at a terminator, so the length is what was copied, never more.
    t_atom_long copied = text_bytes(text, n);
    std::memcpy(block, text, static_cast<size_t>(copied));
    block[copied] = 0;
    s->text = block;
    s->length = copied;
    s->capacity = n + 1;
    return s;
}

t_string* string_new_lock(const char* text)
{
    t_string* s = string_new(text);
    if (!s)
        return nullptr;
    s->flags |= STRING_FLAG_LOCKED;
    if (!s->lock)
        systhread_rwlock_new(&s->lock, SYSTHREAD_RWLOCK_NORMAL);
    return s;
}

void string_free(t_string* s)
{
    if (!s)
        return;
    kiv::strings::free_text(s);
    s->text = nullptr;
    s->capacity = 0;
    s->length = 0;
    if (s->lock) {
        systhread_rwlock_free(s->lock);
        s->lock = nullptr;
    }
}

KIV_EXPORT const char* string_getptr(t_string* s)
{
    string_lock lock(s, string_lock::read);
    return s->text;
}

char* string_copycstr(t_string* s)
{
    string_lock lock(s, string_lock::read);
    t_atom_long n = s->text ? text_bytes(s->text, s->length) : 0;
    char* copy = sysmem_newptr(static_cast<t_ptr_uint>(n) + 1);
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, s->text, static_cast<size_t>(n));
    copy[n] = 0;
    return copy;
}

void string_reserve_nolock(t_string* s, t_atom_long size)
{
    if (s->capacity >= size || size <= 0)
        return;
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(size));
    if (!block)
        return;
    if (s->text) {
        std::memcpy(block, s->text, static_cast<size_t>(s->capacity < size ? s->capacity : size));
        kiv::strings::free_text(s);
    } else {
        block[0] = 0;
        s->length = 0;
    }
    s->text = block;
    s->capacity = size;
}

KIV_EXPORT void string_reserve(t_string* s, t_atom_long size)
{
    string_lock lock(s, string_lock::write);
    string_reserve_nolock(s, size);
}

void string_append_len_nolock(t_string* s, const char* text, t_atom_long length)
{
    if (!text)
        return;
    t_atom_long n = text_bytes(text, length);
    // A text inside the string's own block would move with the block.
    bool own = points_into(s, text);
    t_atom_long offset = own ? text - s->text : 0;
    if (s->length + n >= s->capacity) {
        const t_atom_long needed = s->capacity + n + kAppendSlack;
        if (s->capacity >= kGeometricFrom && s->capacity / 2 > n + kAppendSlack)
            string_reserve_nolock(s, s->capacity + s->capacity / 2);
        if (s->length + n >= s->capacity)  // small, or the larger block could not be had
            string_reserve_nolock(s, needed);
        if (s->length + n >= s->capacity)
            return;  // the block could not grow: the string stays as it was
    }
    if (own)
        text = s->text + offset;
    std::memmove(s->text + s->length, text, static_cast<size_t>(n));
    s->length += n;
    s->text[s->length] = 0;
}

void string_append_nolock(t_string* s, const char* text)
{
    string_append_len_nolock(s, text, -1);
}

void string_append_len(t_string* s, const char* text, t_atom_long length)
{
    string_lock lock(s, string_lock::write);
    string_append_len_nolock(s, text, length);
}

KIV_EXPORT void string_append(t_string* s, const char* text)
{
    string_append_len(s, text, -1);
}

void string_clear_nolock(t_string* s)
{
    if (!s || !s->text)
        return;
    s->text[0] = 0;
    s->length = 0;
}

KIV_EXPORT void string_clear(t_string* s)
{
    if (!s)
        return;
    string_lock lock(s, string_lock::write);
    string_clear_nolock(s);
}

void string_replace_nolock(t_string* s, const char* text)
{
    if (text && points_into(s, text)) {
        // Replacing by (a tail of) the string's own text: move it to the front.
        t_atom_long offset = text - s->text;
        t_atom_long n = offset < s->length ? s->length - offset : 0;
        std::memmove(s->text, text, static_cast<size_t>(n));
        s->length = n;
        s->text[n] = 0;
        return;
    }
    string_clear_nolock(s);
    string_append_len_nolock(s, text, -1);
}

KIV_EXPORT void string_replace(t_string* s, const char* text)
{
    string_lock lock(s, string_lock::write);
    string_replace_nolock(s, text);
}

KIV_EXPORT void string_chop(t_string* s, t_atom_long n)
{
    string_lock lock(s, string_lock::write);
    if (n < 0 || !s->text)
        return;
    t_atom_long length = s->length - n;
    if (length < 1)
        length = 0;
    s->length = length;
    s->text[length] = 0;
}

void string_setptr(t_string* s, char* block)
{
    string_lock lock(s, string_lock::write);
    if (block != s->text)
        kiv::strings::free_text(s);
    s->text = block;
    s->length = block ? static_cast<t_atom_long>(std::strlen(block)) : 0;
    s->capacity = block ? s->length + 1 : 0;
}

t_systhread_rwlock string_rdlock(t_string* s)
{
    if (!s || !(s->flags & STRING_FLAG_LOCKED) || !s->lock)
        return nullptr;
    systhread_rwlock_rdlock(s->lock);
    return s->lock;
}

t_systhread_rwlock string_wrlock(t_string* s)
{
    if (!s || !(s->flags & STRING_FLAG_LOCKED) || !s->lock)
        return nullptr;
    systhread_rwlock_wrlock(s->lock);
    return s->lock;
}

void string_rdunlock(t_string* s)
{
    if (s && (s->flags & STRING_FLAG_LOCKED) && s->lock)
        systhread_rwlock_rdunlock(s->lock);
}

void string_wrunlock(t_string* s)
{
    if (s && (s->flags & STRING_FLAG_LOCKED) && s->lock)
        systhread_rwlock_wrunlock(s->lock);
}

}  // extern "C"
