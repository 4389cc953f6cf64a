// Named semaphores. Created private to the user (0600) and exclusively: a stale object of
// the same name is replaced only when it belongs to the calling user.
#include <errno.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kiv/systhread.h"

namespace {

// Where the C library keeps a named semaphore; empty for a name it would refuse.
std::string semaphore_file(const char* name)
{
    while (*name == '/')
        ++name;
    const std::string rest(name);
    if (rest.empty() || rest.find('/') != std::string::npos)
        return {};
    return "/dev/shm/sem." + rest;
}

// Removes an existing semaphore of that name when the calling user owns it.
void remove_own_stale(const char* name)
{
    const std::string file = semaphore_file(name);
    struct stat st{};
    if (file.empty() || lstat(file.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid())
        sem_unlink(name);
}

sem_t* sem(t_syssem s)
{
    return static_cast<sem_t*>(s);
}

}  // namespace

extern "C" {

long syssem_create(t_syssem* out, const char* name, long flags, long value)
{
    (void)flags;
    if (!out || !name)
        return -1;
    *out = nullptr;
    if (value < 0)
        return -1;
    remove_own_stale(name);
    sem_t* s = sem_open(name, O_CREAT | O_EXCL, 0600, static_cast<unsigned>(value));
    if (s == SEM_FAILED)
        return -1;
    *out = s;
    return 0;
}

long syssem_open(t_syssem* out, const char* name, long flags)
{
    (void)flags;
    if (!out || !name)
        return -1;
    *out = nullptr;
    sem_t* s = sem_open(name, 0);
    if (s == SEM_FAILED)
        return -1;
    *out = s;
    return 0;
}

long syssem_close(t_syssem s)
{
    if (!s)
        return 0;
    return sem_close(sem(s)) == 0 ? 0 : -1;
}

long syssem_wait(t_syssem s)
{
    if (!s)
        return -1;
    int r;
    while ((r = sem_wait(sem(s))) == -1 && errno == EINTR) {
    }
    return r == 0 ? 0 : -1;
}

long syssem_trywait(t_syssem s)
{
    if (!s)
        return -1;
    return sem_trywait(sem(s)) == 0 ? 0 : -1;
}

long syssem_post(t_syssem s)
{
    if (!s)
        return -1;
    return sem_post(sem(s)) == 0 ? 0 : -1;
}

}  // extern "C"
