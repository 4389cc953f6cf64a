// The editing environment, which saves patchers (the program is a runtime and never does): the
// layers started in this process as an editor, in the program's order, and patcher files loaded
// and saved through them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"

namespace kiv::test {

class EditingEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (kiv_target_flags_get() & KIV_TARGET_RUNTIME)
            return;
        started_ = kiv_core_init(KIV_TARGET_EDITOR) == 0 && kiv_patcher_init() == 0;
        style_initclass();
        started_ = started_ && kiv_objects_init() == 0 && kiv_editor_init() == 0;
    }

    void SetUp() override
    {
        if (kiv_target_flags_get() & KIV_TARGET_RUNTIME)
            GTEST_SKIP() << "the layers already run as a runtime in this process";
        ASSERT_TRUE(started_);
    }

    static short folder_id(const std::string& folder)
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        EXPECT_EQ(path_frompathname((folder + "/").c_str(), &path, name), 0) << folder;
        return path;
    }

    // Loads the file as the program does and saves it under the same name into `to`.
    static void load_and_save(const std::string& name, const std::string& from, const std::string& to)
    {
        SCOPED_TRACE(from + "/" + name);
        auto* p = static_cast<t_jpatcher*>(fileload(name.c_str(), folder_id(from)));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(jpatcher_saveto(p, nullptr, name.c_str(), folder_id(to), 0), 0);
        object_free(p);
    }

    static inline bool started_ = false;
};

}
