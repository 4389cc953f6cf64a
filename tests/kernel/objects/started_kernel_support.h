// A kernel started for a whole test suite, its data folder a fresh temporary folder that is
// removed when the suite ends.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kiv/core.h"
#include "kiv/kernel.h"

namespace kiv::test {

class StartedKernel {
public:
    explicit StartedKernel(t_atom_ulong flags)
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_started_XXXXXX";
        if (mkdtemp(pattern.data()))
            folder_ = pattern;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        result = kiv_core_init(flags);
    }
    ~StartedKernel()
    {
        obex_shutdown();
        kiv_core_deinit();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    StartedKernel(const StartedKernel&) = delete;
    StartedKernel& operator=(const StartedKernel&) = delete;

    t_kiv_err result = -1;

private:
    std::string folder_;
};

}  // namespace kiv::test
