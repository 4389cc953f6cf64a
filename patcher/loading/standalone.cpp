// A standalone program: a collective named like the executable, with the collective suffix, in
// a "resources" folder beside it. Its presence is checked once; the collective is opened (with
// its start-up entries run) once the program asks for it.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "kiv/collective.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "loading/loading_internal.h"

namespace {

namespace fs = std::filesystem;
using kiv::patcher::loading::fourcc;

constexpr t_fourcc kCollective = fourcc("qv@c");

short s_checked = -1;
bool s_standalone = false;
t_xpcoll* s_collective = nullptr;

fs::path standalone_collective()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    symbol* suffixes[64] = {};
    long count = 0;
    fileformat_typetosuffix(kCollective, suffixes, &count);
    if (count < 1 || !suffixes[0])
        return {};
    const fs::path program(exe);
    return program.parent_path() / "resources" / (program.filename().string() + suffixes[0]->name);
}

}  // namespace

extern "C" {

short single_check(void)
{
    if (s_checked < 0) {
        std::error_code ec;
        const fs::path p = standalone_collective();
        s_checked = (!p.empty() && fs::is_regular_file(p, ec)) ? 1 : 0;
    }
    return s_checked;
}

void single_open(void)
{
    if (single_check())
        s_standalone = true;
}

void* single_checkappforfiles(void)
{
    if (!s_standalone || s_collective)
        return s_collective;
    const fs::path p = standalone_collective();
    short folder = 0;
    char name[MAX_FILENAME_CHARS];
    if (path_frompathname(p.parent_path().c_str(), &folder, name) == 0)
        s_collective = xpcoll_open(p.filename().c_str(), folder, kCollective, 1, 0, nullptr);
    return s_collective;
}

}  // extern "C"
