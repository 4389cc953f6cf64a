// Fuzzes the reading of project files: the input is a project file's text, read as a dictionary
// and applied to a project of a folder of the run's own (the program's layers started once,
// without a display), then written and read again. Reading makes no folder or file, and what a
// project wrote reads back.
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "projects/project.h"
#include "projects/project_file.h"
#include "shell/command_line.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

struct ProjectFuzzRun {
    fs::path root;
    short piece = 0;
    short scratch = 0;
};

short folder_id(const fs::path& folder)
{
    short vol = 0;
    char name[MAX_FILENAME_CHARS] = "";
    return path_frompathname((folder.string() + "/").c_str(), &vol, name) == 0 ? vol : 0;
}

ProjectFuzzRun& run()
{
    static ProjectFuzzRun r;
    return r;
}

// Every entry under the run's folder but the scratch file.
std::set<std::string> entries_now()
{
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(run().root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it.depth() == 0 && it->path().filename() == "home")
            it.disable_recursion_pending();
        else if (it->path().filename() != "in.json")
            out.insert(it->path().string());
    return out;
}

t_project* fresh_project()
{
    return project_new(gensym("Piece"), run().piece, PROJECT_FLAG_NOAUTOOPEN | PROJECT_FLAG_NODATABASE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (fs::temp_directory_path() / "kiv_fuzz_projects_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    run().root = pattern;
    fs::create_directories(run().root / "Piece/patchers");
    fs::create_directories(run().root / "Piece/other");
    fs::create_directories(run().root / "scratch");
    // Each file where organising the project would put it (no sound kind is defined here).
    std::ofstream(run().root / "Piece/patchers/main.kivpat") << "{}";
    std::ofstream(run().root / "Piece/other/loop.wav") << "x";
    // The program's folders (preferences, caches, temporary files) are the run's own too.
    const fs::path home = run().root / "home";
    for (const char* sub : {"tmp", ".config", ".local/share", ".local/state", ".cache"})
        fs::create_directories(home / sub);
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    kiv::app::CommandLine cl;
    cl.headless = true;
    {
        // What start-up makes lives to the end of the run; the leak check looks at each input.
        __lsan::ScopedDisabler started_for_good;
        if (kiv::app::start_layers(cl) != 0)
            abort();
    }
    run().piece = folder_id(run().root / "Piece");
    run().scratch = folder_id(run().root / "scratch");
    if (!run().piece || !run().scratch)
        abort();
    // The layers stay up to the end: they are not stopped after the thread-local storage went.
    atexit([] {
        std::error_code ec;
        fs::remove_all(run().root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::set<std::string> before = entries_now();
    std::ofstream(run().root / "scratch/in.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    t_dictionary* d = nullptr;
    if (dictionary_read("in.json", run().scratch, &d) != 0 || !d)
        return 0;
    t_project* x = fresh_project();
    if (!x)
        abort();
    project_deserialize(x, d);
    object_free(d);
    t_dictionary* written = project_serialize(x);
    object_free(x);
    if (!written)
        abort();
    t_project* y = fresh_project();
    if (!y)
        abort();
    project_deserialize(y, written);
    object_free(written);
    object_free(y);
    if (entries_now() != before)
        abort();
    return 0;
}
