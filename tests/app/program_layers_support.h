// The program's own layers, started in this process as the editing program (the program on
// its own is a runtime and never saves), with patcher files loaded and saved through them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "shell/startup.h"

namespace kiv::test {

class ProgramLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
    }
    void TearDown() override
    {
        if (started_)
            kiv::app::stop_layers();
    }

    // The path id of the folder.
    static short folder_id(const std::string& folder)
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        EXPECT_EQ(path_frompathname((folder + "/").c_str(), &path, name), 0) << folder;
        return path;
    }

private:
    bool started_ = false;
};

}  // namespace kiv::test
