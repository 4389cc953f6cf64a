// Raw requests of the remote protocol, and a child process that sends them as another peer.
#pragma once

#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/qelem.h"

namespace kiv::test {

inline std::string request(const std::string& selector, const std::string& args)
{
    return "remote message " + selector + (args.empty() ? "" : " " + args + '\0') + "\r\n";
}

// Runs the requests from a child process (as the given user when uid >= 0): the child's
// exit status has bit i set when request i got a reply starting with expected[i]; bit 7
// when it could not connect. With mapped, the child's socket is IPv6, connected to the
// IPv4-mapped loopback address. The server is served here meanwhile.
inline int from_child(int port, const std::vector<std::string>& requests, const std::vector<std::string>& expected, int uid,
               bool mapped = false)
{
    // Nothing is allocated after the fork.
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(127);
        int status = 0;
        for (size_t i = 0; i < requests.size(); i++) {
            const int fd = socket(mapped ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            sockaddr_in6 a6{};
            a6.sin6_family = AF_INET6;
            a6.sin6_port = a.sin_port;
            a6.sin6_addr.s6_addr[10] = a6.sin6_addr.s6_addr[11] = 0xff;
            std::memcpy(&a6.sin6_addr.s6_addr[12], &a.sin_addr, 4);
            const bool connected = mapped ? connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6) == 0
                                          : connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            if (!connected)
                _exit(128);
            (void)!write(fd, requests[i].data(), requests[i].size());
            char reply[256] = {};
            size_t got = 0;
            for (ssize_t n; got < sizeof reply - 1 && !std::memchr(reply, '\n', got) &&
                            (n = read(fd, reply + got, sizeof reply - 1 - got)) > 0;)
                got += static_cast<size_t>(n);
            if (got >= expected[i].size() && std::memcmp(reply, expected[i].data(), expected[i].size()) == 0)
                status |= 1 << i;
            close(fd);
        }
        _exit(status);
    }
    int status = 0;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        sched_dequeue();
        usleep(500);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kiv::test
