/*
 * Carries a byte stream over IPv4 TCP or a Unix-domain socket, as client, listener or accepted
 * peer. Connecting and listening first close what the object held, then fill in the handle and its
 * details. An accepted peer becomes an object only after the kernel has named its owner as this
 * user. wake() ends waits in other threads by shutting the socket down, and close() does the same
 * before it gives the handle back.
 */
#include "connections/stream_socket.h"

#include "connections/peer_owner.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kiv::connections {
namespace {

constexpr int kBufferSize = 65536;

bool fill_local_address(sockaddr_un& addr, socklen_t& length, const std::string& path)
{
    if (path.empty() || path.size() > kMaxSocketPath)
        return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // Counts the terminating zero, which the memset left after the path: "/tmp/a" gives offset 2 +
    // 6 + 1 = 9.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool set_blocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Connects a non-blocking handle, waiting up to the time-out; the handle is blocking again after.
bool connect_with_timeout(int fd, const sockaddr* addr, socklen_t length, int timeout_ms)
{
    if (!set_blocking(fd, false))
        return false;
    // A local listener whose queue is full answers EAGAIN and has not taken the connection:
    // try again until the time-out passes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int r = ::connect(fd, addr, length);
    // errno is read only after a failed connect, and each retry sets it anew. A time-out of 0
    // allows no retry.
    while (r != 0 && errno == EAGAIN && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = ::connect(fd, addr, length);
    }
    if (r != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeout_ms) != 1)
            return false;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
            return false;
    }
    return set_blocking(fd, true);
}

// The peer's process when it runs as this user, else -1.
long local_peer_of_this_user(int fd)
{
    // The kernel records these credentials itself, so the peer cannot choose them in what it
    // sends.
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid() ? cred.pid : -1;
}

