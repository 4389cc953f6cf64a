// Copying, moving and deleting folders and files by their native paths, and removing
// extended attributes from a folder tree.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "files/fileops_internal.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "kiv/atomarray.h"
#include "kiv/fileops.h"
#include "kiv/post.h"

namespace fs = std::filesystem;
using namespace kiv::files;

namespace {

short err_of(const std::error_code& ec)
{
    return static_cast<short>(ec ? ec.value() : 0);
}

bool exists_nofollow(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool is_folder_nofollow(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A new name beside target, not in use; empty on failure.
std::string sibling_name(const std::string& target)
{
    const fs::path t(target);
    std::string pattern = (t.parent_path() / ("." + t.filename().string() + ".kivtmp-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0)
        return {};
    ::close(fd);
    ::unlink(buf.data());
    return buf.data();
}

// Copies the folder tree src to the new folder dst, leaving out items whose path below src
// contains one of the names. Folders are made for their owner only while they fill, and take
// the source's permissions at the end, so that read-only folders copy and a failed copy can
// be removed.
std::error_code copy_tree(const std::string& src, const std::string& dst, const std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, mode_t>> folders;
    auto make_folder = [&folders](const std::string& from, const std::string& to) {
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0 || ::mkdir(to.c_str(), 0700) != 0)
            return std::error_code(errno, std::generic_category());
        folders.emplace_back(to, st.st_mode & 07777);
        return std::error_code();
    };
    std::error_code ec = make_folder(src, dst);
    if (ec)
        return ec;
    auto left_out = [&](const std::string& rel) {
        for (const auto& n : names)
            if (rel.find(n) != std::string::npos)
                return true;
        return false;
    };
    for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(src);
        if (left_out(rel.string())) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path to = fs::path(dst) / rel;
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            break;
        if (fs::is_symlink(st))
            fs::copy_symlink(it->path(), to, ec);
        else if (fs::is_directory(st))
            ec = make_folder(it->path().string(), to.string());
        else if (fs::is_regular_file(st))
            fs::copy_file(it->path(), to, ec);
        if (ec)
            break;
    }
    for (auto f = folders.rbegin(); !ec && f != folders.rend(); ++f)
        if (::chmod(f->first.c_str(), f->second) != 0)
            ec = std::error_code(errno, std::generic_category());
    return ec;
}

// Copies a file or a folder tree to the new name dst.
std::error_code copy_item(const std::string& src, const std::string& dst, const std::vector<std::string>& names)
{
    if (is_folder_nofollow(src))
        return copy_tree(src, dst, names);
    std::error_code ec;
    fs::copy_file(src, dst, ec);
    return ec;
}

// Puts the finished item made at tmp in place of target, whatever target held.
std::error_code place(const std::string& tmp, const std::string& target)
{
    std::error_code ec;
    if (::rename(tmp.c_str(), target.c_str()) == 0)
        return ec;
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR)
        return std::error_code(errno, std::generic_category());
    // A folder, or an item of the other kind, is in the way: swap, then drop the old one.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return std::error_code(errno, std::generic_category());
    fs::remove_all(tmp, ec);
    return {};
}

// Copies src to target through a sibling, so that target changes only when the copy is
// complete.
std::error_code copy_replacing(const std::string& src, const std::string& target, const std::vector<std::string>& names)
{
    const std::string tmp = sibling_name(target);
    if (tmp.empty())
        return std::error_code(errno, std::generic_category());
    std::error_code ec = copy_item(src, tmp, names);
    if (!ec)
        ec = place(tmp, target);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(tmp, ignored);
    }
    return ec;
}

// Moves src to target, replacing what target held.
std::error_code move_replacing(const std::string& src, const std::string& target)
{
    std::error_code ec = place(src, target);
    if (ec.value() != EXDEV)
        return ec;
    ec = copy_replacing(src, target, {});
    if (!ec)
        fs::remove_all(src, ec);
    return ec;
}

}  // namespace

namespace kiv::files {

namespace {

// Whether the folder outer is inner or one of the folders holding it. Folders are compared by
// device and inode, so that a folder reached again through a bind mount is recognised.
bool holds(const fs::path& outer, const fs::path& inner)
{
    struct stat o;
    if (::stat(outer.c_str(), &o) != 0)
        return false;
    for (fs::path p = inner;; p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0 && st.st_dev == o.st_dev && st.st_ino == o.st_ino)
            return true;
        if (p == p.parent_path())
            return false;
    }
}

}  // namespace

// Whether a and b are the same folder or one lies inside the other; true when either
// cannot be resolved.
bool folders_nested(const std::string& a, const std::string& b)
{
    std::error_code ea;
    std::error_code eb;
    const fs::path ra = fs::weakly_canonical(a, ea);
    const fs::path rb = fs::weakly_canonical(b, eb);
    return ea || eb || ra.empty() || rb.empty() || holds(ra, rb) || holds(rb, ra);
}

}  // namespace kiv::files

extern "C" {

short cocoa_utils_path_deletefolder(short path, const char* name)
{
    std::string p;
    if (!native_item(path, name, p) || !exists_nofollow(p) || p == "/")
        return 1;
    std::error_code ec;
    fs::remove_all(p, ec);
    return err_of(ec);
}

short cocoa_utils_path_copyfolder(short path, short dest, const char* name, short* newpath, t_atomarray* names,
                                  long move)
{
    if (newpath)
        *newpath = 0;
    std::string src;
    std::string dst;
    if (!native_item(path, "", src) || !is_item_name(name) || !native_item(dest, name, dst))
        return 1;
    if (folders_nested(src, dst))
        return -1;
    const std::error_code ec = move ? move_replacing(src, dst) : copy_replacing(src, dst, symbol_texts(names));
    if (ec)
        return err_of(ec);
    if (newpath) {
        t_pathobject obj;
        if (pathobject_fromstring(&obj, dst.c_str()) == 0)
            *newpath = pathobject_genpath_dir(&obj);
    }
    return 0;
}

long cocoa_utils_copymovefile(const char* src, const char* dst, long copy)
{
    if (!src || !dst || !*src || !*dst)
        return -1;
    struct stat ss;
    struct stat ds;
    if (std::strcmp(src, dst) == 0 ||
        (::stat(src, &ss) == 0 && ::stat(dst, &ds) == 0 && ss.st_dev == ds.st_dev && ss.st_ino == ds.st_ino))
        return 0;
    if (is_folder_nofollow(dst)) {
        cpost("path: refusing to overwrite folder in %s: %s\n", copy ? "copy" : "move", dst);
        return -1;
    }
    const std::error_code ec = copy ? copy_replacing(src, dst, {}) : move_replacing(src, dst);
    return ec ? ec.value() : 0;
}

long cocoa_utils_copyfile(const char* src, const char* dst)
{
    return cocoa_utils_copymovefile(src, dst, 1);
}

long cocoa_utils_movefile(const char* src, const char* dst)
{
    return cocoa_utils_copymovefile(src, dst, 0);
}

long cocoa_utils_removexattr(short path, const char* name, const char* attribute)
{
    std::string p;
    if (!attribute || !native_item(path, name, p) || !exists_nofollow(p))
        return -1;
    ::lremovexattr(p.c_str(), attribute);
    if (is_folder_nofollow(p)) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            ::lremovexattr(it->path().c_str(), attribute);
    }
    return 0;
}

}  // extern "C"
