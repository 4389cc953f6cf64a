// The bundle folder around the loaded program or shared object that holds some code.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "kiv/bundle.h"
#include "platform/bundle.h"

#ifndef KIV_BUNDLE_IDENTIFIER
#define KIV_BUNDLE_IDENTIFIER "com.norwend.kiv"
#endif

struct t_bundle {
    std::string path;
    std::string identifier;
};

namespace {

// Image paths longer than this are not searched.
constexpr size_t kMaxImagePath = 2047;

// The system path of the loaded image holding the address; empty when none does.
std::string image_path(const void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The program itself has an empty name in the link map.
    const char* name = map && map->l_name && *map->l_name ? map->l_name : "/proc/self/exe";
    char real[PATH_MAX];
    if (::realpath(name, real))
        return real;
    // An image whose file was deleted after loading keeps the absolute name it was loaded by.
    return name[0] == '/' ? std::filesystem::path(name).lexically_normal().string() : std::string();
}

// Where the last "Contents" component of the path starts (at its separator); npos if none.
size_t last_contents(const std::string& path)
{
    for (size_t at = path.rfind("/Contents"); at != std::string::npos && at > 0;
         at = path.rfind("/Contents", at - 1)) {
        const size_t end = at + 9;
        if (end == path.size() || path[end] == '/')
            return at;
    }
    return std::string::npos;
}

bool is_folder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

t_bundle* make_bundle(const std::string& path, std::string identifier)
{
    return new (std::nothrow) t_bundle{path, std::move(identifier)};
}

}  // namespace

namespace kiv::platform {

const char* app_bundle_identifier()
{
    return KIV_BUNDLE_IDENTIFIER;
}

}  // namespace kiv::platform

extern "C" {

t_bundle* GetCurrentlyExecutingBundleOfFunction(const void* function)
{
    std::string path = image_path(function);
    if (path.empty() || path.size() > kMaxImagePath)
        return nullptr;
    std::string innermost;
    // Outward through the bundles around the image, looking for the application's own.
    for (size_t at = last_contents(path); at != std::string::npos; at = last_contents(path)) {
        path.resize(at);
        if (!is_folder(path))
            break;
        std::string identifier = kiv::platform::bundle_plist_identifier(path);
        if (!identifier.empty() && ::strcasecmp(identifier.c_str(), kiv::platform::app_bundle_identifier()) == 0)
            return make_bundle(path, std::move(identifier));
        if (innermost.empty())
            innermost = path;
    }
    return innermost.empty() ? nullptr : make_bundle(innermost, kiv::platform::bundle_plist_identifier(innermost));
}

t_bundle* GetCurrentlyExecutingBundle(void)
{
    return GetCurrentlyExecutingBundleOfFunction(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(&GetCurrentlyExecutingBundle)));
}

const char* bundle_getpath(const t_bundle* bundle)
{
    return bundle ? bundle->path.c_str() : "";
}

const char* bundle_getidentifier(const t_bundle* bundle)
{
    return bundle ? bundle->identifier.c_str() : "";
}

void bundle_free(t_bundle* bundle)
{
    delete bundle;
}

}  // extern "C"
