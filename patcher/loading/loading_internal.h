// State shared by the loader's files.
#pragma once

#include "kiv/fileformat.h"
#include "kiv/jloading.h"

namespace kiv::patcher::loading {

constexpr t_fourcc fourcc(const char (&s)[5])
{
    return (t_fourcc(static_cast<unsigned char>(s[0])) << 24) | (t_fourcc(static_cast<unsigned char>(s[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(s[2])) << 8) | t_fourcc(static_cast<unsigned char>(s[3]));
}

// 1 when the file's first 256 bytes hold "patcher" in double quotes; -1 when it cannot be opened.
int sniff_patcher(const char* name, short path);

}  // namespace kiv::patcher::loading
