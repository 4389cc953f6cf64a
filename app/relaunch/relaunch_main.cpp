// Reopens the program after the process that started this one has ended:
//     relaunch PROGRAM PID [WORD...]
// waits for process PID to end, then runs PROGRAM with the words (never through a shell), with
// only the standard descriptors open.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A decimal process identifier above 0, else 0.
pid_t parse_pid(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value <= 0 || value != static_cast<pid_t>(value))
        return 0;
    return static_cast<pid_t>(value);
}

// Waits for the process to end; false when it cannot be watched.
bool wait_for_end(pid_t pid)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;  // already gone
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do
        ready = poll(&p, 1, -1);
    while (ready < 0 && errno == EINTR);
    close(fd);
    return ready > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's descriptors (its display connections, its log) stay neither with this
    // process nor with the program it starts.
    close_range(3, ~0U, 0);
    const pid_t pid = argc >= 3 ? parse_pid(argv[2]) : 0;
    if (pid == 0 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: relaunch /PROGRAM PID [WORD...]\n");
        return 2;
    }
    if (!wait_for_end(pid)) {
        std::perror("relaunch: the process cannot be watched");
        return 1;
    }
    std::vector<char*> words{argv[1]};
    for (int i = 3; i < argc; ++i)
        words.push_back(argv[i]);
    words.push_back(nullptr);
    execv(argv[1], words.data());
    std::perror("relaunch: the program cannot be started");
    return 127;
}
