// Standard folders by target: the user product folder, the Settings folder, and the built-in
// entries of the search list made at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kernel/files/pathlist_test_support.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::folder_id;
using kiv::test::list_paths;

// The application's side: counts the packages' additions, records posts.
class FolderCore : public kiv::CoreInterface {
public:
    // Keeps the text alone; the object and the two numbers play no part in these tests.
    void object_poststring(object*, long, long, const char* text) override { posts.push_back(text); }
    void packages_path_build() override { ++package_builds; }
    std::vector<std::string> posts;
    int package_builds = 0;
};

class StdFolders : public kiv::test::PathListFixture {
protected:
    // The base fixture is set up first and torn down last, so the core is installed only while the
    // base's folders are in place. It is removed again before core_ is destroyed with the fixture.
    void SetUp() override
    {
        PathListFixture::SetUp();
        kiv::set_core_interface(&core_);
    }
    void TearDown() override
    {
        kiv::set_core_interface(nullptr);
        PathListFixture::TearDown();
    }
    // Returns the stored path of search preference n as a symbol, or null if the call leaves its
    // output alone.
    symbol* slot(long n)
    {
        symbol* s = nullptr;
        path_getprefstring(PATHLIST_KIND_SEARCH, n, &s);
        return s;
    }
    FolderCore core_;
};

TEST_F(StdFolders, RuntimeNeverCreatesTheUserProductFolder)
{
    // No target is set here, so the fixture's default applies and the name comes from the test
    // program's own file.
    const std::string app = path_userkivfoldername();
    EXPECT_EQ(app, "test_kernel_files") << "named after the application file";
    EXPECT_EQ(path_userkivfolder(), 0);
    EXPECT_TRUE(fs::is_directory(native("user/Documents")));
    EXPECT_FALSE(fs::exists(native("user/Documents/" + app)));
    // The new variable already hides the fixture's function of the same name inside its own
    // initializer, hence this->. The folder is made only after a lookup has failed, so the next
    // check also shows that the earlier 0 was not kept as the answer.
    const short made = this->made("user/Documents/" + app);
    EXPECT_EQ(path_userkivfolder(), made) << "an existing one is found";
}

