// Device blocks spelled out byte by byte, for files written into a temporary folder.
#pragma once

#include <string>

#include "kiv/jdevicefile.h"
#include "patcher/support/folder_fixture.h"

namespace kiv::test {

// One block: the tag in file order, the length little-endian, the data.
inline std::string block(const char* tag, const std::string& data)
{
    std::string b(tag, 4);
    const auto n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((n >> (8 * i)) & 0xFF);
    return b + data;
}

// A block header announcing a length that the data need not have.
inline std::string header(const char* tag, uint32_t length)
{
    std::string b(tag, 4);
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((length >> (8 * i)) & 0xFF);
    return b;
}

using DeviceTest = FolderTest;

}  // namespace kiv::test
