/*
 * Loads libcurl at run time into a table of function pointers, which callers use in place of
 * linked functions. The first call to curl_library() runs load() once; its result, good or null,
 * stays in a function-local static, so a failed load is not tried again. load() leaves the reason
 * for a failure in one shared string, which curl_library_failure() reads after making sure that
 * the load has run.
 */
#include "jurl/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace kiv::jurl {
namespace {

// Why the library could not be had; written once, by the first request.
std::string& curl_failure_text()
{
    static std::string text;
    return text;
}

template <typename F>
bool find(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const CurlLibrary* load()
{
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        curl_failure_text() = why ? why : "libcurl.so.4 cannot be loaded";
        return nullptr;
    }
    static CurlLibrary lib{};
    // The chain stops at the first missing name and may leave the table partly filled, so the
    // table is handed out only when every lookup succeeded.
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
    if (!found) {
        curl_failure_text() = "libcurl.so.4 lacks a function HTTP requests need";
        return nullptr;
    }
    if (lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        curl_failure_text() = "libcurl.so.4 could not be initialised";
        return nullptr;
    }
    return &lib;
}

}  // namespace

const CurlLibrary* curl_library()
{
    static const CurlLibrary* const lib = load();
    return lib;
}

const char* curl_library_failure()
{
    curl_library();
    return curl_failure_text().c_str();
}

}  // namespace kiv::jurl
