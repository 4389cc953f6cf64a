// A temporary folder that stands as the user's home and data folders while it lives.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kiv::test {

class TempHome {
public:
    TempHome()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_home_XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            setenv(var, path_.c_str(), 1);
    }
    ~TempHome() { std::filesystem::remove_all(path_); }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kiv::test
