// A temporary folder whose "logs" sub-folder takes the undo logs for the life of the object.
#pragma once

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "kiv/fileref.h"
#include "kiv/jundolog.h"
#include "kiv/path.h"

namespace edits_test {

class LogFolder {
public:
    LogFolder()
    {
        char tmpl[] = "/tmp/kiv_undolog_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        std::filesystem::create_directory(dir / "logs");
        char name[MAX_FILENAME_CHARS];
        EXPECT_EQ(path_frompathname((dir / "logs").c_str(), &folder, name), 0);
        undolog_setfolder(folder);
    }
    ~LogFolder()
    {
        undolog_setfolder(0);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    std::filesystem::path dir;
    short folder = 0;
};

}  // namespace edits_test
