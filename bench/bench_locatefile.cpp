// Finding a patcher file by name with 10,000 files in 100 search folders: on a warm cache,
// and the first lookup after its folder reported a change (the folder is read again). The
// cache's own lookup of a full name is measured against one stat of the file it finds.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_tempdir.h"
#include "kiv/kernel.h"
#include "kiv/pathcache.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr t_fourcc kPatcher = 0x4A534F4E;  // 'JSON'

// Builds the folders on disk and adds them to the search list once, then removes them when the
// static in tree() is destroyed at exit.
struct Tree {
    std::string root;
    short target_folder = 0;
    std::string target_file;

    Tree()
    {
        root = bench_temp_folder("kiv_bench_locate_");
        kiv_core_init(6);
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root + "/folder" + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(folder + "/patch" + std::to_string(f) + "_" + std::to_string(i) + ".kivpat") << "{}";
            short path = 0;
            char name[MAX_FILENAME_CHARS];
            // Resolving one file of the folder yields the folder's path number, which is what the
            // search list takes. The file name part is not used.
            if (path_frompathname((folder + "/patch" + std::to_string(f) + "_0.kivpat").c_str(), &path, name) == 0)
                path_build(&g_path_pathlist_search, path, 0);
            // The target lies in the folder added last. Its name is spelled out here and in the
            // lookups below: patch99_50 exists only while kFolders is 100 and kFilesPerFolder is
            // above 50, so change them together.
            if (f == kFolders - 1) {
                target_folder = path;
                target_file = folder + "/patch99_50.kivpat";
            }
        }
    }
    ~Tree() { std::filesystem::remove_all(root); }
};

Tree& tree()
{
    static Tree t;
    return t;
}

// Looks the target up without its extension, restricted to one type, and checks that it came from
// the expected folder. The name is copied again for each call because the lookup takes a writable
// buffer. That copy is part of the measured time.
void find_target(benchmark::State& state)
{
    char name[MAX_FILENAME_CHARS];
    std::strcpy(name, "patch99_50");
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, &kPatcher, 1) != 0 || path != tree().target_folder)
        state.SkipWithError("not found");
}

void BM_LocatePatcherWarmCache(benchmark::State& state)
{
    // Called only for its effect: the files and the search list must exist before timing starts,
    // or the first iteration would pay for creating them.
    tree();
    for (auto _ : state)
        find_target(state);
}
BENCHMARK(BM_LocatePatcherWarmCache);

void BM_LocatePatcherAfterFolderChange(benchmark::State& state)
{
    const short folder = tree().target_folder;
    for (auto _ : state) {
        // Repeated in each iteration, since one lookup would otherwise leave the cache warm for
        // the next. The cost of the notification itself is therefore included.
        path_pathcache_notifyfolderchanged(nullptr, folder);
        find_target(state);
    }
}
BENCHMARK(BM_LocatePatcherAfterFolderChange);

void BM_CacheLookupWarm(benchmark::State& state)
{
    tree();
    for (auto _ : state) {
        char name[MAX_FILENAME_CHARS];
        std::strcpy(name, "patch99_50.kivpat");
        short path = 0;
        t_fourcc type = 0;
        // The name carries its extension here, so no type list is given. This goes straight to the
        // cache, without the steps of locatefile_extended.
        if (pathcache_fast_locatefile(path_getcache(), name, &path, &type, nullptr, 0) != 0 ||
            path != tree().target_folder)
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_CacheLookupWarm);

void BM_StatOfTheFile(benchmark::State& state)
{
    // The same file that BM_CacheLookupWarm finds, but by its full path, so the system does no
    // searching across folders.
    const std::string& file = tree().target_file;
    for (auto _ : state) {
        struct stat st;
        if (::stat(file.c_str(), &st) != 0)
            state.SkipWithError("no file");
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_StatOfTheFile);

}  // namespace
