// Copying, moving, renaming, overwriting and deleting files named by a path id and a name.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "files/fileops_internal.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "kiv/fileops.h"
#include "kiv/post.h"
#include "platform/sysfile.h"

using namespace kiv::files;

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists_nofollow(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

short copy_or_move(short src, const char* name, short dest, const char* newname, bool copy)
{
    t_pathobject from;
    t_pathobject to;
    if (!name || !newname || path_lookup(src, &from) != 0 || path_lookup(dest, &to) != 0)
        return -1;
    // An item copied or moved onto itself succeeds here, before the disk is looked at, so this
    // gives 0 even when no such item exists.
    if (std::strcmp(name, newname) == 0 && pathobject_equal(&from, &to))
        return 0;
    char s[MAX_PATH_CHARS];
    char d[MAX_PATH_CHARS];
    if (!item_path(from, name, s) || !exists_nofollow(s) || !item_path(to, newname, d))
        return -1;
    const long err = cocoa_utils_copymovefile(s, d, copy ? 1 : 0);
    if (err) {
        if (copy)
            object_post(nullptr, "pathobject_copyfile error %ld copying %s to %s", err, s, d);
        else
            object_post(nullptr, "pathobject_movefile error %ld moving %s to %s", err, s, d);
        return -1;
    }
    return 0;
}

// A new sibling of target (see create_sibling) with target's owner, group and permissions
// when it exists (as far as the user may give them: at least the group when the user is in it).
int create_sibling_like(const std::string& target, std::string& tmp)
{
    // A target that does not exist leaves the sibling with the mode create_sibling gave it: 0666
    // less the umask.
    const int fd = create_sibling(target, tmp);
    struct stat st;
    if (fd >= 0 && ::stat(target.c_str(), &st) == 0) {
        // Changing the owner can clear the set-user-ID and set-group-ID bits, so it comes before
        // fchmod. The second call passes -1 to leave the owner alone and set just the group.
        [[maybe_unused]] const bool owned =
            ::fchown(fd, st.st_uid, st.st_gid) == 0 || ::fchown(fd, uid_t(-1), st.st_gid) == 0;
        ::fchmod(fd, st.st_mode & 07777);
    }
    return fd;
}

// Writes the whole of in into a new sibling of target and renames it over target. 0, or
// the error with target untouched.
short replace_contents(t_filehandle in, const std::string& target, bool* copy_failed)
{
    std::string tmp;
    const int fd = create_sibling_like(target, tmp);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? FILEOPS_ERR_READONLY : static_cast<short>(errno);
    t_filehandle out = nullptr;
    // Once this succeeds the descriptor belongs to out and is closed through it; on failure it is
    // still ours to close.
    if (kiv::sysfile::open_fd(fd, 0, &out) != 0) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return -1;
    }
    t_ptr_uint length = 0;
    // Measures the source and rewinds it, so the whole file is copied wherever its position stood.
    // The fsync puts the data on disk before the rename makes it visible under the target's name.
    bool ok = sysfile_geteof(in, &length) == 0 && sysfile_setpos(in, SYSFILE_FROMSTART, 0) == 0 &&
              sysfile_spoolcopy(in, out, length) == 0 && ::fsync(fd) == 0;
    *copy_failed = !ok;
    // The close stands first so that it runs after a failed copy too. A failure here leaves
    // copy_failed false, which lets path_overwritefile report it as a creation error, not a
    // copying one.
    ok = sysfile_close(out) == 0 && ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

// The file the path leads to through symbolic links (dangling ones included); the path itself
// when it is no link, or when the links go round in a loop.
std::string link_destination(const std::string& path)
{
    std::string p = path;
    // The hop limit ends a loop of links; the caller then gets the path it passed in.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        // A result that fills the buffer may have been cut, so it is not followed.
        if (n <= 0 || size_t(n) >= link.size())
            return path;
        link.resize(size_t(n));
        // A relative link counts from the folder holding it: '/a/b/l' pointing to '../c' becomes
        // '/a/b/../c'. An absolute one replaces the whole path.
        p = link.front() == '/' ? link : p.substr(0, p.rfind('/') + 1) + link;
    }
    return path;
}

}  // namespace

