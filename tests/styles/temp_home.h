// A temporary folder that stands as the user's home and data folders while it lives; the
// variables are given back their values after.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kiv::test {

// Environment variables whose values are given back by restore().
class SavedVariables {
public:
    void save(const char* var)
    {
        const char* was = getenv(var);
        saved_.emplace_back(var, was ? std::optional<std::string>(was) : std::nullopt);
    }
    void restore()
    {
        for (const auto& [var, was] : saved_) {
            if (was)
                setenv(var, was->c_str(), 1);
            else
                unsetenv(var);
        }
        saved_.clear();
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class TempHome {
public:
    TempHome()
    {
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_home_XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* was = getenv(var);
            before_.emplace_back(var, was ? std::optional<std::string>(was) : std::nullopt);
            setenv(var, path_.c_str(), 1);
        }
    }
    ~TempHome()
    {
        for (const auto& [var, was] : before_) {
            if (was)
                setenv(var, was->c_str(), 1);
            else
                unsetenv(var);
        }
        std::filesystem::remove_all(path_);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::pair<const char*, std::optional<std::string>>> before_;
};

}  // namespace kiv::test
