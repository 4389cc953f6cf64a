// A blocking byte-stream socket over TCP or a local (Unix-domain) stream socket, with the
// listener side. Accepted peers, local or over loopback TCP, must run as the same user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kiv::connections {

enum SocketKind { kSocketNone = 0, kSocketLocal = 1, kSocketTcp = 2 };

// Local socket paths longer than this fail.
constexpr size_t kMaxSocketPath = 103;

class KivStreamSocket {
public:
    KivStreamSocket() = default;
    // An accepted, connected handle.
    KivStreamSocket(int handle, int kind, std::string host, int port);
    ~KivStreamSocket();
    KivStreamSocket(const KivStreamSocket&) = delete;
    KivStreamSocket& operator=(const KivStreamSocket&) = delete;

    bool connect(const std::string& host, int port, int timeout_ms);
    bool connect_local(const std::string& path, int timeout_ms);
    // Listens on the address (a numeric IPv4 address) and port; port 0 takes a free one.
    bool create_listener(const std::string& address, int port);
    bool create_local_listener(const std::string& path);
    // The next peer, or null when the listener failed or was woken by wake(), or the peer
    // was refused: a peer run by another user (or whose owner cannot be told) is closed at
    // once, and refused (when given) says who it was. While full() answers true, every peer is
    // closed at once.
    std::unique_ptr<KivStreamSocket> wait_for_next_connection(std::string* refused = nullptr,
                                                              const std::function<bool()>& full = {});

    // Ends blocked accepts, reads and waits on this socket at once (any thread).
    void wake();
    // Closes the handle; a local listener removes its socket file.
    void close();

    // 1 ready, 0 time-out, -1 error or closed; a negative time-out waits without limit.
    int wait_until_ready(bool for_reading, int timeout_ms);
    // Reads up to count bytes; with block, until count bytes arrived or the stream ended.
    // The bytes read, 0 at the end of the stream, -1 on error.
    int read(void* buffer, int count, bool block);
    // The bytes written, -1 on error.
    int write(const void* buffer, int count);

    bool is_connected() const { return connected_.load(); }
    bool is_listener() const { return listener_; }
    int kind() const { return kind_; }
    int port() const { return port_; }
    const std::string& socket_path() const { return socket_path_; }
    const std::string& host() const { return host_; }
    // The process at the other end of an accepted connection; -1 when it cannot be told.
    long peer_process();

private:
    void reset_options();

    std::atomic<int> handle_{-1};
    std::atomic<bool> connected_{false};
    bool listener_ = false;
    int kind_ = kSocketNone;
    int port_ = 0;
    std::string host_;
    std::string socket_path_;
    long peer_pid_ = -1;              // known at once for local peers
    unsigned long peer_inode_ = 0;    // the peer's socket, for a loopback TCP peer
};

// Binds a local socket handle at path: the path is at most kMaxSocketPath bytes and has a
// folder part; that folder is made (mode 0700, one level) or must already be a folder of this
// user writable by nobody else; a stale socket file of this user is replaced. The socket
// file gets mode 0600.
bool bind_local_socket(int handle, const std::string& path);

// The folder is a real folder owned by this user and writable by nobody else.
bool folder_is_private(const std::string& folder);

}  // namespace kiv::connections
