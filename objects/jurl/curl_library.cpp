#include "jurl/curl_library.h"

#include <dlfcn.h>

namespace kiv::jurl {
namespace {

template <typename F>
bool find(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const CurlLibrary* load()
{
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    static CurlLibrary lib{};
    const bool found = find(handle, "curl_global_init", lib.global_init) &&
                       find(handle, "curl_easy_init", lib.easy_init) &&
                       find(handle, "curl_easy_setopt", lib.easy_setopt) &&
                       find(handle, "curl_easy_perform", lib.easy_perform) &&
                       find(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                       find(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                       find(handle, "curl_slist_append", lib.slist_append) &&
                       find(handle, "curl_slist_free_all", lib.slist_free_all) &&
                       find(handle, "curl_version_info", lib.version_info);
    // The library stays loaded: its global state is initialised once for the process.
    if (!found || lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &lib;
}

}  // namespace

const CurlLibrary* curl_library()
{
    static const CurlLibrary* const lib = load();
    return lib;
}

}  // namespace kiv::jurl