std::string address_text(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

// lstat does not follow a link, so a symbolic link to a folder fails the S_ISDIR test. Mode 0755
// passes, 0775 does not, because the group could replace files in it.
bool folder_is_private(const std::string& folder)
{
    struct stat st{};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool bind_local_socket(int handle, const std::string& path)
{
    sockaddr_un addr{};
    socklen_t length = 0;
    if (!fill_local_address(addr, length, path))
        return false;
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        return false;
    // "/run/x/s" gives "/run/x" and "/s" gives "/". Only this last folder is created; its parents
    // must exist.
    const std::string folder = cut == 0 ? "/" : path.substr(0, cut);
    // An existing folder is fine here because the next check decides whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!folder_is_private(folder))
        return false;
    struct stat st{};
    // A socket file left by an earlier run would make bind fail. It is removed only if it is a
    // socket of this user; another kind of file stays and the bind is given up.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || ::unlink(path.c_str()) != 0)
            return false;
    }
    if (::bind(handle, reinterpret_cast<sockaddr*>(&addr), length) != 0)
        return false;
    // bind creates the file with a mode that depends on the umask. The caller listens only after
    // this, so nobody can connect before the mode is set.
    return ::chmod(path.c_str(), 0600) == 0;
}

// Takes over the handle: close() or the destructor gives it back. A negative handle makes an
// unconnected object.
KivStreamSocket::KivStreamSocket(int handle, int kind, std::string host, int port)
    : handle_(handle), connected_(handle >= 0), kind_(kind), port_(port), host_(std::move(host))
{
    if (handle >= 0)
        reset_options();
}

KivStreamSocket::~KivStreamSocket()
{
    close();
}

// The results are ignored because the socket works without these options. TCP_NODELAY exists for
// TCP only; it sends small writes without waiting to gather more.
void KivStreamSocket::reset_options()
{
    const int fd = handle_.load();
    int size = kBufferSize;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (kind_ == kSocketTcp) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
}

bool KivStreamSocket::connect(const std::string& host, int port, int timeout_ms)
{
    if (listener_)
        return false;
    // The old connection is gone even if the new one then fails.
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // No name lookup is done: apart from "localhost", the host must be a numeric IPv4 address.
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    // The range test covers the cast above, which would turn port 70000 into 4464.
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, numeric.c_str(), &addr.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (!connect_with_timeout(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, timeout_ms)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    kind_ = kSocketTcp;
    host_ = host;
    port_ = port;
    reset_options();
    connected_ = true;
    return true;
}

bool KivStreamSocket::connect_local(const std::string& path, int timeout_ms)
{
    if (listener_)
        return false;
    close();
    sockaddr_un addr{};
    socklen_t length = 0;
    if (!fill_local_address(addr, length, path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (!connect_with_timeout(fd, reinterpret_cast<sockaddr*>(&addr), length, timeout_ms)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    kind_ = kSocketLocal;
    host_ = "127.0.0.1";
    // Kept by a client too, but close() removes the file only for a listener.
    socket_path_ = path;
    reset_options();
    connected_ = true;
    return true;
}

bool KivStreamSocket::create_listener(const std::string& address, int port)
{
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Port 0 is allowed: the kernel picks a free one, and getsockname below fetches it for port_.
    if (port < 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    host_ = address;
    port_ = ntohs(addr.sin_port);
    listener_ = true;
    kind_ = kSocketTcp;
    connected_ = true;
    return true;
}

bool KivStreamSocket::create_local_listener(const std::string& path)
{
    close();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // bind_local_socket also checks the folder and clears a leftover socket file.
    if (!bind_local_socket(fd, path) || ::listen(fd, 128) != 0) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    host_ = "listener";
    port_ = -1;
    socket_path_ = path;
    listener_ = true;
    kind_ = kSocketLocal;
    connected_ = true;
    return true;
}

namespace {

// Closes a peer that is not served with an end of stream it can read, not a reset: what it
// sent already is read away first (a close with unread bytes resets the connection).
void close_cleanly(int peer)
{
    ::shutdown(peer, SHUT_WR);
    char away[4096];
    // Bounded to 16 * 4096 = 65536 bytes and without waiting, so a peer that keeps sending cannot
    // hold up the accepting thread.
    for (int i = 0; i < 16 && ::recv(peer, away, sizeof away, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(peer);
}

}  // namespace

// Blocks in accept. Null means closed, failed, full or refused; only a refusal writes to refused,
// so a caller can tell it from the others if the string was empty before.
std::unique_ptr<KivStreamSocket> KivStreamSocket::wait_for_next_connection(std::string* refused, const std::function<bool()>& full)
{
    const int fd = handle_.load();
    if (!listener_ || fd < 0 || !connected_)
        return nullptr;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int peer = ::accept4(fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    if (peer < 0)
        return nullptr;
    // connected_ is tested again because wake() may have run while accept was waiting.
    if (!connected_ || (full && full())) {
        close_cleanly(peer);
        return nullptr;
    }
    auto refuse = [&](const std::string& who) -> std::unique_ptr<KivStreamSocket> {
        ::close(peer);
        if (refused)
            *refused = who;
        return nullptr;
    };
    if (addr.ss_family == AF_UNIX) {
        const long pid = local_peer_of_this_user(peer);
        if (pid < 0)
            return refuse("a local peer of another user");
        // From here the object owns the peer handle; before this, each way out has to close it.
        auto out = std::make_unique<KivStreamSocket>(peer, kSocketLocal, "", 0);
        out->peer_pid_ = pid;
        return out;
    }
    // A loopback peer is looked up in the socket tables: only this user's sockets are served.
    const auto& from = *reinterpret_cast<const sockaddr_in*>(&addr);
    // The listener may be bound to a wildcard address, so the lookup needs the address this one
    // connection really uses.
    sockaddr_in local{};
    socklen_t local_len = sizeof local;
    SocketOwner owner;
    if (addr.ss_family != AF_INET || getsockname(peer, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        !loopback_socket_owner(from, local, owner))
        return refuse("a peer at " + address_text(from) + " whose owner cannot be told");
    if (owner.uid != geteuid())
        return refuse("a peer at " + address_text(from) + " run by user " + std::to_string(owner.uid));
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    auto out = std::make_unique<KivStreamSocket>(peer, kSocketTcp, text, port_);
    // Only the inode is kept now; the costlier search for the process waits until peer_process()
    // is called.
    out->peer_inode_ = owner.inode;
    return out;
}

// A process once found is remembered. If none was found, the next call searches again.
long KivStreamSocket::peer_process()
{
    if (peer_pid_ < 0 && peer_inode_ != 0)
        peer_pid_ = process_holding_socket(peer_inode_);
    return peer_pid_;
}

// Leaves the handle open, so a thread blocked in recv or accept returns while its descriptor
// number is still valid and cannot yet belong to another file.
void KivStreamSocket::wake()
{
    connected_ = false;
    const int fd = handle_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void KivStreamSocket::close()
{
    wake();
    // The exchange gives the handle to one caller only, so two threads closing at once do not
    // close the number twice.
    const int fd = handle_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    // Must come before socket_path_ and listener_ are reset.
    if (listener_ && !socket_path_.empty())
        ::unlink(socket_path_.c_str());
    host_.clear();
    socket_path_.clear();
    port_ = 0;
    listener_ = false;
}

// Returns 1 when ready, 0 on time-out and -1 on error. A signal starts the wait again with the
// full time-out.
int KivStreamSocket::wait_until_ready(bool for_reading, int timeout_ms)
{
    const int fd = handle_.load();
    if (fd < 0)
        return -1;
    pollfd p{fd, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n;
        // A hang-up counts as ready, so that the following read can take the remaining bytes and
        // see the end of the stream.
        return (p.revents & (POLLIN | POLLOUT | POLLHUP)) ? 1 : -1;
    }
}

// With block set, goes on until count bytes, the end of the stream or an error; otherwise returns
// after the first bytes, though it still waits for those. If 4 of 10 bytes come before the peer
// closes, the result is 4 and the next read gives 0.
int KivStreamSocket::read(void* buffer, int count, bool block)
{
    const int fd = handle_.load();
    if (fd < 0 || count < 0)
        return -1;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::recv(fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already received are returned instead of the error.
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += static_cast<int>(n);
        if (!block)
            break;
    }
    return done;
}

// Sends all of count or returns -1, and then does not tell how much had gone out.
int KivStreamSocket::write(const void* buffer, int count)
{
    const int fd = handle_.load();
    if (fd < 0 || listener_ || count < 0)
        return -1;
    int done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by
        // default end the process.
        const ssize_t n = ::send(fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

}  // namespace kiv::connections
