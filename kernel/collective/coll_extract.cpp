// Extraction at open: entries written to the collective's temporary folder, zipped folders
// unpacked there, and the checks that keep entry names inside the folder they go to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "collective/coll_internal.h"
#include "kiv/filekind.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "platform/sysfile.h"

namespace fs = std::filesystem;
using namespace kiv::collective;

namespace {

const char* coll_name(t_xpcoll* x)
{
    return x && x->name && *x->name->name ? x->name->name : "unknown";
}


// Removes every link in the tree: an unpacked archive may not point outside its folder.
void drop_links(const std::string& root)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_symlink(ec)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// Moves what the folder from holds into the folder to: folders are merged, files replace
// files of the same name; an item that would replace a link or a folder with a file is left.
void move_into(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / it->path().filename();
        std::error_code ignored;
        const fs::file_status there = fs::symlink_status(target, ignored);
        const bool folder = it->is_directory(ignored);
        if (!fs::exists(there))
            fs::rename(it->path(), target, ignored);
        else if (folder && fs::is_directory(there))
            move_into(it->path(), target);
        else if (!folder && fs::is_regular_file(there))
            fs::rename(it->path(), target, ignored);
    }
}

t_kiv_err unzip_default(const char* zip, const char* dest)
{
    object* z = static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
    if (!z)
        return -1;
    const auto result = reinterpret_cast<t_atom_long>(object_method(z, gensym("unzip"), zip, dest));
    freeobject(z);
    return result == 0 ? 0 : -1;
}

}  // namespace

namespace kiv::collective {

bool plain_file_name(const char* name)
{
    if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

short write_entry_native(t_xpcoll* x, t_xpcentry* e, const std::string& native)
{
    // A file left by an earlier extraction is replaced; a link or folder never is.
    struct stat st;
    if (::lstat(native.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || ::unlink(native.c_str()) != 0)
            return -1;
    }
    t_filehandle in = nullptr;
    if (open_entry(x, e, &in) != 0)
        return -1;
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    t_filehandle out = nullptr;
    if (fd < 0 || kiv::sysfile::open_fd(fd, 0, &out) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(native.c_str());
        }
        sysfile_close(in);
        return -1;
    }
    t_kiv_err err = e->size ? sysfile_spoolcopy(in, out, e->size) : 0;
    if (sysfile_close(out) != 0)
        err = -1;
    sysfile_close(in);
    if (err) {
        ::unlink(native.c_str());
        return -1;
    }
    return 0;
}

short write_entry_file(t_xpcoll* x, t_xpcentry* e, short folder, const char* name)
{
    const std::string root = native_of(folder);
    if (root.empty() || !plain_file_name(name))
        return -1;
    return write_entry_native(x, e, root + "/" + name);
}

short extract_to_tempfolder(t_xpcoll* x, t_xpcentry* e)
{
    if (e->type == kFolder || e->type == kPackage || (e->type == kExternal && standalone()))
        return 0;
    if (!x->tempfolder) {
        post("error getting temporary path for '%s'\n", coll_name(x));
        return -1;
    }
    const char* name = e->filename ? e->filename->name : "";
    if (!plain_file_name(name)) {
        post("%s: entry name '%s' refused for extraction\n", coll_name(x), name);
        return -1;
    }
    if (write_entry_file(x, e, x->tempfolder, name) != 0) {
        post("error creating file '%s' in temporary folder '%s'\n", name, native_of(x->tempfolder).c_str());
        return -1;
    }
    return 0;
}

// Unpacks the entry (a zip archive) into the folder dest: the archive is written to a new
// file of the shared temporary folder and handed to the unzipper. 0 or -1.
short unzip_entry(t_xpcoll* x, t_xpcentry* e, const char* archive, const std::string& dest)
{
    const std::string shared = native_of(xpcoll_sharedtempfolder());
    if (shared.empty() || !plain_file_name(archive))
        return -1;
    const std::string zip = shared + "/" + archive + ".zip";
    if (write_entry_native(x, e, zip) != 0) {
        post("error creating file '%s' in temporary folder '%s'\n", (std::string(archive) + ".zip").c_str(),
             shared.c_str());
        return -1;
    }
    // Unpacked into a new folder inside dest and moved into place from there, so that the
    // links dropped are only the archive's own.
    std::string staging = dest + "/.kivunzip-XXXXXX";
    if (!::mkdtemp(staging.data())) {
        ::unlink(zip.c_str());
        return -1;
    }
    const auto fn = hooks().unzip ? hooks().unzip : unzip_default;
    const t_kiv_err err = fn(zip.c_str(), staging.c_str());
    ::unlink(zip.c_str());
    drop_links(staging);
    if (err == 0)
        move_into(staging, dest);
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return err == 0 ? 0 : -1;
}

void copy_assets(t_xpcoll* x)
{
    // Entry handles opened here must not free the collective when they close.
    const BusyScope busy(x);
    const std::vector<t_xpcentry*> entries = *x->entries;
    symbol* const java = gensym("java");
    for (t_xpcentry* e : entries) {
        symbol* kind = nullptr;
        if (e->filename && filekind_getname_fromfilename(e->filename->name, e->type, &kind) == 0 && kind == java)
            extract_to_tempfolder(x, e);
    }
    unpack_zipfolders(x);
    for (t_xpcentry* e : entries)
        if (e->flags & XPCOLL_FLAG_EXTRACT)
            extract_to_tempfolder(x, e);
    rebuild_tempcache(x);
}

void unpack_zipfolders(t_xpcoll* x)
{
    const BusyScope busy(x);
    const std::vector<t_xpcentry*> entries = *x->entries;
    const std::string temp = native_of(x->tempfolder);
    for (t_xpcentry* e : entries) {
        const char* name = e->filename ? e->filename->name : "";
        const char* slash = std::strchr(name, '/');
        if (!slash || std::strcmp(slash + 1, "zipfolder") != 0 || temp.empty())
            continue;
        const std::string folder(name, slash);
        std::string dest = temp;
        if (e->type == kPackage) {
            dest += "/packages";
            std::error_code ignored;
            fs::create_directory(dest, ignored);
        }
        if (!plain_file_name(folder.c_str()) || unzip_entry(x, e, folder.c_str(), dest) != 0)
            post("%s: could not unpack '%s'\n", coll_name(x), name);
    }
}

}  // namespace kiv::collective
