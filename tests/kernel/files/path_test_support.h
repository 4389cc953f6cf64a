// A fixture for the path tests: the boot volume named "Boot", a private folder holding an
// application folder and the standard roots, installed as the path layer's hooks, and the
// kernel's logger writing; each put back as it was at the end, the file references' hooks too.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "files/fileref_internal.h"
#include "files/path_object.h"
#include "files/path_roots.h"
#include "files/path_table.h"
#include "kernel/files/test_files_support.h"
#include "kiv/path.h"
#include "support/log_capture.h"

namespace kiv::test {

// The folders the hooks answer (0: not known).
struct PathRootIds {
    short app = 0;
    short support = 0;
    short desktop = 0;
    short home = 0;
    short temp = 0;
    short userkiv = 0;
    short settings = 0;
    short default_head = 0;
};
inline PathRootIds g_path_roots;

// The id of the folder at the native path (entered when new); 0 when it is no folder.
inline short folder_id(const std::string& native)
{
    t_pathobject obj;
    if (pathobject_fromstring(&obj, native.c_str()) != 0)
        return 0;
    return pathobject_genpath_dir(&obj);
}

// An id the table has given no folder: past the last one entered in this process.
inline short unknown_folder_id()
{
    return static_cast<short>(-(kiv::files::path_table_maxindex() + 1));
}

class PathFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_roots_ = &kiv::files::path_roots();
        saved_fileref_hooks_ = &kiv::files::fileref_hooks();
        if (const char* boot = std::getenv("KIV_BOOT_VOLUME"))
            saved_boot_ = boot;
        ::setenv("KIV_BOOT_VOLUME", "Boot", 1);
        kiv::files::path_getboot();
        root_ = std::filesystem::canonical(tmp_.path()).string();
        for (const char* sub : {"app/sub", "apple", "settings/AudioUnits", "desktop", "home", "temp", "userkiv",
                                "support", "pkgs/Trov/help"})
            std::filesystem::create_directories(root_ + "/" + sub);
        g_path_roots = PathRootIds{};
        g_path_roots.app = folder_id(native("app"));
        g_path_roots.support = folder_id(native("support"));
        g_path_roots.desktop = folder_id(native("desktop"));
        g_path_roots.home = folder_id(native("home"));
        g_path_roots.temp = folder_id(native("temp"));
        g_path_roots.userkiv = folder_id(native("userkiv"));
        g_path_roots.settings = folder_id(native("settings"));
        hooks_.default_path = [] { return g_path_roots.default_head; };
        hooks_.app_folder = [] { return g_path_roots.app; };
        hooks_.support_folder = [] { return g_path_roots.support; };
        hooks_.desktop_folder = [] { return g_path_roots.desktop; };
        hooks_.home_folder = [] { return g_path_roots.home; };
        hooks_.temp_folder = [] { return g_path_roots.temp; };
        hooks_.userkiv_folder = [] { return g_path_roots.userkiv; };
        hooks_.settings_folder = [] { return g_path_roots.settings; };
        kiv::files::set_path_roots(&hooks_);
        logger_.emplace();
    }
    // Puts back the roots and the file references' hooks (the kernel's, once it has started)
    // and the boot volume.
    void TearDown() override
    {
        logger_.reset();
        kiv::files::set_path_roots(saved_roots_);
        kiv::files::set_fileref_hooks(saved_fileref_hooks_);
        if (saved_boot_)
            ::setenv("KIV_BOOT_VOLUME", saved_boot_->c_str(), 1);
        else
            ::unsetenv("KIV_BOOT_VOLUME");
        kiv::files::path_getboot();
    }

    // The native path of a name in the private folder ("" for the folder itself).
    std::string native(const std::string& name = "") const { return name.empty() ? root_ : root_ + "/" + name; }
    // Its kernel form, on the boot volume.
    std::string kernel(const std::string& name = "") const { return "Boot:" + native(name); }

    TempFolder tmp_;
    std::string root_;
    kiv::files::PathRoots hooks_;

private:
    const kiv::files::PathRoots* saved_roots_ = nullptr;
    const kiv::files::FileRefHooks* saved_fileref_hooks_ = nullptr;
    std::optional<std::string> saved_boot_;
    // The tests read what the path layer logs, after a kernel stopped by an earlier test too.
    std::optional<LoggerRunning> logger_;
};

// path_nameconform into a string; the result code through *result.
inline std::string conform(const std::string& src, long style, long type, short* result = nullptr)
{
    char dst[MAX_PATH_CHARS] = "junk";
    const short r = path_nameconform(src.c_str(), dst, style, type);
    if (result)
        *result = r;
    return dst;
}

}  // namespace kiv::test
