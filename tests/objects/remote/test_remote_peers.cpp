// What a peer of the remote-object server may reach and hold: only this user's processes are
// served, each sees only the ids it was given, and no peer keeps threads, time or names.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "objects/remote/remote_peer_child.h"
#include "objects/remote/remote_server_fixture.h"
#include "symbols/symtab.h"

namespace kiv::test {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using kiv::connections::KivStreamSocket;

// A connected raw peer on the loopback port.
std::unique_ptr<KivStreamSocket> peer_on(int port, int timeout_ms = 10000)
{
    auto s = std::make_unique<KivStreamSocket>();
    return s->connect("127.0.0.1", port, timeout_ms) ? std::move(s) : nullptr;
}

// Reads until the peer's stream ends or the time is up, serving the server meanwhile.
std::string read_all(KivStreamSocket& s, int ms)
{
    std::string out;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        sched_dequeue();
        if (s.wait_until_ready(true, 2) != 1)
            continue;
        char buf[4096];
        const int n = s.read(buf, sizeof buf, false);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// One request and its reply, as text up to the line end ("" when none came).
std::string ask(int port, const std::string& bytes)
{
    auto s = peer_on(port);
    if (!s || s->write(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
        return "no connection";
    std::string reply;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (reply.find("\r\n") == std::string::npos && Clock::now() < end) {
        sched_dequeue();
        if (s->wait_until_ready(true, 1) != 1)
            continue;
        char buf[256];
        const int n = s->read(buf, sizeof buf, false);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<size_t>(n));
    }
    const size_t cut = reply.find_first_of(std::string("\r\n\0", 3));
    return cut == std::string::npos ? reply : reply.substr(0, cut);
}

int threads_now()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        (void)e, n++;
    return n;
}

using RemotePeers = RemoteServer;

TEST_F(RemotePeers, OnlyThisUsersProcessesAreServed)
{
    ASSERT_EQ(geteuid(), 0u) << "the other user is made by dropping root";
    const std::vector<std::string> asks = {request("object_free", "99999"), request("object_get", "\"kiv\"")};
    const std::vector<std::string> replies = {"remote message object_free_response",
                                              "remote message object_get_response"};
    struct Case {
        const char* who;
        int uid;
        bool mapped;  // an IPv6 socket at the IPv4-mapped loopback address
        int status;   // one bit per request that got its reply
    };
    const Case cases[] = {{"this user", -1, false, 3},
                          {"nobody", 65534, false, 0},
                          {"this user over IPv6", -1, true, 3},
                          {"nobody over IPv6", 65534, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(from_child(port_, asks, replies, c.uid, c.mapped), c.status) << c.who;
}

TEST_F(RemotePeers, APeerSeesAndFreesOnlyItsOwnIds)
{
    void* mine = remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("tcpconnection"), 0, nullptr, 0,
                                         nullptr);
    ASSERT_NE(mine, nullptr);
    struct Proxy {
        object ob;
        symbol* url;
        t_atom_long id;
    };
    const std::string id = std::to_string(static_cast<Proxy*>(mine)->id);
    // Another process names this process's id in every way a request can.
    const std::vector<std::string> asks = {
        request("object_free", id), request("object_method_typed", id + " \"isconnected\""),
        request("object_attr_getvalueof", id + " \"wantsprefix\""),
        request("object_attr_setvalueof", id + " \"wantsprefix\" 0")};
    const std::vector<std::string> refused = {"remote message object_free_response -1",
                                              "remote message object_method_typed_response -1",
                                              "remote message object_attr_getvalueof_response -1",
                                              "remote message object_attr_setvalueof_response -1"};
    EXPECT_EQ(from_child(port_, asks, refused, -1), 15);
    // The owner still has its object, untouched.
    long ac = 0;
    atom* av = nullptr;
    EXPECT_EQ(remote_object_attr_getvalueof(mine, gensym("wantsprefix"), &ac, &av, 0, nullptr), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 1);
    sysmem_freeptr(av);
    object_free(mine);
}

TEST_F(RemotePeers, IdlePeersHoldNoMoreThanTheCapOfThreads)
{
    // Long enough that no served peer times out while the others connect (a handler thread
    // ending then could still be listed by the system as the next one starts).
    kiv::remote::server_limits().request_ms = 5000;
    const size_t cap = kiv::remote::server_limits().max_connections;
    const int before = threads_now();
    std::vector<std::unique_ptr<KivStreamSocket>> idle;
    // (While the listener looks owners up, its backlog can fill: a connect is then retried
    // after a second by the system.)
    for (int i = 0; i < 1000; i++) {
        idle.push_back(peer_on(port_, 8000));
        ASSERT_NE(idle.back(), nullptr) << i;
    }
    // Every peer past the cap is closed at once; those within it wait for their request.
    auto closed = [&] {
        size_t n = 0;
        for (auto& s : idle)
            n += s->wait_until_ready(true, 0) == 1;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return closed() >= idle.size() - cap; })) << closed();
    EXPECT_LE(threads_now(), before + static_cast<int>(cap));
    // No request came within the deadline: all are dropped, and their threads end.
    ASSERT_TRUE(pump_until([&] { return closed() == idle.size(); })) << closed();
    idle.clear();
    ASSERT_TRUE(pump_until([&] { return threads_now() <= before; })) << threads_now() << " > " << before;
    EXPECT_EQ(ask(port_, request("object_get", "\"no_such_name\"")), "remote message object_get_response -1 0");
}

TEST_F(RemotePeers, ARequestMustArriveWholeBeforeItsDeadline)
{
    kiv::remote::server_limits().request_ms = 500;
    kiv::remote::server_limits().idle_ms = 300;
    const std::string whole = request("object_get", "\"no_such_name\"");
    struct Case {
        const char* what;
        int byte_gap_ms;     // between the request's bytes (0: all at once)
        bool stay;           // the peer keeps its connection after the reply
        const char* reply;   // what the peer reads in all
        int max_ms;          // by when the server has closed the connection (read until 30 s)
    };
    // The bounds tell a closed connection from one left open on a loaded machine; they are not
    // speed checks (a trickled request served whole would answer).
    const Case cases[] = {
        {"trickled over 3 s, each byte within the old per-byte limit", 50, true, "", 20000},
        {"whole, the peer staying after its reply", 0, true, "remote message object_get_response -1 0", 20000},
    };
    for (const Case& c : cases) {
        auto s = peer_on(port_);
        ASSERT_NE(s, nullptr) << c.what;
        const auto t0 = Clock::now();
        std::thread writer([&] {
            if (!c.byte_gap_ms) {
                s->write(whole.data(), static_cast<int>(whole.size()));
                return;
            }
            for (char ch : whole) {
                if (s->write(&ch, 1) != 1)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(c.byte_gap_ms));
            }
        });
        std::string got = read_all(*s, 30000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        writer.join();
        got = got.substr(0, got.find_first_of(std::string("\r\n\0", 3)));
        EXPECT_EQ(got, c.reply) << c.what;
        EXPECT_LT(ms, c.max_ms) << c.what;
    }
}

// A request whose body keeps arriving is cut off at the request's deadline: the connection is
// closed without a reply, long before the body could have come. The body is paced (a chunk a
// millisecond, over a second for all of it) so that no machine sends it whole within the deadline.
TEST_F(RemotePeers, ABodyThatKeepsArrivingIsCutAtTheDeadline)
{
    kiv::remote::server_limits().request_ms = 300;
    auto s = peer_on(port_);
    ASSERT_NE(s, nullptr);
    const std::string header = "remote content-length " + std::to_string(KIVREMOTE_MAX_CONTENT) +
                               " message object_get \"no_such_name\"\0\r\n"s;
    const auto t0 = Clock::now();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        if (s->write(header.data(), static_cast<int>(header.size())) != static_cast<int>(header.size()))
            return;
        const std::string chunk(65536, 'c');
        for (long sent = 0; sent < KIVREMOTE_MAX_CONTENT && !stop; sent += static_cast<long>(chunk.size())) {
            if (s->write(chunk.data(), static_cast<int>(chunk.size())) != static_cast<int>(chunk.size()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::string got = read_all(*s, 30000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    stop = true;
    s->wake();
    writer.join();
    EXPECT_EQ(got, "");
    // (A bound that tells a cut from a body read whole on a loaded machine, not a speed check.)
    EXPECT_LT(ms, 15000);
}

// While idle peers hold every slot, a new client that sends its request gets the end of the
// stream at once, not a reset.
TEST_F(RemotePeers, AClientRefusedForLoadSeesACleanClose)
{
    kiv::remote::server_limits().request_ms = 60000;
    const size_t cap = kiv::remote::server_limits().max_connections;
    const int before = threads_now();
    std::vector<std::unique_ptr<KivStreamSocket>> idle;
    for (size_t i = 0; i < cap; i++) {
        idle.push_back(peer_on(port_, 8000));
        ASSERT_NE(idle.back(), nullptr) << i;
    }
    ASSERT_TRUE(pump_until([&] { return threads_now() >= before + static_cast<int>(cap); })) << threads_now();
    // Many at once, so that some requests arrive before the listener comes to their connection.
    const std::string ask_for = request("object_get", "\"no_such_name\"");
    std::vector<int> clients;
    for (int i = 0; i < 32; i++) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
        ASSERT_EQ(::send(fd, ask_for.data(), ask_for.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask_for.size()));
    }
    int reset = 0;
    for (const int fd : clients) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 5000), 1) << "no answer within 5 s";
        char c;
        reset += ::recv(fd, &c, 1, MSG_DONTWAIT) != 0;
        ::close(fd);
    }
    EXPECT_EQ(reset, 0) << "of " << clients.size() << " clients";
    idle.clear();
    ASSERT_TRUE(pump_until([&] { return threads_now() <= before; })) << threads_now() << " > " << before;
}

// No word of a request that reaches no object becomes a symbol: not the names it looks up, nor
// its data. (Symbols are never freed: a peer could fill the table.)
TEST_F(RemotePeers, NamesInRequestsAreNotKeptForGood)
{
    constexpr int kRounds = 10;
    // Names a request may look up exist, as after a lookup that found nothing.
    gensym("no_such_class");
    gensym("no_such_name");
    // Unique 30 KB words in every place a request holds one.
    auto name = [](int i) { return "peername" + std::to_string(i) + std::string(30000, 'n'); };
    auto q = [](const std::string& n) { return '"' + n + '"'; };
    const std::function<std::string(const std::string&)> forms[] = {
        [](const std::string& n) { return request(n, "1"); },
        [&](const std::string& n) { return request("object_get", q(n)); },
        [&](const std::string& n) { return request("object_free", q(n)); },
        [&](const std::string& n) { return request("object_new_typed", "\"nobox\" " + q(n)); },
        [&](const std::string& n) { return request("object_method_typed", "1 " + q(n)); },
        [&](const std::string& n) { return request("object_attr_getvalueof", "1 " + q(n)); },
        // Data after the names, for an object or class that is not there (or not the peer's).
        [&](const std::string& n) { return request("object_get", "\"no_such_name\" " + q(n)); },
        [&](const std::string& n) { return request("object_free", "99999 " + q(n)); },
        [&](const std::string& n) { return request("object_new_typed", "\"nobox\" \"no_such_class\" " + q(n)); },
        [&](const std::string& n) { return request("object_method_typed", "99999 \"bang\" " + q(n)); },
        [&](const std::string& n) { return request("object_attr_setvalueof", "99999 \"wantsprefix\" " + q(n)); },
        [&](const std::string& n) { return request("object_attr_getvalueof", "99999 \"wantsprefix\" " + q(n)); },
    };
    // A first round, so that what every request needs anyway is there before the count.
    // (A 30 KB selector's reply would not fit a header line: its connection is closed.)
    for (const auto& form : forms)
        EXPECT_NE(ask(port_, form(name(-1))), "no connection");
    const long before = symtab_total();
    const int requests = kRounds * static_cast<int>(std::size(forms));
    for (int i = 0; i < requests; i++)
        ASSERT_NE(ask(port_, forms[i % std::size(forms)](name(i))), "no connection") << i;
    // (A few symbols may come meanwhile from elsewhere in the process.)
    EXPECT_LE(symtab_total() - before, 16) << "after " << requests << " requests";
    for (int i = 0; i < requests; i++)
        EXPECT_EQ(gensym_find(name(i).c_str()), nullptr) << i % std::size(forms);
}

}  // namespace
}  // namespace kiv::test
