// Opening and creating files named by a path id and a name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "files/fileops_internal.h"
#include "kiv/collective.h"
#include "kiv/fileops.h"
#include "platform/sysfile.h"

using namespace kiv::files;

namespace {

// The existing-file template: files created while it names an existing file take its dates.
struct Template {
    std::mutex lock;
    std::string name;
    short path = 0;
};
Template& existing_template()
{
    static Template t;
    return t;
}

bool template_times(struct timespec times[2])
{
    Template& t = existing_template();
    std::string name;
    short path;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        name = t.name;
        path = t.path;
    }
    std::string native;
    struct stat st;
    if (name.empty() || !(native_pathname(path, name.c_str(), native) || native_item(path, name.c_str(), native)) ||
        ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    times[0] = st.st_atim;
    times[1] = st.st_mtim;
    return true;
}

int open_retrying(const char* p, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(p, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Hands the open descriptor to a new handle; folders are refused.
short to_handle(int fd, t_filehandle* fh)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || kiv::sysfile::open_fd(fd, 0, fh) != 0) {
        ::close(fd);
        *fh = nullptr;
        return -1;
    }
    return 0;
}

bool is_folder(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace kiv::files {

short create_native(const std::string& p, t_filehandle* fh, bool exclusive)
{
    *fh = nullptr;
    bool created = true;
    int fd = open_retrying(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST && !exclusive) {
        created = false;
        fd = open_retrying(p.c_str(), O_RDWR);
    }
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? FILEOPS_ERR_READONLY : static_cast<short>(errno);
    struct timespec times[2];
    if (created && template_times(times))
        ::futimens(fd, times);
    return to_handle(fd, fh);
}

bool native_new_item(short path, const char* name, std::string& out)
{
    if (path > 0 || !name || !*name)
        return false;
    if (native_pathname(path, name, out))
        return is_folder(out.substr(0, out.rfind('/') ? out.rfind('/') : 1));
    return native_item(path, name, out);
}

}  // namespace kiv::files

extern "C" {

short path_opensysfile(const char* name, short path, t_filehandle* fh, short perm)
{
    if (!fh)
        return -1;
    *fh = nullptr;
    static constexpr int flags[] = {0, O_RDONLY, O_WRONLY, O_RDWR};
    // A collective volume opens the entry, read only.
    if (path > 0)
        return perm == PATH_READ_PERM ? xpcoll_openfile(name, path, fh, perm) : -1;
    std::string p;
    if (perm < 1 || perm > 3 || !name || !*name ||
        !(native_pathname(path, name, p) || native_item(path, name, p)))
        return -1;
    // Opened without waiting, so that a pipe with nobody at its other end cannot block the
    // caller; reads and writes wait as usual.
    const int fd = open_retrying(p.c_str(), flags[perm] | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return to_handle(fd, fh);
}

short path_createsysfile(const char* name, short path, t_uint32 /*type*/, t_filehandle* fh)
{
    if (!fh)
        return -1;
    *fh = nullptr;
    std::string p;
    if (!native_new_item(path, name, p))
        return -1;
    return create_native(p, fh);
}

void path_setexistingfile(const char* name, short path)
{
    Template& t = existing_template();
    std::lock_guard<std::mutex> hold(t.lock);
    t.name = name ? name : "";
    t.path = path;
}

}  // extern "C"
