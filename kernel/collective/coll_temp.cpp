// The shared temporary folder of collectives, each collective's own folder in it, and the
// cache of the files extracted there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "collective/coll_internal.h"
#include "files/pathlist_internal.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace fs = std::filesystem;

namespace {

// The path id and the native path are set together and cleared together. An id of 0 means there is
// no shared folder, and then no collective gets a folder of its own.
short s_shared = 0;
std::string s_shared_native;

std::string system_temp()
{
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored. Trailing slashes go, so "/var/tmp//" becomes "/var/tmp".
    std::string out = base && *base == '/' ? base : "/tmp";
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// A folder that only this user can reach: a real folder (no link), owned by the user, with
// no rights for group or others.
bool private_folder(const std::string& native)
{
    struct stat st;
    // lstat looks at a link itself, so a link to a folder fails S_ISDIR. The mask covers all group
    // and other rights: 0700 passes, while 0750 leaves 050 and fails.
    return ::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

void remove_shared(void*)
{
    std::error_code ignored;
    if (!s_shared_native.empty())
        fs::remove_all(s_shared_native, ignored);
    s_shared_native.clear();
    s_shared = 0;
}


// Whether the native path lies strictly inside the shared folder.
bool inside_shared(const std::string& native)
{
    // The slash is part of the comparison, so with "/tmp/qvt-abc" shared, "/tmp/qvt-abc2/x" is
    // outside. The length check also rules out the shared folder itself.
    return !s_shared_native.empty() && native.size() > s_shared_native.size() + 1 &&
           native.compare(0, s_shared_native.size() + 1, s_shared_native + "/") == 0;
}

}  // namespace

extern "C" {

// Creates the folder on the first call and returns the same id afterwards; 0 means failure, and a
// later call tries again.
short xpcoll_createtempfolder(void)
{
    if (s_shared)
        return s_shared;
    const std::string base = system_temp();
    std::string pattern = base + "/qvt-XXXXXX";
    // mkdtemp writes the generated name over the X characters, so it needs a writable buffer
    // ending in a null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        post("error %d creating folder '%s' in '%s'\n", errno, "qvt", base.c_str());
        return 0;
    }
    const std::string folder = buf.data();
    if (!private_folder(folder)) {
        post("error locating temporary folder\n");
        return 0;
    }
    const std::string marker = folder + "/oobo";
    // O_EXCL makes the open fail if the name exists already. Writing a byte shows that the folder
    // can be used before its id is given out.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        post("error locating temporary folder\n");
        return 0;
    }
    const char zero = 0;
    const bool written = fd >= 0 && ::write(fd, &zero, 1) == 1;
    if (fd >= 0)
        ::close(fd);
    const short id = written ? kiv::files::path_folder_from_name(folder.c_str()) : 0;
    if (!id) {
        post("could not write file in temporary folder '%s'\n", folder.c_str());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return 0;
    }
    // Set only after every check has passed, so a failed attempt leaves no half-set state. The
    // quit task is installed once for each folder created.
    s_shared = id;
    s_shared_native = folder;
    quittask_install(remove_shared, nullptr);
    return id;
}

short xpcoll_sharedtempfolder(void)
{
    return s_shared;
}

}  // extern "C"

namespace kiv::collective {

// Gives an empty string for folder 0 or when the conversion fails. Trailing slashes are removed so
// that callers can compare prefixes and split off the last part.
std::string native_of(short folder)
{
    char out[MAX_PATH_CHARS];
    if (!folder || path_toabsolutesystempath(folder, "", out) != 0)
        return {};
    std::string p = out;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

short make_instance_tempfolder(symbol* name)
{
    if (!s_shared)
        return 0;
    std::string base(name ? name->name : "");
    if (base.size() > 512)
        base.resize(512);
    // Only the last extension is dropped: "a.b.c" gives "a.b". A leading dot does not count as
    // one, so ".abc" stays whole.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot != 0)
        base.resize(dot);
    // The name becomes one folder name.
    for (char& c : base)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (base == "." || base == "..")
        base = "_";
    // The unique part keeps collectives with the same name in separate folders.
    const std::string folder = base + "_coll_" + symbol_unique()->name;
    short made = 0;
    if (path_createfolder(s_shared, folder.c_str(), &made) != 0)
        return 0;
    return made;
}

void delete_instance_tempfolder(short folder)
{
    const std::string native = native_of(folder);
    std::error_code ignored;
    // Never anything outside the shared folder.
    if (inside_shared(native))
        fs::remove_all(native, ignored);
}

// The cache is a snapshot: files that arrive later are not found until it is rebuilt. Without a
// temporary folder it stays null, and tempcache_locate then finds nothing.
void rebuild_tempcache(t_xpcoll* x)
{
    delete x->tempcache;
    x->tempcache = nullptr;
    const std::string root = native_of(x->tempfolder);
    if (root.empty())
        return;
    auto* cache = new t_xpcoll_tempcache();
    std::vector<std::pair<std::string, short>> folders{{root, x->tempfolder}};
    while (!folders.empty()) {
        // Copied out of the vector, because pop_back destroys the element. An error while listing
        // ends only this folder; those still waiting are visited.
        auto [native, id] = folders.back();
        folders.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The status is that of the link itself, so links count as neither folder nor file and
            // the walk does not follow them out of the tree.
            const fs::file_status st = it->symlink_status(ec);
            if (ec)
                break;
            if (fs::is_directory(st)) {
                if (path_folder_filtered_by_name(name.c_str()))
                    continue;
                if (const short sub = kiv::files::path_folder_from_name(it->path().c_str()))
                    folders.emplace_back(it->path().string(), sub);
            } else if (fs::is_regular_file(st)) {
                // Stored with the id of the folder that directly holds the file, so name and id
                // together can open it.
                cache->emplace(name, id);
            }
        }
    }
    x->tempcache = cache;
}

short tempcache_locate(t_xpcoll* x, const char* name)
{
    if (!x || !x->tempcache || !name)
        return 0;
    const auto it = x->tempcache->find(name);
    return it == x->tempcache->end() ? 0 : it->second;
}

}  // namespace kiv::collective
