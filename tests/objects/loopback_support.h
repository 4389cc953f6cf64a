// Peers on 127.0.0.1 for the connection tests, and the toolkit's message loop run by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include <functional>

namespace kiv::test {

// A socket listening on the loopback port (0: any free one); *bound gets the port.
inline int listen_loopback(int port, int* bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *bound = ntohs(a.sin_port);
    return fd;
}

// Runs the toolkit's message loop until done() holds or about ten seconds have passed.
inline bool pump_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

}  // namespace kiv::test
