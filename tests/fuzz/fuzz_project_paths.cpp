// Fuzzes the relative paths that project files carry: each input line is resolved against a
// folder of the process's own (with folders made only for texts that never climb) and made
// relative from it. A text without ".." never reaches outside the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "projects/project_relpath.h"

namespace {

short sandbox_folder(std::string* text)
{
    static std::string folder;
    static short vol = 0;
    if (!vol) {
        folder = kiv::fuzz::input_folder() + "/sandbox";
        std::filesystem::create_directories(folder);
        char name[MAX_FILENAME_CHARS] = "";
        if (path_frompathname((folder + "/").c_str(), &vol, name) != 0)
            std::abort();
    }
    *text = folder;
    return vol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    std::string top;
    const short folder = sandbox_folder(&top);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= MAX_PATH_CHARS / 2 || line.find('\0') != std::string::npos)
            continue;
        const bool climbs = line.find("..") != std::string::npos || line.find('~') != std::string::npos;
        char name[MAX_PATH_CHARS] = "";
        short vol = 0;
        if (path_fromrelativepath(folder, line.c_str(), name, &vol, climbs ? 0 : 1) == 0 && !climbs) {
            char full[MAX_PATH_CHARS] = "";
            if (path_toabsolutesystempath(vol, name, full) == 0 && std::string(full).rfind(top, 0) != 0)
                std::abort();
        }
        char out[MAX_PATH_CHARS] = "";
        path_torelativepath(folder, line.c_str(), out);
    }
    return 0;
}
