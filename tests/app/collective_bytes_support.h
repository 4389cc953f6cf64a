// The file form of a small collective, for tests that open collectives.
#pragma once

#include <cstdint>
#include <string>

#include "kiv/collective.h"

namespace kiv::test {

// A collective of one patcher marked to load at open, in its file form: header, data, directory.
// The entry's size and offset may be given to describe data the file does not hold.
inline std::string one_patcher_collective(std::string name, const std::string& text, uint32_t size = UINT32_MAX,
                                          uint32_t offset = 16)
{
    if (size == UINT32_MAX)
        size = uint32_t(text.size());
    name += '\0';
    while (name.size() % 4)
        name += '\0';
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const char* tag, const std::string& content) {
        return std::string(tag, 4) + be32(uint32_t(8 + content.size())) + content;
    };
    const auto num = [&](const char* tag, uint32_t v) { return chunk(tag, be32(v)); };
    const std::string dir = chunk("dire", num("type", 0x4A534F4Eu /* JSON */) + chunk("fnam", name) +
                                              num("sz32", size) + num("of32", offset) +
                                              num("flag", XPCOLL_FLAG_LOADATOPEN));
    return "qv@c" + be32(16) + be32(0) + be32(uint32_t(16 + text.size())) + text + chunk("dlst", dir);
}

}  // namespace kiv::test
