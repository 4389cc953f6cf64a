// Externals kept in a collective: the bundle is rebuilt in a new folder of the shared
// temporary folder and handed to the external loader.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "collective/coll_internal.h"
#include "kiv/external.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace fs = std::filesystem;
using namespace kiv::collective;

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kEpochOffset = 2082844800;
// Where a bundle keeps its executable on this platform.
constexpr const char* kPlatformFolder = "Linux-x86_64";


// True only for a newly made folder: create_directory returns false when the folder already
// exists. It makes a single level, so parents must come first.
bool make_folder(const std::string& p)
{
    std::error_code ec;
    return fs::create_directory(p, ec) && !ec;
}

bool write_text(const std::string& p, const char* text)
{
    // The "x" mode refuses an existing file instead of truncating it.
    FILE* f = std::fopen(p.c_str(), "wx");
    if (!f)
        return false;
    const bool ok = std::fputs(text, f) >= 0;
    // The file is closed even after a failed write, and the close itself counts because buffered
    // text may only reach the disk there.
    return std::fclose(f) == 0 && ok;
}

// The entries whose lookup key begins with prefix, with the rest of their key.
std::vector<std::pair<t_xpcentry*, std::string>> entries_under(t_xpcoll* x, const std::string& prefix)
{
    // The comparison is case-sensitive, so the caller passes a prefix already in lower case.
    // Hidden entries are left out.
    std::vector<std::pair<t_xpcentry*, std::string>> out;
    for (t_xpcentry* e : *x->entries)
        if (!(e->flags & XPCOLL_FLAG_HIDDEN) && e->key && std::strncmp(e->key->name, prefix.c_str(), prefix.size()) == 0)
            out.emplace_back(e, e->key->name + prefix.size());
    return out;
}

}  // namespace

namespace kiv::collective {

// Rebuilds the bundle of the external entry as dest/name: Contents/Info.plist, PkgInfo and
// Contents/Linux-x86_64/base, with resources in Contents/Resources. 0 or -1.
short write_bundle(t_xpcoll* x, t_xpcentry* entry, const char* name, const std::string& dest, bool settime)
{
    if (!plain_file_name(name))
        return -1;
    std::string base = name;
    char suffix[FILEFORMAT_MAX_SUFFIX];
    // Only a suffix that maps to the external type is removed; a name with another suffix keeps it
    // in base.
    if (fileformat_suffix(name, suffix) && fileformat_suffixtotype(gensym(suffix)) == kExternal)
        base.resize(base.size() - std::strlen(suffix));
    std::string key = base;
    lower_string(key.data());
    t_filehandle own = nullptr;
    // base becomes a file name of its own, so it is checked as well as name. The entry is opened
    // only to learn that it can be, and closed at once.
    if (!plain_file_name(base.c_str()) || open_entry(x, entry, &own) != 0)
        return -1;
    sysfile_close(own);
    // A zipped bundle is preferred. If unpacking fails, the bundle is rebuilt from its separate
    // entries below.
    if (t_xpcentry* zip = find_entry(x, (base + "/zipfile").c_str(), 0))
        if (unzip_entry(x, zip, base.c_str(), dest) == 0)
            return 0;
    // The one part that must exist; the plist and resources are optional.
    t_xpcentry* executable = find_entry(x, (base + "/executable").c_str(), 0);
    if (!executable)
        return -1;
    const std::string bundle = dest + "/" + name;
    const std::string contents = bundle + "/Contents";
    const std::string binaries = contents + "/" + kPlatformFolder;
    // Made from the outside in, as make_folder adds one level. An existing bundle folder makes the
    // rebuild fail.
    if (!make_folder(bundle) || !make_folder(contents) || !make_folder(binaries) ||
        write_entry_native(x, executable, binaries + "/" + base) != 0)
        return -1;
    if (t_xpcentry* plist = find_entry(x, (base + "/plist").c_str(), 0)) {
        // A failure here is only posted and the bundle still counts as built. PkgInfo is written
        // only after the plist succeeded.
        if (write_entry_native(x, plist, contents + "/Info.plist") != 0)
            post("%s: error opening Info.plist in collective", name);
        else
            write_text(contents + "/PkgInfo", "iLaX????");
    }
    t_xpcentry* resource = find_entry(x, (base + "/resource").c_str(), 0);
    const auto resfiles = entries_under(x, key + "/resfile/");
    if (resource || !resfiles.empty()) {
        const std::string resources = contents + "/Resources";
        make_folder(resources);
        if (resource && write_entry_native(x, resource, resources + "/" + base + ".rsrc") != 0)
            post("%s: error opening Resource file in collective", name);
        for (const auto& [e, rest] : resfiles) {
            // The rest of the key comes from the collective, so it must pass as a plain file name
            // before it joins a path.
            if (!plain_file_name(rest.c_str()) || write_entry_native(x, e, resources + "/" + rest) != 0)
                post("error creating file '%s' in temporary folder '%s'", rest.c_str(), resources.c_str());
        }
    }
    // Done last, since adding to a folder changes its time. The entry counts seconds from 1904:
    // 2082931200 - 2082844800 gives 86400, one day after the start of 1970.
    if (settime && entry->moddate) {
        struct utimbuf times;
        times.actime = times.modtime = static_cast<time_t>(entry->moddate - kEpochOffset);
        ::utime(bundle.c_str(), &times);
    }
    return 0;
}

}  // namespace kiv::collective

extern "C" {

t_kiv_err xpcoll_extload(const char* name, symbol* classname, short volume)
{
    t_xpcoll* x = volume > 0 ? xpcoll_fromvolid(volume) : nullptr;
    // A missing collective, name or entry all end as a null entry, so one test covers them.
    t_xpcentry* e = x && name ? find_entry(x, name, kExternal) : nullptr;
    if (!e || standalone())
        return -1;
    // Each rebuild goes to a new folder, so that no earlier copy is overwritten.
    short folder = 0;
    const std::string unique = std::string("ext_") + symbol_unique()->name;
    if (!xpcoll_sharedtempfolder() || path_createfolder(xpcoll_sharedtempfolder(), unique.c_str(), &folder) != 0)
        return -1;
    // An entry without a file name is built under the name the caller asked for.
    const char* bundle = e->filename ? e->filename->name : name;
    short built = -1;
    {
        // The block ends the busy scope before the loader is called.
        const BusyScope busy(x);
        built = write_bundle(x, e, bundle, native_of(folder), true);
    }
    if (built != 0)
        return -1;
    // A hook, when set, replaces the standard loader and gets the same arguments.
    const auto load = hooks().external_load;
    return load ? load(bundle, folder, classname) : external_load(bundle, folder, classname);
}

}  // extern "C"
