// File references on several threads while the layer above installs or removes its hooks
// (start-up and shutdown of the file-format registry). Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "files/fileref_internal.h"
#include "kernel/files/path_test_support.h"

namespace {

using kiv::files::fourcc;
using kiv::test::folder_id;

class FileRefThreads : public kiv::test::PathFixture {};

TEST_F(FileRefThreads, HooksCanBeSwitchedWhileReferencesAreRead)
{
    std::filesystem::create_directories(native("d/x.pkg"));
    const short d = folder_id(native("d"));
    kiv::files::FileRefHooks hooks;
    hooks.ispackage = [](const char*, const char*, uint32_t* type) {
        *type = fourcc("pkgT");
        return true;
    };
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            t_fileref ref;
            ASSERT_EQ(fileref_frompath(&ref, d, "x.pkg"), 0);
            const short package = fileref_ispackage(&ref);
            EXPECT_EQ(fileref_getfiletype(&ref, 0), package ? fourcc("pkgT") : fourcc("fold"));
        }
    });
    for (int i = 0; i < 2000; ++i)
        kiv::files::set_fileref_hooks(i % 2 ? nullptr : &hooks);
    stop = true;
    reader.join();
}

}  // namespace
