// The load context: the three digits that replace a leading "---" in gensym.
#pragma once

#include <atomic>

namespace kiv::symtab {

// Context number 0..999 and the rewrite switch; set by utils_setcontext and utils_usecontext.
extern std::atomic<int> g_context_number;
extern std::atomic<int> g_context_inuse;

// True when the text begins with exactly three minus signs.
inline bool has_context_prefix(const char* text)
{
    return text[0] == '-' && text[1] == '-' && text[2] == '-' && text[3] != '-';
}

}  // namespace kiv::symtab
