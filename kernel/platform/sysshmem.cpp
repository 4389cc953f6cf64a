// Named shared memory. Segments are created private to the user (0600) and exclusively:
// a stale segment of the same name is replaced only when it belongs to the calling user.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "kiv/sysmem.h"
#include "kiv/systhread.h"

// Creates or opens a named segment, maps it whole, and hands out a record holding the mapping, its
// size and the descriptor. Opening is the same path as creating with size 0. Closing undoes the
// mapping, the descriptor and the record but leaves the name, so other processes can still open
// the segment.
struct sysshmem {
    uint64_t size;
    void* address;
    int fd;
};

namespace {

// Removes an existing segment of that name when the calling user owns it.
void remove_own_stale_shmem(const char* name)
{
    const int fd = shm_open(name, O_RDONLY | O_NOFOLLOW, 0);
    if (fd < 0)
        return;
    struct stat st{};
    const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    close(fd);
    if (own)
        shm_unlink(name);
}

}  // namespace

extern "C" {

long sysshmem_alloc(t_sysshmem* out, const char* name, long size, long flags)
{
    if (!out || !name)
        return -1;
    *out = nullptr;
    const bool readonly = (flags & SYSSHMEM_FLAGS_READONLY) != 0;
    const bool create = size != 0;

    int fd = -1;
    if (create) {
        remove_own_stale_shmem(name);
        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return -1;
        // A size the system refuses, such as a negative one, must not leave the new name behind.
        if (ftruncate(fd, size) != 0) {
            close(fd);
            shm_unlink(name);
            return -1;
        }
    } else {
        fd = shm_open(name, readonly ? O_RDONLY : O_RDWR, 0);
        if (fd < 0)
            return -1;
    }

    // Unlinks only what this call created; a failed open must leave another process's segment in
    // place.
    auto fail = [&] {
        close(fd);
        if (create)
            shm_unlink(name);
        return -1L;
    };
    struct stat st{};
    // The size comes from the segment itself, since an opener does not know it. An empty segment
    // is refused because mmap cannot map zero bytes.
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return fail();
    const size_t mapped = static_cast<size_t>(st.st_size);
    void* address = mmap(nullptr, mapped, readonly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return fail();
    auto* rec = reinterpret_cast<sysshmem*>(sysmem_newptr(sizeof(sysshmem)));
    if (!rec) {
        munmap(address, mapped);
        return fail();
    }
    rec->size = mapped;
    rec->address = address;
    rec->fd = fd;
    *out = rec;
    return 0;
}

long sysshmem_open(t_sysshmem* out, const char* name, long flags)
{
    return sysshmem_alloc(out, name, 0, flags);
}

long sysshmem_close(t_sysshmem shm)
{
    if (!shm)
        return -1;
    // A failing step is remembered but does not stop the later ones, so the record is freed in any
    // case.
    long err = 0;
    if (munmap(shm->address, shm->size) != 0)
        err = -1;
    if (shm->fd >= 0 && close(shm->fd) != 0)
        err = -1;
    sysmem_freeptr(shm);
    return err;
}

unsigned long sysshmem_getsize(t_sysshmem shm)
{
    return shm ? shm->size : 0;
}

void* sysshmem_getptr(t_sysshmem shm)
{
    return shm ? shm->address : nullptr;
}

}  // extern "C"
