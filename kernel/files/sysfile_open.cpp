/*
 * Resolves a name and folder number to a full path, opens it read-only and wraps the descriptor in
 * a file handle.
 */
#include "files/sysfile_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/path_seam.h"
#include "platform/sysfile.h"

namespace kiv::files {

t_kiv_err sysfile_open_read(const char* name, short path, t_filehandle* fh)
{
    if (!fh)
        return -1;
    *fh = nullptr;
    std::string resolved;
    if (!path_seam_resolve(name, path, resolved))
        return ENOENT;
    int fd;
    // Only an open interrupted by a signal is tried again.
    do
        fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    // On failure the descriptor is still this function's to close.
    if (kiv::sysfile::open_fd(fd, 0, fh) != 0) {
        ::close(fd);
        return -1;
    }
    return 0;
}

}  // namespace kiv::files
