// Helpers of the collective tests: a kernel started once for the program, an encoder of
// collective bytes written independently of the reader, console capture, and a folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/collective.h"
#include "kiv/fileref.h"
#include "kiv/sysmem.h"
#include "collective/coll_internal.h"
#include "files/pathlist_internal.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

constexpr t_fourcc fcc(const char (&s)[5])
{
    return (t_fourcc(uint8_t(s[0])) << 24) | (t_fourcc(uint8_t(s[1])) << 16) | (t_fourcc(uint8_t(s[2])) << 8) |
           t_fourcc(uint8_t(s[3]));
}

// ---- encoder ----

inline std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string tag(t_fourcc t)
{
    return be32(t);
}
inline std::string chunk(t_fourcc t, const std::string& content)
{
    return tag(t) + be32(uint32_t(content.size() + 8)) + content;
}
inline std::string num(t_fourcc t, uint32_t v)
{
    return chunk(t, be32(v));
}
inline std::string str(t_fourcc t, const std::string& s)
{
    std::string c = s + '\0';
    while (c.size() % 4)
        c += '\0';
    return chunk(t, c);
}

// One entry of an encoded collective: its data and fields beyond type, name, size and offset.
struct EntrySpec {
    std::string name;
    t_fourcc type;
    std::string data;
    uint32_t flags = 0;
};

// Header, data back to back, then the directory (extra is appended inside 'dlst').
inline std::string collective_bytes(const std::vector<EntrySpec>& entries, const std::string& extra = "")
{
    std::string data;
    std::string dir;
    for (const EntrySpec& e : entries) {
        const uint32_t offset = uint32_t(16 + data.size());
        data += e.data;
        dir += chunk(fcc("dire"), num(fcc("type"), e.type) + str(fcc("fnam"), e.name) +
                                      num(fcc("sz32"), uint32_t(e.data.size())) + num(fcc("of32"), offset) +
                                      num(fcc("flag"), e.flags));
    }
    const uint64_t diroffset = 16 + data.size();
    return "qv@c" + be32(16) + be32(uint32_t(diroffset >> 32)) + be32(uint32_t(diroffset)) + data +
           chunk(fcc("dlst"), dir + extra);
}

// A collective over a copy of the bytes, held in memory; null when it cannot be read.
inline t_xpcoll* open_memory(const std::string& bytes, const char* name = "mem.qvf", long load = 0)
{
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    t_filehandle fh = nullptr;
    sysfile_openhandle(h, SYSFILE_OWNSMEM, &fh);
    t_xpcoll* x = xpcoll_opensysfile(name, fcc("qv@c"), fh, load, 0, nullptr);
    if (!x)
        sysfile_close(fh);
    return x;
}

// ---- kernel and console ----

// Console lines, and the answer to "standalone".
class CollCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override
    {
        std::string line(text ? text : "");
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    }
    short single_check() override { return standalone; }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return std::exchange(lines, {});
    }
    std::mutex lock;
    std::vector<std::string> lines;
    short standalone = 0;
};

class CollectiveFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static StartedKernel kernel(6);
        ASSERT_EQ(kernel.result, 0);
    }
    void SetUp() override
    {
        kiv::set_core_interface(&core);
        xpcoll_sethooks(nullptr);
        xpcoll_setdebug(0);
        // Volumes count from the first again, as in a kernel just started.
        kiv::collective::set_next_volume(XPCOLL_FIRST_VOLUME);
        folder_id = path_frompath(folder.path());
        ASSERT_NE(folder_id, 0);
    }
    void TearDown() override
    {
        xpcoll_sethooks(nullptr);
        kiv::set_core_interface(nullptr);
    }
    static short path_frompath(const std::string& native)
    {
        return kiv::files::path_folder_from_name(native.c_str());
    }
    // Writes the bytes as the file name of the folder and opens it as a collective.
    t_xpcoll* open_file(const std::string& name, const std::string& bytes, long load = 0)
    {
        write_file(folder.file(name), bytes);
        return xpcoll_open(name.c_str(), folder_id, fcc("qv@c"), load, 0, nullptr);
    }
    static std::string read_handle(t_filehandle fh)
    {
        std::string out;
        char buf[64];
        t_ptr_int count = sizeof(buf);
        while (sysfile_read(fh, &count, buf) == 0 && count > 0) {
            out.append(buf, size_t(count));
            count = sizeof(buf);
        }
        return out;
    }

    CollCore core;
    TempFolder folder;
    short folder_id = 0;
};

}  // namespace kiv::test
