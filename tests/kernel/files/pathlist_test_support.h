// A fixture for the search-list tests: the path fixture's private folders, the lists and the
// preference slots emptied before and after, HOME and the XDG folders inside the private
// folder, and a chosen target; the lists' hooks put back at the end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "files/pathlist_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/pathlist.h"

namespace kiv::test {

inline void clear_pathlists()
{
    for (t_pathlink** list : {&g_path_pathlist_search, &g_path_pathlist_default, &g_path_pathlist_help,
                              &g_path_pathlist_startup, &g_path_pathlist_support})
        path_freelist(list);
    kiv::files::pathlist_skip_free();
    kiv::files::pathprefs_reset();
}

// The paths of the list in order.
inline std::vector<short> list_paths(const t_pathlink* list)
{
    std::vector<short> out;
    for (; list; list = list->next)
        out.push_back(list->path);
    return out;
}

class PathListFixture : public PathFixture {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        saved_hooks_ = &kiv::files::pathlist_hooks();
        clear_pathlists();
        // Path 0 is the head of the default list, as after start-up.
        hooks_.default_path = [] { return g_path_pathlist_default ? g_path_pathlist_default->path : short(0); };
        kiv::files::set_path_roots(&hooks_);
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
            const char* v = std::getenv(var);
            saved_env_.push_back({var, v ? v : "", v != nullptr});
        }
        std::filesystem::create_directories(native("user"));
        ::setenv("HOME", native("user").c_str(), 1);
        ::setenv("XDG_DATA_HOME", native("user/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", native("user/config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", native("shared").c_str(), 1);
        target(0x6);
    }
    void TearDown() override
    {
        clear_pathlists();
        kiv::files::set_pathlist_hooks(saved_hooks_);
        kiv::files::path_target_flags_override(false, 0);
        for (const auto& e : saved_env_) {
            if (e.set)
                ::setenv(e.name.c_str(), e.value.c_str(), 1);
            else
                ::unsetenv(e.name.c_str());
        }
        PathFixture::TearDown();
    }
    void target(t_atom_ulong flags) { kiv::files::path_target_flags_override(true, flags); }
    // The folder id of a name in the private folder, made when missing.
    short made(const std::string& name)
    {
        std::filesystem::create_directories(native(name));
        return folder_id(native(name));
    }

private:
    struct SavedEnv {
        std::string name;
        std::string value;
        bool set;
    };
    std::vector<SavedEnv> saved_env_;
    const kiv::files::PathListHooks* saved_hooks_ = nullptr;
};

}  // namespace kiv::test
