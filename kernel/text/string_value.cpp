// String objects: values, texts, copies and blobs.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "text/string_internal.h"

using kiv::strings::string_lock;

namespace {

// A new kernel block holding the first n bytes of text and a terminator, or null.
char* copy_block(const char* text, t_atom_long n)
{
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(n) + 1);
    if (!block)
        return nullptr;
    if (n)
        std::memcpy(block, text, static_cast<size_t>(n));
    block[n] = 0;
    return block;
}

}  // namespace

extern "C" {

t_kiv_err string_getvalueof(t_string* s, long* ac, atom** av)
{
    string_lock lock(s, string_lock::read);
    // A string without text is parsed as "", so atom_setparse is not handed a null pointer.
    atom_setparse(ac, av, s->text ? s->text : "");
    return 0;
}

// Works in two modes: with a positive *size and a buffer in *text it fills that buffer, otherwise
// it makes a new block and sets *size to its bytes, terminator included.
t_kiv_err string_getvaluetext(t_string* s, t_atom_long* size, char** text)
{
    if (!size || !text)
        return -1;
    string_lock lock(s, string_lock::read);
    const char* src = s->text ? s->text : "";
    t_atom_long length = s->text ? s->length : 0;
    if (*size > 0 && *text) {
        // One byte is kept for the terminator: a buffer of 5 receives "kern" from "kernel". *size
        // is left unchanged, so it doesn't report the cut.
        t_atom_long n = length < *size - 1 ? length : *size - 1;
        std::memcpy(*text, src, static_cast<size_t>(n));
        (*text)[n] = 0;
        return 0;
    }
    *text = copy_block(src, length);
    if (!*text) {
        *size = 0;
        return -4;
    }
    *size = length + 1;
    return 0;
}

t_kiv_err string_setvaluetext(t_string* s, const char* text)
{
    string_lock lock(s, string_lock::write);
    char* block = nullptr;
    t_atom_long length = 0;
    if (text) {
        length = static_cast<t_atom_long>(std::strlen(text));
        // Copied before the old block is freed, which also lets text point into the string's own
        // text. A null text skips this and leaves the string with no block.
        block = copy_block(text, length);
        if (!block)
            return -4;  // the old text stays
    }
    kiv::strings::free_text(s);
    s->text = block;
    s->length = length;
    s->capacity = block ? length + 1 : 0;
    return 0;
}

t_string* string_clone(t_string* s)
{
    if (!s)
        return nullptr;
    string_lock lock(s, string_lock::read);
    // Copies the object's fields, flags included, while the read lock keeps the original's text
    // from changing.
    auto clone = static_cast<t_string*>(object_clone_generic(s));
    if (!clone)
        return nullptr;
    // The copied fields still name the original's block and lock: the clone gets its own.
    clone->text = nullptr;
    clone->capacity = 0;
    clone->length = 0;
    clone->lock = nullptr;
    if (s->text) {
        // Gets a block of its own even when the original's text lies inside its object. If that
        // fails, the clone is still returned, without text.
        clone->text = copy_block(s->text, s->length);
        if (clone->text) {
            clone->length = s->length;
            clone->capacity = s->length + 1;
        }
    }
    // The flag came along with the copied fields but the lock did not, so a locking string's clone
    // needs a new one.
    if (clone->flags & STRING_FLAG_LOCKED)
        systhread_rwlock_new(&clone->lock, SYSTHREAD_RWLOCK_NORMAL);
    return clone;
}

KIV_EXPORT t_kiv_err string_clone_to_existing(t_string* src, t_string* dst)
{
    // Cloning a string onto itself would ask for the write lock while holding the read lock on the
    // same string.
    if (!src || !dst || src == dst)
        return -1;
    string_lock source_lock(src, string_lock::read);
    if (!src->text)
        return -1;
    string_lock destination_lock(dst, string_lock::write);
    // Clearing keeps the block, so the append reallocates only when the text does not fit.
    string_clear_nolock(dst);
    string_append_len_nolock(dst, src->text, src->length);
    return 0;
}

t_kiv_err string_serializeblob(t_string* s, t_handle* h)
{
    if (!s || !h)
        return -1;
    string_lock lock(s, string_lock::read);
    t_atom_long length = s->text ? s->length : 0;
    // The handle has one byte more than the text for a terminator, so a string without text yields
    // a single zero byte.
    t_handle handle = sysmem_newhandle(length + 1);
    if (!handle)
        return -1;
    if (length)
        std::memcpy(*handle, s->text, static_cast<size_t>(length));
    (*handle)[length] = 0;
    *h = handle;
    return 0;
}

t_kiv_err string_deserializeblob(t_string* s, t_atom_long size, const char* text)
{
    string_lock lock(s, string_lock::write);
    // The old text goes before the checks, so every failure below leaves the string without text.
    kiv::strings::free_text(s);
    s->text = nullptr;
    s->capacity = 0;
    s->length = 0;
    if (size <= 0)
        return -1;
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(size));
    if (!block)
        return -1;
    // size counts the terminator: size 6 with "kernel" keeps "kerne". An earlier terminator
    // shortens the length, but the capacity stays at size.
    t_atom_long n = text ? static_cast<t_atom_long>(strnlen(text, static_cast<size_t>(size - 1))) : 0;
    std::memcpy(block, text ? text : "", static_cast<size_t>(n));
    block[n] = 0;
    s->text = block;
    s->capacity = size;
    s->length = n;
    return 0;
}

t_kiv_err string_setvalueof(t_string* s, long ac, atom* av)
{
    string_lock lock(s, string_lock::write);
    kiv::strings::free_text(s);
    s->text = nullptr;
    s->capacity = 0;
    s->length = 0;
    long size = 0;
    char* text = nullptr;
    t_kiv_err err = atom_gettext(ac, av, &size, &text, 0);
    if (err == 0 && text) {
        // The string takes over the block from atom_gettext instead of copying it; size includes
        // the terminator, hence the length of one less.
        s->text = text;
        s->capacity = size;
        s->length = size - 1;
    }
    return err;
}

}  // extern "C"
