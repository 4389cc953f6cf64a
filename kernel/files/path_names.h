// Path-name tests that the file layer uses internally.
#pragma once

namespace kiv::files {

inline bool is_separator(char c)
{
    return c == '/' || c == ':' || c == '\\';
}

}  // namespace kiv::files

// Appends the style's separator ("\\" for 4, ":" for 2, else "/") unless the name ends in
// one; an empty name stays empty. The name's buffer holds MAX_PATH_CHARS bytes.
void path_finalseparator(char* name, long style);
// True when the name starts with ":", "./" or ".\\", or holds "/", ":" or "\\"; the flag is
// then 1, unless the first separator is a "/" after the first character (0).
bool path_namehasseparators(const char* name, short* flag);
