// ipcwrapper against a plain TCP peer on 127.0.0.1 that reads and writes the framing by hand:
// magic number and length (little-endian), then the bytes.
#include <poll.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "kiv/ipcwrapper.h"
#include "objects/loopback_support.h"
#include "objects/objects_test_support.h"

namespace {

using namespace kiv::test;

constexpr uint32_t kMagic = 0xF2B49E2C;

// One listening socket; accept() takes the next connection.
class Peer {
public:
    explicit Peer(int port = 0) : fd_(listen_loopback(port, &port_)) {}
    ~Peer()
    {
        if (conn_ >= 0)
            ::close(conn_);
        ::close(fd_);
    }
    int port() const { return port_; }
    bool accept()
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return false;
        conn_ = ::accept(fd_, nullptr, nullptr);
        return conn_ >= 0;
    }
    // The next whole message: its header words and bytes.
    bool read(uint32_t& magic, std::string& bytes)
    {
        uint32_t header[2];
        if (!read_exactly(header, sizeof header))
            return false;
        magic = header[0];
        bytes.resize(header[1]);
        return read_exactly(bytes.data(), bytes.size());
    }
    void write(const std::string& bytes, uint32_t magic = kMagic)
    {
        write_header(magic, static_cast<uint32_t>(bytes.size()), bytes);
    }
    // A header announcing `length` bytes, followed by `bytes` (which need not match it).
    void write_header(uint32_t magic, uint32_t length, const std::string& bytes)
    {
        const uint32_t header[2] = {magic, length};
        std::string out(reinterpret_cast<const char*>(header), sizeof header);
        out += bytes;
        ::send(conn_, out.data(), out.size(), MSG_NOSIGNAL);
    }
    // True when the other side closes the connection within three seconds.
    bool closed_by_other_side()
    {
        char c;
        for (;;) {
            pollfd q{conn_, POLLIN, 0};
            if (::poll(&q, 1, 3000) <= 0)
                return false;
            const ssize_t got = ::recv(conn_, &c, 1, 0);
            if (got <= 0)
                return true;
        }
    }
    void close_connection()
    {
        ::close(conn_);
        conn_ = -1;
    }

private:
    bool read_exactly(void* to, size_t n)
    {
        auto* p = static_cast<char*>(to);
        while (n > 0) {
            pollfd q{conn_, POLLIN, 0};
            if (::poll(&q, 1, 3000) <= 0)
                return false;
            const ssize_t got = ::recv(conn_, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    int port_ = 0;  // before fd_: the listening socket's set-up writes it
    int fd_ = -1;
    int conn_ = -1;
};

struct Owner {
    object ob;
};

struct Handled {
    void* wrapper;
    std::string bytes;
    bool main_thread;
};

std::vector<Handled>& handled()
{
    static std::vector<Handled> h;
    return h;
}

void owner_handlemessage(Owner*, void* wrapper, const char* bytes, t_atom_long count)
{
    handled().push_back({wrapper, std::string(bytes, static_cast<size_t>(count)), systhread_ismainthread() != 0});
}

Owner* new_owner()
{
    static kivclass* c = [] {
        kivclass* k = class_new("ipcwrapper_test_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(k, to_method(&owner_handlemessage), "handlemessage", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<Owner*>(object_alloc(c));
}

// Runs the main thread's queue until a call posted now has run: whatever was queued before it
// has been delivered.
bool drain_main_queue()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([done] { *done = true; });
    return pump_until([done] { return done->load(); });
}

void* new_wrapper(Owner* owner, int port)
{
    return object_new(gensym("nobox"), gensym("ipcwrapper"), owner, reinterpret_cast<void*>(static_cast<t_atom_long>(port)));
}

TEST(IpcWrapper, MessagesAreFramedAndKeepTheirTerminatingZero)
{
    Peer peer;
    Owner* owner = new_owner();
    void* w = new_wrapper(owner, peer.port());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(peer.accept());
    for (const char* text : {"hello", "", "a longer message with spaces"}) {
        object_method(w, gensym("sendmessage"), text);
        uint32_t magic = 0;
        std::string bytes;
        ASSERT_TRUE(peer.read(magic, bytes)) << text;
        EXPECT_EQ(magic, kMagic);
        EXPECT_EQ(bytes, std::string(text, std::strlen(text) + 1));
    }
    object_free(w);
    object_free(owner);
}

TEST(IpcWrapper, ReceivedMessagesReachTheOwnerOnTheMainThread)
{
    Peer peer;
    Owner* owner = new_owner();
    void* w = new_wrapper(owner, peer.port());
    ASSERT_TRUE(peer.accept());
    handled().clear();
    peer.write(std::string("first\0", 6));
    // A message of another framing is not handed on: the wrapper drops the connection on it.
    // Every message read before that was queued for the main thread before the drop.
    peer.write("stranger", 0x12345678);
    ASSERT_TRUE(peer.closed_by_other_side());
    ASSERT_TRUE(drain_main_queue());
    ASSERT_EQ(handled().size(), 1U);
    EXPECT_EQ(handled()[0].wrapper, w);
    EXPECT_EQ(handled()[0].bytes, std::string("first\0", 6));
    EXPECT_TRUE(handled()[0].main_thread);
    object_free(w);
    object_free(owner);
}

TEST(IpcWrapper, SendingReconnectsWhenTheConnectionIsDown)
{
    Owner* owner = new_owner();
    int port = 0;
    void* w = nullptr;
    {
        // Nobody listens when the wrapper is made: its first connection fails.
        Peer probe;
        port = probe.port();
    }
    w = new_wrapper(owner, port);
    // Sent while nobody listens: dropped.
    object_method(w, gensym("sendmessage"), "lost");
    Peer peer(port);
    ASSERT_EQ(peer.port(), port);
    object_method(w, gensym("sendmessage"), "after");
    ASSERT_TRUE(peer.accept());
    uint32_t magic = 0;
    std::string bytes;
    ASSERT_TRUE(peer.read(magic, bytes));
    EXPECT_EQ(bytes, std::string("after\0", 6));
    object_method(w, gensym("disconnect"));
    object_free(w);
    object_free(owner);
}

// A peer that announces more than a message may hold, or frames it otherwise, is dropped at
// once: nothing is allocated for it and nothing reaches the owner.
TEST(IpcWrapper, APeerBreakingTheFramingIsDropped)
{
    const std::pair<uint32_t, uint32_t> rows[] = {
        {kMagic, 16U * 1024U * 1024U + 1U},
        {kMagic, 0x7FFFFFFFU},
        {kMagic, 0xFFFFFFFFU},
        {0x12345678U, 4U},
    };
    Owner* owner = new_owner();
    for (const auto& [magic, length] : rows) {
        Peer peer;
        void* w = new_wrapper(owner, peer.port());
        ASSERT_TRUE(peer.accept());
        handled().clear();
        peer.write_header(magic, length, "abcd");
        EXPECT_TRUE(peer.closed_by_other_side()) << length;
        // What the reader queued before it dropped the connection has been delivered.
        ASSERT_TRUE(drain_main_queue()) << length;
        EXPECT_TRUE(handled().empty()) << length;
        object_free(w);
    }
    object_free(owner);
}

// Messages sent after the peer has gone fail quietly (no SIGPIPE); the next peer gets them.
TEST(IpcWrapper, SendingAfterThePeerHasGoneIsHarmless)
{
    Owner* owner = new_owner();
    Peer peer;
    void* w = new_wrapper(owner, peer.port());
    ASSERT_TRUE(peer.accept());
    peer.close_connection();
    for (int i = 0; i < 200; ++i)
        object_method(w, gensym("sendmessage"), "into the void");
    ASSERT_TRUE(peer.accept());
    object_method(w, gensym("sendmessage"), "again");
    uint32_t magic = 0;
    std::string bytes;
    bool found = false;
    while (!found && peer.read(magic, bytes))
        found = bytes == std::string("again\0", 6);
    EXPECT_TRUE(found);
    object_free(w);
    object_free(owner);
}

}  // namespace
