// Small services of the snapshot files: interned keys, target flags, dictionary access and
// the text files themselves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "snapshots/snapshot_internal.h"

namespace kiv::params::snapshots {

namespace {
// 64 shifted left by 20 is 67,108,864 bytes. read_text_file applies it to the reported size and
// again to the bytes actually read.
constexpr std::streamsize kMaxFileBytes = 64 << 20;
}

// The set is built on the first call and then shared, so comparing or passing these symbols costs
// no further lookup.
const Keys& keys()
{
    static const Keys k;
    return k;
}

// Flags of 4 give true, while 12 and 8 give false, because the plug-in bit overrides the runtime
// bit.
bool runtime_without_plugin()
{
    const t_atom_ulong f = kiv_target_flags_get();
    return (f & 4) && !(f & 8);
}

bool plugin_edition()
{
    return (kiv_target_flags_get() & 8) != 0;
}

// The entry's kind is checked before it is fetched, so a key that holds a number or text gives
// null, as a null dictionary does. Calls can thus be nested inside sym_or_empty without a test
// between them.
t_dictionary* subdict(t_dictionary* d, symbol* key)
{
    object* o = nullptr;
    if (d && dictionary_entryisdictionary(d, key) && dictionary_getdictionary(d, key, &o) == 0)
        return reinterpret_cast<t_dictionary*>(o);
    return nullptr;
}

// Never returns null, which lets callers read the text of the result directly.
symbol* sym_or_empty(t_dictionary* d, symbol* key)
{
    symbol* s = nullptr;
    if (d && dictionary_getsym(d, key, &s) == 0 && s)
        return s;
    return keys().empty;
}

std::string full_name(const std::string& folder, const std::string& filename)
{
    short path = 0;
    char ignored[MAX_FILENAME_CHARS] = "";
    char out[MAX_PATH_CHARS] = "";
    // The path layer's own spelling of the folder is preferred. If it does not know the folder,
    // the text is joined as written with exactly one slash added where needed, so "/a" and "b"
    // give "/a/b".
    if (!folder.empty() && folder.size() < MAX_PATH_CHARS - 1 &&
        path_frompathname((folder + "/").c_str(), &path, ignored) == 0 &&
        path_topotentialname(path, filename.c_str(), out, 0) == 0)
        return out;
    if (folder.empty())
        return filename;
    return folder.back() == '/' ? folder + filename : folder + "/" + filename;
}

bool has_dot(const std::string& name)
{
    return name.find('.') != std::string::npos;
}

// out is assigned only at the very end, so a failed read leaves the caller's text as it was.
bool read_text_file(const std::string& fullname, std::string& out)
{
    // Only plain files: a name from a stored file reference may name a device or a pipe.
    struct stat st {};
    if (::stat(fullname.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes)
        return false;
    std::ifstream in(fullname, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    char buf[65536];
    std::streamsize total = 0;
    // The last block is usually short, and read then reports failure although bytes arrived; the
    // count keeps the loop going for it. A file of 70,000 bytes comes as 65,536 and then 4,464.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        total += in.gcount();
        // Counted again while reading, as the file may have grown since its size was asked.
        if (total > kMaxFileBytes)
            return false;
        text.write(buf, in.gcount());
    }
    out = text.str();
    return true;
}

t_kiv_err write_text_file(const std::string& fullname, const std::string& text)
{
    const int fd = ::open(fullname.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    // The open also fails when the last part of the name is a symbolic link, and the system's
    // error code is returned.
    if (fd < 0)
        return errno ? errno : -1;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // One call may take fewer bytes than offered, so p and left move on by what was written.
        // An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Kept aside because close may overwrite errno.
            const int e = errno;
            ::close(fd);
            return e;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // An error that only shows when the file is closed is reported too, so 0 covers the whole
    // write.
    return ::close(fd) == 0 ? 0 : errno;
}

// A directory or device of that name counts as not existing; a link to a plain file counts as
// existing.
bool file_exists(const std::string& fullname)
{
    struct stat st {};
    return ::stat(fullname.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// The folder's path id, 0 when the path layer cannot find it.
short folder_path(const std::string& folder)
{
    short path = 0;
    char ignored[MAX_FILENAME_CHARS] = "";
    if (folder.empty() || folder.size() >= MAX_PATH_CHARS - 1 ||
        path_frompathname((folder.back() == '/' ? folder : folder + "/").c_str(), &path, ignored) != 0)
        return 0;
    return path;
}

// The Snapshots folder's path id when it is there (the check makes no folder), else 0.
short existing_snapshot_folder()
{
    if (short user = path_userkivfolder()) {
        char full[MAX_PATH_CHARS] = "";
        // If there is a user folder but no Snapshots folder in it, the answer is 0 and the desktop
        // is not considered. The desktop serves only when there is no user folder.
        return path_topotentialname(user, "Snapshots", full, 1) == 0 ? folder_path(full) : 0;
    }
    return path_desktopfolder();
}
}  // namespace

bool in_snapshot_folder(symbol* folder, symbol* filename)
{
    if (!folder || !filename || !*folder->name || !*filename->name)
        return false;
    const std::string name = filename->name;
    // The name must be a single component: "a/b.kivsnap" or ".." would lead out of the folder that
    // is compared below.
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const short at = folder_path(folder->name);
    // Ids are compared instead of texts, so two spellings of one folder match. The test against 0
    // is needed because two unknown folders would otherwise count as equal.
    return at != 0 && at == existing_snapshot_folder();
}

// Only the slash is replaced, one character for one, so "a/b" becomes "a_b" and the length stays
// the same.
std::string as_file_component(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '/')
            c = '_';
    return out;
}

}  // namespace kiv::params::snapshots
