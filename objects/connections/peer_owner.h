// Who is at the other end of an accepted loopback TCP connection, from the kernel's socket
// tables: the owner of the peer's socket and the process that holds it.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

namespace kiv::connections {

struct SocketOwner {
    uid_t uid = static_cast<uid_t>(-1);
    unsigned long inode = 0;
};

// The owner of the socket whose local end is peer and whose remote end is local (both as an
// accepted socket's getpeername and getsockname give them). False when no such socket is
// listed (the peer has gone, or is not on this machine).
bool loopback_socket_owner(const sockaddr_in& peer, const sockaddr_in& local, SocketOwner& out);

// The process holding the socket with this inode (this process is looked at first); -1 when
// none of the processes this user may look into holds it.
pid_t process_holding_socket(unsigned long inode);

}  // namespace kiv::connections
