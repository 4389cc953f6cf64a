#include "shell/audio_engine.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "kiv/post.h"

namespace kiv::app {
namespace {

constexpr const char* kLibraryName = "KivAudioAPI.so";

void* s_engine = nullptr;

// The folder of the running program, or "" when it cannot be read.
std::string program_folder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void ad_load_zuk()
{
    const std::string folder = program_folder();
    if (folder.empty()) {
        object_post(nullptr, "unable to get frameworks URL to load audio lib!");
        return;
    }
    ad_load_zuk_from(folder + "/lib");
}

void ad_load_zuk_from(const std::string& folder)
{
    const std::string path = folder + "/" + kLibraryName;
    if (folder.empty() || path.size() >= PATH_MAX) {
        object_post(nullptr, "unable to get URL for audio lib bundle!");
        return;
    }
    ad_release_zuk();
    s_engine = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s_engine) {
        const char* why = ::dlerror();
        kivlogger_log(nullptr, 0, "audio lib %s: %s", path.c_str(), why ? why : "");
        // No engine is installed yet on a machine: the log says so, the console stays the patch's.
        kivlogger_log(nullptr, 2, "unable to create bundle for audio lib!");
        return;
    }
    // Without its entry point the library still stays loaded until shutdown.
    auto* init = reinterpret_cast<long (*)(long)>(::dlsym(s_engine, "z_sysinit"));
    if (!init) {
        object_post(nullptr, "unable to get init function from audio lib!");
        return;
    }
    init(0);
}

void ad_release_zuk()
{
    if (s_engine)
        ::dlclose(s_engine);
    s_engine = nullptr;
}

}  // namespace kiv::app
