// What an external's bundle declares about its classes: the properties of its Info.plist,
// read once per file name, and the version check of the externals shipped with the program.
#include <charconv>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kiv/classfind.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "platform/bundle.h"

namespace {

constexpr std::size_t kKeyBytes = 255;
constexpr std::size_t kValueBytes = 511;
constexpr std::size_t kVersionChars = 63;
constexpr t_fourcc kExternalType = 0x694C6158;  // 'iLaX'

// The version the externals shipped with the program carry.
constexpr int kFactoryMajor = 8;
constexpr int kFactoryMinor = 6;
constexpr int kFactoryPatch = 4;

struct PropertyCache {
    std::mutex lock;
    std::unordered_map<symbol*, t_hashtab*> by_file;
};

PropertyCache& cache()
{
    static PropertyCache* c = new PropertyCache;
    return *c;
}

// The text cut to at most n bytes, never inside a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

bool read_info(const char* filename, short path, kiv::platform::BundleInfo& info)
{
    char native[MAX_PATH_CHARS];
    if (!filename || !path || path_toabsolutesystempath(path, filename, native) != 0)
        return false;
    return kiv::platform::bundle_info_read(native, info);
}

// "%d.%d.%d": each part up to the next dot; a missing or unreadable part, and the ones
// after it, count 0.
void parse_version(std::string text, int part[3])
{
    text = text.substr(0, kVersionChars);
    const char* at = text.c_str();
    const char* end = at + text.size();
    for (int i = 0; i < 3; ++i) {
        part[i] = 0;
        if (i > 0) {
            if (at >= end || *at != '.')
                return;
            ++at;
        }
        auto [next, ec] = std::from_chars(at, end, part[i]);
        if (ec != std::errc()) {
            part[i] = 0;
            return;
        }
        at = next;
    }
}

}  // namespace

extern "C" {

t_kiv_err classfilename_doreadproperties(const char* filename, short path, t_hashtab* table)
{
    kiv::platform::BundleInfo info;
    if (!table || !read_info(filename, path, info))
        return -1;
    auto found = info.dictionaries.find("Q52ObjectProperties");
    if (found == info.dictionaries.end())
        return 0;
    for (const auto& [key, value] : found->second)
        hashtab_storesym(table, gensym(cut(key, kKeyBytes).c_str()), gensym(cut(value, kValueBytes).c_str()));
    return 0;
}

symbol* classfilename_getproperty_forfile(const char* filename, short path, symbol* key)
{
    if (!filename || !key)
        return nullptr;
    symbol* file = gensym(filename);
    PropertyCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    t_hashtab*& table = c.by_file[file];
    if (!table) {
        // Made at the first request and kept even when reading fails: the file is read once.
        table = hashtab_new(0);
        if (!table)
            return nullptr;
        hashtab_flags(table, HASHTAB_FLAG_DATA);
        char name[MAX_FILENAME_CHARS];
        std::strncpy(name, filename, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        short folder = path;
        t_fourcc type = 0;
        if (folder || locatefile_extended(name, &folder, &type, &kExternalType, 1) == 0)
            classfilename_doreadproperties(name, folder, table);
    }
    symbol* value = nullptr;
    return hashtab_lookupsym(table, key, &value) == 0 ? value : nullptr;
}

symbol* classfilename_getproperty(const char* filename, symbol* key)
{
    return classfilename_getproperty_forfile(filename, 0, key);
}

symbol* class_getproperty(kivclass* c, symbol* key)
{
    return c && c->file_name ? classfilename_getproperty(c->file_name->name, key) : nullptr;
}

long classfilename_verify_version(const char* filename, short path, const char* classname, long post)
{
    if (!path || classfilename_getproperty_forfile(filename, path, gensym("q52factoryexternal")) != gensym("yes"))
        return 0;
    kiv::platform::BundleInfo info;
    int v[3] = {0, 0, 0};
    if (read_info(filename, path, info))
        if (auto found = info.strings.find("CFBundleVersion"); found != info.strings.end())
            parse_version(found->second, v);
    const long code = static_cast<long>(v[0]) * 256 + v[1] * 16L + v[2];
    const long factory = kFactoryMajor * 256 + kFactoryMinor * 16 + kFactoryPatch;
    if (code == factory)
        return 0;
    if (post) {
        bug("You are using %s version of '%s' (%d.%d.%d) than was shipped with Kiv %d.%d.%d.",
            code < factory ? "an older" : "a newer", classname ? classname : "", v[0], v[1], v[2], kFactoryMajor,
            kFactoryMinor, kFactoryPatch);
        bug("Please verify your installation and your search paths.");
    }
    return code < factory ? -1 : 1;
}

}  // extern "C"