namespace kiv::files {

// Returns an open descriptor and its name in tmp, or -1 with errno set. The new file lies in
// target's own folder, so a later rename stays within one file system and replaces the target in
// one step. The counter is atomic and shared, so concurrent calls draw different numbers.
int create_sibling(const std::string& target, std::string& tmp)
{
    static std::atomic<unsigned> counter{0};
    // A part of the name keeps the temporary name within the length a folder entry may have.
    constexpr size_t kBaseKept = 128;
    // '/a/b.txt' splits into '/a/' and 'b.txt'. With no slash, npos + 1 wraps to 0: the folder is
    // empty and the base is the name.
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    const std::string base = target.substr(slash + 1, kBaseKept);
    remove_stale_siblings(folder, base);
    for (int tries = 0; tries < 100; ++tries) {
        tmp = sibling_name(folder, base, counter++);
        const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A name already taken moves on to the next number; another error ends the search at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Starts a replacement: the caller writes to r.fh, then replacement_close either puts the new file
// in place or drops it. Until then the target keeps its old contents.
short replacement_open(const char* name, short path, Replacement& r)
{
    r = Replacement{};
    std::string named;
    if (!native_new_item(path, name, named))
        return -1;
    r.target = link_destination(named);
    // Renaming over a file needs write permission on the folder, not on the file, so a read-only
    // target has to be refused here.
    if (exists_nofollow(r.target) && ::access(r.target.c_str(), W_OK) != 0)
        return FILEOPS_ERR_READONLY;
    const int fd = create_sibling_like(r.target, r.temp);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? FILEOPS_ERR_READONLY
                                                                   : short(errno ? errno : EIO);
    if (kiv::sysfile::open_fd(fd, 0, &r.fh) != 0) {
        ::close(fd);
        ::unlink(r.temp.c_str());
        r.fh = nullptr;
        return -1;
    }
    return 0;
}

// Ends what replacement_open began. With written false the temporary file is removed and the
// target stays as it was; the handle is closed either way.
short replacement_close(Replacement& r, bool written)
{
    if (!r.fh)
        return -1;
    int err = written ? 0 : -1;
    // Synced before the rename, so that a crash cannot leave the target's name on data that had
    // not reached the disk.
    if (!err && ::fsync(r.fh->fd) != 0)
        err = errno;
    if (sysfile_close(r.fh) != 0 && !err)
        err = -1;
    // Cleared so that a second call returns -1 instead of closing the handle twice.
    r.fh = nullptr;
    if (!err && ::rename(r.temp.c_str(), r.target.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(r.temp.c_str());
    return short(err);
}

short replace_native(const std::string& named, const char* bytes, size_t size, LinkTarget links)
{
    const std::string target = links == LinkTarget::follow ? link_destination(named) : named;
    std::string tmp;
    const int fd = create_sibling_like(target, tmp);
    if (fd < 0)
        return short(errno ? errno : EIO);
    int err = 0;
    // A write may take fewer bytes than asked: if 6 of 10 go out, the next round sends 4 from
    // offset 6. An interrupted write is repeated. Size 0 skips the loop and leaves an empty file.
    for (size_t done = 0; done < size && !err;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR)
            err = errno;
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    // Closed even after an error, but the first error is the one returned.
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err)
        ::unlink(tmp.c_str());
    return short(err);
}

}  // namespace kiv::files

extern "C" {

short path_copyfile(short src, const char* name, short dest, const char* newname)
{
    return copy_or_move(src, name, dest, newname, true);
}

short path_movefile(short src, const char* name, short dest, const char* newname)
{
    return copy_or_move(src, name, dest, newname, false);
}

short path_renamefile(const char* name, short path, const char* newname)
{
    std::string from;
    std::string to;
    // Unlike copying or moving, renaming an item to its own name fails. A dangling link can be
    // renamed, and one under the new name blocks the rename.
    if (path > 0 || !name || !*name || !native_item(path, name, from) || !native_item(path, newname, to) ||
        from == to ||
        !exists_nofollow(from) || exists_nofollow(to))
        return -1;
    // The link itself is renamed, never its target; an item made under the new name
    // meanwhile is not replaced.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -1;
}

short path_deletefile(const char* name, short path)
{
    std::string p;
    if (path > 0 || !name || !*name || !native_item(path, name, p))
        return -1;
    // remove also deletes an empty folder; for a symbolic link it deletes the link, not its
    // target.
    return ::remove(p.c_str()) == 0 ? 0 : -1;
}

// Both names are resolved against the same path id. The source stays in place: its contents are
// copied to a temporary file that is then renamed over dst.
short path_overwritefile(const char* src, short path, const char* dst, t_uint32 /*type*/)
{
    if (!src || !dst)
        return -1;
    if (std::strcmp(src, dst) == 0)
        return 0;
    t_filehandle in = nullptr;
    if (const short err = path_opensysfile(src, path, &in, PATH_READ_PERM)) {
        object_error(nullptr, "%s: error %d renaming file", src, err);
        return err;
    }
    std::string target;
    short err = native_item(path, dst, target) ? 0 : -1;
    if (!err) {
        // A link is replaced at its target, as writing through it would.
        char real[MAX_PATH_CHARS];
        // When realpath fails, as for a file that does not exist yet, the name is kept as it is.
        if (::realpath(target.c_str(), real))
            target = real;
        if (exists_nofollow(target) && ::access(target.c_str(), W_OK) != 0)
            err = FILEOPS_ERR_READONLY;
    }
    bool copy_failed = false;
    if (!err)
        err = replace_contents(in, target, &copy_failed);
    // Reached on success and on failure alike, so the source is closed once, before any error is
    // posted.
    sysfile_close(in);
    if (err == FILEOPS_ERR_READONLY)
        object_error(nullptr, "%s: file is read-only", dst);
    else if (copy_failed)
        object_error(nullptr, "%s: error %d renaming file", src, -1);
    else if (err)
        object_error(nullptr, "%s: error %d creating file", dst, err);
    return err;
}

}  // extern "C"
