// The cache folder: "Cache" in the Settings folder and its index "cacheinfo.json", whose entries
// tell whether a cached file is still current for its source.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cache/kivcache.h"
#include "kiv/dictionary.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// Each case runs the program's layers against an emptied cache folder, with a temporary folder
// holding "movie.mov" and an empty "other" to move it to. The layers are started before anything
// else, because the cache folder is placed from the id that preferences_path gives.
class CacheFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        start();
        short settings = 0;
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
        path_toabsolutesystempath(settings, "", name);
        cache_ = fs::path(name) / "Cache";
        std::error_code ec;
        fs::remove_all(cache_, ec);
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/cachesrcXXXXXX";
        // mkdtemp overwrites the six X's in templ's own buffer, so sources_ can take the path only
        // after the call.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        sources_ = templ;
        fs::create_directories(sources_ / "other");
        std::ofstream(sources_ / "movie.mov") << "frames";
    }

    void TearDown() override
    {
        // started_ is false between the stop and the start in restart(), so a restart that fails
        // there does not lead to a second stop.
        if (started_)
            kiv::app::stop_layers();
        std::error_code ec;
        fs::remove_all(cache_, ec);
        fs::remove_all(sources_, ec);
    }

    void start()
    {
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
    }

    void restart()
    {
        kiv::app::stop_layers();
        started_ = false;
        start();
    }

    static short folder_id(const fs::path& folder)
    {
        // The added "/" leaves no file name at the end of the path, so the id found is that of the
        // folder itself. A failed lookup gives 0.
        short id = 0;
        char name[MAX_FILENAME_CHARS] = "";
        return path_frompathname((folder.string() + "/").c_str(), &id, name) == 0 ? id : 0;
    }

    // The index as written, or null.
    t_dictionary* written() const
    {
        // Read from the disk on each call, so an entry found here has been saved and not merely
        // kept in memory. The caller frees the dictionary.
        std::ifstream in(cache_ / "cacheinfo.json");
        const std::string text(std::istreambuf_iterator<char>(in), {});
        return dictionary_fromjson(text.c_str());
    }

    fs::path cache_;
    fs::path sources_;
    bool started_ = false;
};

TEST_F(CacheFolder, FirstUseMakesTheFolderAndAnIndexOfOneEntry)
{
    EXPECT_FALSE(fs::exists(cache_));
    const short folder = kivcache_getpath();
    // Checked on its own because folder_id also gives 0 on failure: two failures would pass the
    // comparison that follows.
    EXPECT_NE(folder, 0);
    EXPECT_EQ(folder, folder_id(cache_));
    EXPECT_TRUE(fs::is_directory(cache_));
    kivcache_usefile("movie.mov.jpg", 0, nullptr);
    t_dictionary* d = written();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    object* entry = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("movie.mov.jpg"), &entry), 0);
    t_atom_long accessed = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(entry), gensym("last_accessed"), &accessed), 0);
    EXPECT_GT(accessed, 0);
    EXPECT_FALSE(dictionary_hasentry(reinterpret_cast<t_dictionary*>(entry), gensym("path")));
    object_free(d);
    // The index is read back at the next start.
    restart();
    // The case never makes a "movie.mov.jpg", so the 1 comes from the index entry and not from a
    // file of that name.
    EXPECT_EQ(kivcache_checkfile("movie.mov.jpg", 0, nullptr), 1);
}

TEST_F(CacheFolder, AnEntryWithoutASourceAnswersOnlyWithoutOne)
{
    const short sources = folder_id(sources_);
    kivcache_usefile("plain.jpg", 0, nullptr);
    EXPECT_EQ(kivcache_checkfile("plain.jpg", 0, nullptr), 1);
    EXPECT_EQ(kivcache_checkfile("plain.jpg", sources, "movie.mov"), 0);
    EXPECT_EQ(kivcache_checkfile("never.jpg", 0, nullptr), 0);
    EXPECT_EQ(kivcache_checkfile(nullptr, 0, nullptr), 0);
}

TEST_F(CacheFolder, AModifiedOrMovedSourceIsStaleUntilUsedAgain)
{
    const short sources = folder_id(sources_);
    const short other = folder_id(sources_ / "other");
    kivcache_usefile("movie.jpg", sources, "movie.mov");
    EXPECT_EQ(kivcache_checkfile("movie.jpg", sources, "movie.mov"), 1);
    t_ptr_uint date = 0;
    ASSERT_EQ(path_getfilemoddate("movie.mov", sources, &date), 0);
    // Ten more than the date just recorded, with the content unchanged: the date alone makes the
    // entry stale.
    ASSERT_EQ(path_setfilemoddate("movie.mov", sources, date + 10), 0);
    EXPECT_EQ(kivcache_checkfile("movie.jpg", sources, "movie.mov"), 0);
    kivcache_usefile("movie.jpg", sources, "movie.mov");
    EXPECT_EQ(kivcache_checkfile("movie.jpg", sources, "movie.mov"), 1);
    // A rename keeps the modification date, so the 0 that follows comes from the changed folder.
    fs::rename(sources_ / "movie.mov", sources_ / "other" / "movie.mov");
    EXPECT_EQ(kivcache_checkfile("movie.jpg", other, "movie.mov"), 0);
    kivcache_usefile("movie.jpg", other, "movie.mov");
    EXPECT_EQ(kivcache_checkfile("movie.jpg", other, "movie.mov"), 1);
    // A source that cannot be read leaves its keys unset: the entry is then never current.
    kivcache_usefile("lost.jpg", sources, "nothing-here.mov");
    EXPECT_EQ(kivcache_checkfile("lost.jpg", sources, "nothing-here.mov"), 0);
    EXPECT_EQ(kivcache_checkfile("lost.jpg", 0, nullptr), 1);
}

TEST_F(CacheFolder, AnUnreadableIndexStartsEmpty)
{
    // SetUp removed the folder, so it is made here, and the broken index must be in place before
    // restart() has the layers start again.
    fs::create_directories(cache_);
    std::ofstream(cache_ / "cacheinfo.json") << "{ not json";
    restart();
    EXPECT_EQ(kivcache_checkfile("anything.jpg", 0, nullptr), 0);
    kivcache_usefile("new.jpg", 0, nullptr);
    t_dictionary* d = written();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    object_free(d);
}

}  // namespace
