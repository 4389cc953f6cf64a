// Shared parts of the string object's sources: its class and its lock.
#pragma once

#include <string>

#include "kiv/class.h"
#include "kiv/string.h"

namespace kiv::strings {

// The class "string", made on first use; null when it cannot be made.
kivclass* string_class();

// Bytes of text (terminator included) that fit in the string's own object, after its fields:
// as many as fill the object's 112-byte block with its 16-byte pointer header.
inline constexpr t_atom_long kInlineText = 112 - 16 - static_cast<t_atom_long>(sizeof(t_string));
static_assert(kInlineText >= 16);

// The room for kInlineText bytes inside s's object (the class size makes room).
inline char* inline_text(t_string* s)
{
    return reinterpret_cast<char*>(s + 1);
}

// Frees s's text block unless it is the room inside the object (s->text is left as it is).
void free_text(t_string* s);

// Takes the string's read or write lock for its lifetime when the string locks.
class string_lock {
public:
    enum mode { read, write };
    string_lock(t_string* s, mode m) : lock_(s && (s->flags & STRING_FLAG_LOCKED) ? s->lock : nullptr), mode_(m)
    {
        if (!lock_)
            return;
        if (mode_ == read)
            systhread_rwlock_rdlock(lock_);
        else
            systhread_rwlock_wrlock(lock_);
    }
    ~string_lock()
    {
        if (!lock_)
            return;
        if (mode_ == read)
            systhread_rwlock_rdunlock(lock_);
        else
            systhread_rwlock_wrunlock(lock_);
    }
    string_lock(const string_lock&) = delete;
    string_lock& operator=(const string_lock&) = delete;

private:
    t_systhread_rwlock lock_;
    mode mode_;
};

// A copy of the string's text (empty when it has none), read under its lock.
std::string text_of(t_string* s);

// text with every occurrence of find (not empty) replaced; ignorecase compares characters
// case-free.
std::string substituted(const std::string& text, const std::string& find, const std::string& replacement,
                        bool ignorecase);

}  // namespace kiv::strings
