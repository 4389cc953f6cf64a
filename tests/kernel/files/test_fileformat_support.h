// The kernel started once per suite (its start-up makes the file format registry), and each
// test given a fresh registry and fresh kinds, put back as start-up made them at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/objects/started_kernel_support.h"
#include "kernel/objects/test_dispatch_support.h"
#include "kiv/fileformat.h"
#include "kiv/filekind.h"

namespace kiv::test {

inline t_fourcc filetype_of(const char* text)
{
    t_fourcc type = 0;
    fileformat_cstrtofiletype(text, &type);
    return type;
}

inline std::string fcc_text(t_fourcc type)
{
    char text[5];
    fileformat_typetostring(type, text);
    return text;
}

// Records the console lines posted while in scope.
class Posts {
public:
    Posts() { kiv::set_core_interface(&recorder_); }
    ~Posts() { kiv::set_core_interface(nullptr); }
    Posts(const Posts&) = delete;
    Posts& operator=(const Posts&) = delete;

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const PostedLine& line : recorder_.lines())
            out.push_back(line.text);
        return out;
    }

private:
    PostRecorder recorder_;
};

// The registry as the kernel's start-up makes it, and no kinds.
inline void fresh_file_formats()
{
    filekind_shutdown();
    fileformat_shutdown();
    fileformat_init();
}

class FileFormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_ = new StartedKernel(6); }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    // Each test starts from, and leaves, the registry start-up made.
    void SetUp() override
    {
        ASSERT_EQ(kernel_->result, 0);
        fresh_file_formats();
    }
    void TearDown() override { fresh_file_formats(); }

    static inline StartedKernel* kernel_ = nullptr;
};

}  // namespace kiv::test
