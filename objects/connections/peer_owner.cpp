#include "connections/peer_owner.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kiv::connections {
namespace {

bool fd_folder_holds(const std::string& folder, const std::string& target)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    char link[64];
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string path = folder + "/" + e->d_name;
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n > 0 && static_cast<size_t>(n) == target.size() && std::memcmp(link, target.data(), target.size()) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool is_number(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// The process that held the last socket found: a peer usually makes many connections.
std::mutex g_last_lock;
pid_t g_last = -1;

// The row of a socket table whose addresses start with want: its owner and inode.
bool owner_in_table(const char* table, const char* want, SocketOwner& out)
{
    FILE* f = std::fopen(table, "re");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        const char* colon = std::strchr(line, ':');
        if (!colon || std::strncmp(colon + 2, want, std::strlen(want)) != 0)
            continue;
        unsigned uid = 0;
        unsigned long inode = 0;
        // sl: local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(colon + 2, "%*s %*s %*x %*x:%*x %*x:%*x %*x %u %*d %lu", &uid, &inode) == 2) {
            out.uid = static_cast<uid_t>(uid);
            out.inode = inode;
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

// The socket whose local end is peer and remote end local, asked of the kernel by its
// addresses (an IPv6 socket by the IPv4-mapped ones): 1 found, 0 no such socket, -1 the
// question cannot be asked here.
int owner_by_diag(uint8_t family, const sockaddr_in& peer, const sockaddr_in& local, SocketOwner& out)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    const timeval limit{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST;
    ask.req.sdiag_family = family;
    ask.req.sdiag_protocol = IPPROTO_TCP;
    ask.req.idiag_states = ~0u;
    inet_diag_sockid& id = ask.req.id;
    const auto put = [family](__be32* words, in_addr a) {
        if (family == AF_INET6)
            words[2] = htonl(0xFFFF);
        words[family == AF_INET6 ? 3 : 0] = a.s_addr;
    };
    put(id.idiag_src, peer.sin_addr);
    put(id.idiag_dst, local.sin_addr);
    id.idiag_sport = peer.sin_port;
    id.idiag_dport = local.sin_port;
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    int result = -1;
    alignas(nlmsghdr) char reply[1024];
    if (::send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        const auto* h = reinterpret_cast<const nlmsghdr*>(reply);
        if (n > 0 && NLMSG_OK(h, static_cast<size_t>(n))) {
            if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                out.uid = static_cast<uid_t>(m->idiag_uid);
                out.inode = m->idiag_inode;
                result = 1;
            } else if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
                result = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == -ENOENT ? 0 : -1;
            }
        }
    }
    ::close(fd);
    return result;
}

}  // namespace

bool loopback_socket_owner(const sockaddr_in& peer, const sockaddr_in& local, SocketOwner& out)
{
    // Asked of the kernel for the one socket; the tables (read whole) only where it cannot be.
    const int v4 = owner_by_diag(AF_INET, peer, local, out);
    if (v4 == 1)
        return true;
    const int v6 = owner_by_diag(AF_INET6, peer, local, out);
    if (v6 == 1)
        return true;
    if (v4 == 0 && v6 == 0)
        return false;
    // The tables print each address as its 32-bit words as they are in memory, then the port.
    const auto addr = [](const sockaddr_in& a) { return static_cast<unsigned>(a.sin_addr.s_addr); };
    const auto port = [](const sockaddr_in& a) { return static_cast<unsigned>(ntohs(a.sin_port)); };
    char want[96];
    std::snprintf(want, sizeof want, "%08X:%04X %08X:%04X", addr(peer), port(peer), addr(local), port(local));
    if (owner_in_table("/proc/net/tcp", want, out))
        return true;
    // A peer's IPv6 socket reaches an IPv4 listener by the IPv4-mapped address (::ffff:a.b.c.d).
    const unsigned mapped = static_cast<unsigned>(htonl(0xFFFF));
    std::snprintf(want, sizeof want, "0000000000000000%08X%08X:%04X 0000000000000000%08X%08X:%04X", mapped,
                  addr(peer), port(peer), mapped, addr(local), port(local));
    return owner_in_table("/proc/net/tcp6", want, out);
}

pid_t process_holding_socket(unsigned long inode)
{
    if (inode == 0)
        return -1;
    const std::string target = "socket:[" + std::to_string(inode) + "]";
    if (fd_folder_holds("/proc/self/fd", target))
        return ::getpid();
    pid_t last = -1;
    {
        std::lock_guard hold(g_last_lock);
        last = g_last;
    }
    if (last > 0 && fd_folder_holds("/proc/" + std::to_string(last) + "/fd", target))
        return last;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (const dirent* e = ::readdir(proc)) {
        if (!is_number(e->d_name))
            continue;
        if (fd_folder_holds(std::string("/proc/") + e->d_name + "/fd", target)) {
            found = static_cast<pid_t>(std::atol(e->d_name));
            break;
        }
    }
    ::closedir(proc);
    if (found > 0) {
        std::lock_guard hold(g_last_lock);
        g_last = found;
    }
    return found;
}

}  // namespace kiv::connections