TEST_F(StdFolders, EditorCreatesItInTheXdgDocumentsFolder)
{
    target(0x21);
    fs::create_directories(native("user/config"));
    // The desktop entry comes first, so the reader has to select by key and not take the first
    // line. $HOME has to expand to the test's "user" folder, which makes the documents folder
    // user/Papers.
    kiv::test::write_file(native("user/config/user-dirs.dirs"),
                          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_STREQ(path_userkivfoldername(), "Kiv 8");
    const short folder = path_userkivfolder();
    // Checked separately so that the comparison below cannot pass with zero on both sides.
    EXPECT_NE(folder, 0);
    EXPECT_EQ(folder, folder_id(native("user/Papers/Kiv 8")));
    EXPECT_EQ(path_userdocfolder(), folder_id(native("user/Papers")));
}

TEST_F(StdFolders, SettingsFolderLivesInTheMakersFolder)
{
    // The last two flag values lead to the same folder name. The pass for 0x21 creates Kiv
    // 8/Settings, so the pass for 0x8 finds it there.
    struct Case {
        t_atom_ulong flags;
        const char* user_folder;
    } cases[] = {{0x6, "test_kernel_files"}, {0x21, "Kiv 8"}, {0x8, "Kiv 8"}};
    for (const Case& c : cases) {
        target(c.flags);
        short path = 0;
        const std::string expected = native(std::string("user/data/Norwend/") + c.user_folder + "/Settings");
        // Not creating can only be checked while the folder is missing, which holds for the first
        // two cases; the third skips this block.
        if (!fs::exists(expected)) {
            kiv::test::LogCapture log;
            EXPECT_EQ(preferences_path(nullptr, 0, &path), -1) << "not made without the create flag";
            EXPECT_EQ(path, 0);
            EXPECT_TRUE(log.contains("preferences_path: unable to create prefs folder in q52 folder!"));
        }
        // The name passed in does not show up in the expected path: the result is the Settings
        // folder itself.
        EXPECT_EQ(preferences_path("ignored", 1, &path), 0);
        EXPECT_EQ(path, folder_id(expected)) << c.flags;
        EXPECT_TRUE(fs::is_directory(expected));
        EXPECT_EQ(path_appsupport_kivfolder(), folder_id(native(std::string("user/data/Norwend/") + c.user_folder)));
    }
    // Without a place for the result the call fails, even with the create flag and an existing
    // folder.
    EXPECT_EQ(preferences_path(nullptr, 1, nullptr), -1);
}

TEST_F(StdFolders, EditorStartUpAddsTheBuiltInEntries)
{
    target(0x21);
    made("shared");
    // Examples and its subfolder have to exist before start-up reads the preferences, as does the
    // help folder, so that they can be listed below.
    const short examples = made("user/data/Norwend/Kiv 8/Examples");
    made("user/data/Norwend/Kiv 8/Examples/Basics");
    const short help = made("support/help");
    path_getprefpaths();

    // The test never made these two Library folders, so ids other than 0 show that start-up
    // created them.
    const short user_library = folder_id(native("user/Documents/Kiv 8/Library"));
    const short global_library = folder_id(native("shared/Kiv 8/Library"));
    ASSERT_NE(user_library, 0);
    ASSERT_NE(global_library, 0);
    // The order is part of the check: application folder, user library, global library, then
    // Examples followed by its subfolder Basics. The subfolder is listed although only its parent
    // has a preference slot.
    EXPECT_EQ(list_paths(g_path_pathlist_search),
              (std::vector<short>{kiv::test::g_path_roots.app, user_library,
                                  global_library, examples, folder_id(native("user/data/Norwend/Kiv 8/Examples/Basics"))}));
    EXPECT_EQ(pathlist_find(g_path_pathlist_search, kiv::test::g_path_roots.app)->recursive, 0);
    EXPECT_EQ(list_paths(g_path_pathlist_help), std::vector<short>{help});
    // What each preference slot should hold after start-up. Paths are compared in the kernel's
    // form, not the native one used for checks on disk.
    const struct {
        long slot;
        std::string path;
        const char* label;
    } slots[] = {
        {1, kernel("user/Documents/Kiv 8/Library"), "User Library"},
        {2, kernel("shared/Kiv 8/Library"), "Global Library"},
        {3, kernel("user/data/Norwend/Kiv 8/Examples"), "Examples"},
        {4, kernel("user/Documents/Kiv 8/Snapshots"), "Snapshots"},  // stored though missing
    };
    for (const auto& s : slots) {
        symbol* label = nullptr;
        t_atom_long flags = 0;
        path_getpreflabel(0, s.slot, &label);
        path_getprefflags(0, s.slot, &flags);
        EXPECT_EQ(slot(s.slot)->name, s.path);
        EXPECT_STREQ(label->name, s.label);
        EXPECT_EQ(flags, 17);
    }
    EXPECT_FALSE(fs::exists(native("user/Documents/Kiv 8/Snapshots")));
    symbol* helpname = nullptr;
    EXPECT_EQ(path_getprefstring(PATHLIST_KIND_HELP, 0, &helpname), 0);
    // The stored string keeps a prefix in place of the full location: native support/help reads
    // back as Q52:/help.
    EXPECT_STREQ(helpname->name, "Q52:/help");
    EXPECT_EQ(core_.package_builds, 1);
    // The state that marks the preferences as being read must have ended by the time
    // path_getprefpaths returns.
    EXPECT_FALSE(kiv::files::pathprefs_reading());
}

TEST_F(StdFolders, RuntimeStartUpOnlyAsksThePackages)
{
    // Both parent folders exist, so the missing Library folders below cannot be put down to a
    // missing parent.
    made("shared");
    made("user/Documents/test_kernel_files");
    path_getprefpaths();
    EXPECT_EQ(g_path_pathlist_search, nullptr);
    EXPECT_EQ(g_path_pathlist_help, nullptr);
    // The size is 1 even though no search list was made.
    EXPECT_EQ(path_getprefsize(PATHLIST_KIND_SEARCH), 1);
    EXPECT_EQ(core_.package_builds, 1);
    EXPECT_FALSE(fs::exists(native("user/Documents/test_kernel_files/Library")));
    EXPECT_FALSE(fs::exists(native("shared/test_kernel_files")));
}

TEST_F(StdFolders, EditorReportsASharedFolderItCannotUse)
{
    target(0x21);
    ::setenv("XDG_DATA_DIRS", native("no-such-folder").c_str(), 1);
    EXPECT_EQ(path_systemkivfolder(), 0);
    // Must stop the test when nothing was posted, since back() on an empty vector is undefined.
    ASSERT_FALSE(core_.posts.empty());
    EXPECT_EQ(core_.posts.back(), "could not locate shared folder");
}

TEST_F(StdFolders, SharedProductFolderFallsBackToTheUsersDataFolder)
{
    target(0x21);
    made("shared");
    // Something in the way that no user (not even root) can turn into a folder.
    kiv::test::write_file(native("shared/Kiv 8"), "x");
    const short folder = path_systemkivfolder();
    // The fallback sits directly in the user's data folder, without the Norwend level that the
    // Settings folder has.
    EXPECT_EQ(folder, folder_id(native("user/data/Kiv 8")));
    EXPECT_TRUE(core_.posts.empty()) << "no error at every start";

    // A product folder installed in the shared folder is still the one used.
    kiv::files::path_target_flags_override(true, 0x21);
    // The plain file has to go first, because a folder cannot be made under a name that is taken.
    fs::remove(native("shared/Kiv 8"));
    const short installed = made("shared/Kiv 8");
    EXPECT_EQ(path_systemkivfolder(), installed);
}

}  // namespace
