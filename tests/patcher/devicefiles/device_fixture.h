// Device files written into a temporary folder, and their blocks spelled out byte by byte.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kiv/fileref.h"
#include "kiv/jdevicefile.h"
#include "patcher/support/box_fixture.h"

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

class DeviceTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        char tmpl[] = "/tmp/kiv_device_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        BoxTest::TearDown();
    }
    void write(const char* name, const std::string& bytes)
    {
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
    }
    std::string read(const char* name) const
    {
        std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const char* name) const { return std::filesystem::exists(std::filesystem::path(dir) / name); }

    std::string dir;
    short folder = 0;
};

}  // namespace kiv::test
