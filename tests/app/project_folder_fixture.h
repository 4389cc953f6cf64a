// A program started in this process with a folder of the test's own, whose "defaults" folder is
// the default projects folder.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/folder_id_support.h"
#include "projects/project.h"
#include "shell/startup.h"

namespace kiv::test {

// Starts the program's layers headless beside a fresh temporary folder, then makes that folder's
// "defaults" the default projects folder. Derived tests build their paths from base_ and turn them
// into path ids with id(). Teardown runs the other way, the layers stopping before the folder
// goes.
class ProjectFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/projfolderXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        base_ = std::filesystem::canonical(templ);
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        std::filesystem::create_directories(base_ / "defaults");
        ASSERT_NE(project_setdefaultpath(id(base_ / "defaults"), 0), 0);
    }

    void TearDown() override
    {
        // TearDown runs even after a failed assertion in SetUp, so the layers are stopped only if
        // they started.
        if (started_)
            kiv::app::stop_layers();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    static short id(const std::filesystem::path& folder) { return folder_path_id(folder); }

    std::filesystem::path base_;
    bool started_ = false;
};

}  // namespace kiv::test
