// File handles for the handle tests: on a temporary file, on a byte range of one, and on
// a memory handle.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/files/test_files_support.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "platform/sysfile.h"

namespace kiv::test {

class SysfileFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (t_filehandle fh : open_)
            sysfile_close(fh);
        for (t_handle h : handles_)
            sysmem_freehandle(h);
    }
    // A handle on a file that holds the bytes, open for reading and writing.
    t_filehandle file(const std::string& bytes, const std::string& name = "f")
    {
        write_file(folder.file(name), bytes);
        const int fd = ::open(folder.file(name).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        t_filehandle fh = nullptr;
        EXPECT_EQ(kiv::sysfile::open_fd(fd, 0, &fh), 0);
        open_.push_back(fh);
        return fh;
    }
    // A memory handle holding the bytes, freed at the end of the test.
    t_handle memory(const std::string& bytes, t_atom_long extra = 0)
    {
        t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()) + extra);
        std::copy(bytes.begin(), bytes.end(), *h);
        handles_.push_back(h);
        return h;
    }
    // A handle on a caller-owned memory handle holding the bytes.
    t_filehandle on_memory(const std::string& bytes, long flags = 0)
    {
        t_filehandle fh = nullptr;
        EXPECT_EQ(sysfile_openhandle(memory(bytes), flags, &fh), 0);
        open_.push_back(fh);
        return fh;
    }
    // Closes a handle before the end of the test.
    t_kiv_err close(t_filehandle fh)
    {
        std::erase(open_, fh);
        return sysfile_close(fh);
    }
    static t_ptr_uint pos(t_filehandle fh)
    {
        t_ptr_uint p = 99999;
        EXPECT_EQ(sysfile_getpos(fh, &p), 0);
        return p;
    }
    static std::string handle_bytes(t_handle h)
    {
        return std::string(*h, static_cast<size_t>(sysmem_handlesize(h)));
    }
    // Forgets a memory handle that a handle now owns.
    void release(t_handle h) { std::erase(handles_, h); }

    TempFolder folder;

private:
    std::vector<t_filehandle> open_;
    std::vector<t_handle> handles_;
};

}  // namespace kiv::test
