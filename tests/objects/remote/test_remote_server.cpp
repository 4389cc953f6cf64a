// The remote-object server and client, talking to themselves over loopback.
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "connections/connection_common.h"
#include "kiv/jpatcher.h"
#include "objects/remote/remote_server_fixture.h"

namespace kiv::test {
namespace {

using namespace std::string_literals;

// Reads the id straight from the proxy's memory. The local struct repeats the layout this code
// relies on: object header, url pointer, then id. If the proxy's fields change order or size, this
// returns garbage without an error. It does no null check, so callers test the proxy first.
t_atom_long id_of(void* proxy)
{
    atom rv;
    (void)rv;
    struct Proxy {
        object ob;
        symbol* url;
        t_atom_long id;
    };
    return static_cast<Proxy*>(proxy)->id;
}

// "error: values" of a remote attribute.
std::string remote_attr(void* proxy, const char* name)
{
    // Both start empty because the call fills them in and the atoms it hands back are freed below.
    // A successful read of a single 1 gives "0: 1". A failed call that leaves them alone gives
    // only the error and a colon.
    long ac = 0;
    atom* av = nullptr;
    std::string out = std::to_string(remote_object_attr_getvalueof(proxy, gensym(name), &ac, &av, 0, nullptr)) + ":";
    for (long i = 0; i < ac; i++)
        out += " " + atom_text(av[i]);
    sysmem_freeptr(av);
    return out;
}

TEST_F(RemoteServer, LookupsGiveTwoIdsAndFreeingLeavesTheObject)
{
    void* target = new_connection("tcpconnection");
    // The server finds an object by name through the symbol's binding, so this line is what makes
    // the lookups below succeed.
    gensym("remote_test_target")->binding = target;
    void* a = remote_object_get(self_.c_str(), gensym("remote_test_target"), 0, nullptr);
    void* b = remote_object_get(self_.c_str(), gensym("remote_test_target"), 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(id_of(a), id_of(b));
    // Freeing one proxy must drop only its own id. The binding, the object and the second proxy's
    // id all have to survive it, and the attribute read through b shows that its id still reaches
    // the object.
    object_free(a);
    EXPECT_EQ(gensym("remote_test_target")->binding, target);
    EXPECT_FALSE(object_isnogood(target));
    EXPECT_EQ(remote_attr(b, "wantsprefix"), "0: 1");
    object_free(b);
    EXPECT_FALSE(object_isnogood(target));
    EXPECT_EQ(remote_object_get(self_.c_str(), gensym("remote_test_nothing"), 0, nullptr), nullptr);
    // The binding is cleared before the object goes, so that the symbol never points at freed
    // memory while later tests use the same symbol table.
    gensym("remote_test_target")->binding = nullptr;
    object_free(target);
}

// A peer object whose "twice" answers twice its number, and whose "quiet" answers nothing.
struct Doubler {
    object ob;
};

// Takes its arguments as atoms and writes the answer into rv. 21 comes back as 42, and a call
// without arguments answers 0 instead of reading av.
t_kiv_err doubler_twice(Doubler*, symbol*, long ac, atom* av, atom* rv)
{
    atom_setlong(rv, ac > 0 ? 2 * atom_getlong(av) : 0);
    return 0;
}

// Leaves rv untouched on purpose: the caller's side must then see the symbol "<unknown>" as the
// result.
t_kiv_err doubler_quiet(Doubler*, symbol*, long, atom*, atom*)
{
    return 0;
}

TEST_F(RemoteServer, MethodCallsCarryTheirResult)
{
    // The static makes the class register once per process, even if the test is repeated in the
    // same run.
    static kivclass* k = [] {
        kivclass* c = class_new("remote_test_doubler", nullptr, nullptr, sizeof(Doubler), nullptr, 0);
        class_addmethod(c, to_method(&doubler_twice), "twice", atomtype_gimmeback, 0);
        class_addmethod(c, to_method(&doubler_quiet), "quiet", atomtype_gimmeback, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    void* target = object_alloc(k);
    gensym("remote_test_doubler")->binding = target;
    void* p = remote_object_get(self_.c_str(), gensym("remote_test_doubler"), 0, nullptr);
    ASSERT_NE(p, nullptr);
    atom n;
    atom_setlong(&n, 21);
    atom rv;
    EXPECT_EQ(remote_object_method_typed(p, gensym("twice"), 1, &n, &rv, 0, nullptr), 0);
    EXPECT_EQ(rv.a_type, atomtype_long);
    EXPECT_EQ(atom_getlong(&rv), 42);
    // rv still holds 42 from the call before, so finding a symbol in it afterwards shows that the
    // reply overwrote it rather than leaving the old result. The type is asserted first because
    // the next line reads the atom as a symbol.
    EXPECT_EQ(remote_object_method_typed(p, gensym("quiet"), 0, nullptr, &rv, 0, nullptr), 0);
    ASSERT_EQ(rv.a_type, atomtype_symbol);
    EXPECT_STREQ(atom_getsym(&rv)->name, "<unknown>");
    object_free(p);
    gensym("remote_test_doubler")->binding = nullptr;
    object_free(target);
}

TEST_F(RemoteServer, CreatedObjectsLiveUntilFreed)
{
    void* p = remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("tcpconnection"), 0, nullptr, 0, nullptr);
    ASSERT_NE(p, nullptr);
    atom zero;
    atom_setlong(&zero, 0);
    // A new tcpconnection reads 1 for this attribute, as the first test shows, so reading 0 back
    // proves that the write reached the object.
    EXPECT_EQ(remote_object_attr_setvalueof(p, gensym("wantsprefix"), 1, &zero, 0, nullptr), 0);
    EXPECT_EQ(remote_attr(p, "wantsprefix"), "0: 0");
    atom rv;
    EXPECT_EQ(remote_object_method_typed(p, gensym("isconnected"), 0, nullptr, &rv, 0, nullptr), -1);
    // The peer cannot free an object behind its id's back.
    EXPECT_EQ(remote_object_method_typed(p, gensym("free"), 0, nullptr, &rv, 0, nullptr), -1);
    // Reading the attribute again after the refused "free" shows that the id still leads to a
    // living object with its value kept.
    EXPECT_EQ(remote_attr(p, "wantsprefix"), "0: 0");
    object_free(p);
    EXPECT_EQ(remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("no_such_class"), 0, nullptr, 0, nullptr),
              nullptr);
}

// A peer makes a patcher and then a sequencer outside it, and frees them in that order: the
// sequencer takes no scheduler from the patcher, so its free reads nothing of it.
TEST_F(RemoteServer, PatcherThenSequencerFreedInTheOrderMade)
{
    // The patcher layer has to be up before "jpatcher" can be made by name.
    ASSERT_EQ(kiv_patcher_init(), 0);
    void* patcher = remote_object_new_typed(self_.c_str(), gensym("nobox"), gensym("jpatcher"), 0, nullptr, 0, nullptr);
    ASSERT_NE(patcher, nullptr);
    void* seq = remote_object_new_typed(self_.c_str(), gensym("box"), gensym("seq"), 0, nullptr, 0, nullptr);
    ASSERT_NE(seq, nullptr);
    // Playing asks for the sequencer's scheduler while the patcher is there.
    atom start;
    atom_setlong(&start, 1);
    atom rv;
    EXPECT_EQ(remote_object_method_typed(seq, gensym("int"), 1, &start, &rv, 0, nullptr), 0);
    object_free(patcher);
    object_free(seq);
}

TEST_F(RemoteServer, RequestsAndTheirReplies)
{
    struct Case {
        const char* selector;
        const char* args;
        std::string reply;
    };
    // Each reply is the selector with "_response" added, then the error, then whatever that
    // request returns. A failed lookup still carries an id, 0, and a failed method call still
    // carries a result, "<unknown>".
    const Case cases[] = {
        {"object_free", "12345", "object_free_response -1"},
        {"object_get", "remote_test_unbound", "object_get_response -1 0"},
        {"object_method_typed", "999 bang", "object_method_typed_response -1 <unknown>"},
        {"object_attr_getvalueof", "999 x", "object_attr_getvalueof_response -1"},
        // Anything else is answered with an error, never left waiting; "free" frees nothing.
        {"no_such_request", "1 2", "no_such_request_response -1"},
        {"free", "", "free_response -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raw(c.selector, c.args), c.reply) << c.selector;
    // A selector whose error reply cannot be formed: the connection is closed instead.
    const std::string huge(2030, 'q');  // the request fits, its "_response" does not
    EXPECT_EQ(raw(huge.c_str(), "1"), "error");
}

TEST_F(RemoteServer, MainThreadCallServesThePeersRequestFirst)
{
    // A peer thread sends its own request while this thread waits for a reply from a slow
    // peer: the request is served here, inside the wait.
    void* target = new_connection("tcpconnection");
    gensym("remote_test_nested")->binding = target;
    // The slow peer listens before this thread calls it.
    kiv::connections::KivStreamSocket listener;
    // Port 0 lets the system pick a free port, which is read back below and put into the address
    // this thread calls.
    ASSERT_TRUE(listener.create_listener("127.0.0.1", 0));
    const int slow_port = listener.port();
    std::atomic<bool> served{false};
    std::thread slow([&] {
        auto peer = listener.wait_for_next_connection();
        ASSERT_NE(peer, nullptr);
        // The peer calls back before it answers.
        void* p = remote_object_get(self_.c_str(), gensym("remote_test_nested"), 0, nullptr);
        // This lookup can be answered only by the main thread, which is itself waiting for this
        // peer's reply. If that wait did not serve requests, the two threads would wait for each
        // other.
        served = p != nullptr;
        if (p)
            object_free(p);
        // A hand-written reply with error 0 and id 42. The s suffix matters: it keeps the embedded
        // zero, where a plain C string would end.
        const std::string answer = "remote message object_get_response 0 42\0\r\n"s;
        peer->write(answer.data(), static_cast<int>(answer.size()));
        char c;
        // Waits for one more byte or for the connection to end, so the socket is not closed under
        // the caller right after the answer.
        peer->read(&c, 1, false);
    });
    void* p = remote_object_get(("127.0.0.1:" + std::to_string(slow_port)).c_str(), gensym("x"), 0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(id_of(p), 42);
    // The slow peer writes a single answer and serves nothing else, so a request sent to it when
    // the proxy is freed would get no reply.
    object_method(p, gensym("detach"));
    object_free(p);
    // The join comes before the flag is checked and before the target is unbound and freed, since
    // the peer thread uses both.
    slow.join();
    EXPECT_TRUE(served);
    gensym("remote_test_nested")->binding = nullptr;
    object_free(target);
}

// Uses TEST and not the fixture, so no server is running yet and the url starts out null.
TEST(RemoteServerStart, WithoutArgumentsListensOnTheLocalSocket)
{
    kivremote_prepare("kiv", 2);
    EXPECT_EQ(kivserver_getremoteurl(), nullptr);
    ASSERT_EQ(kivserver_startkivserver(0, nullptr), 0);
    symbol* url = kivserver_getremoteurl();
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url->name, "jqv64_8.6.4");
    const std::string path = "/tmp/" + kiv::connections::user_socket_folder() + "/jqv64_8.6.4_LS";
    struct stat st{};
    // Listening begins from the scheduler, not inside the start call, so the socket file appears
    // only after some pumping.
    EXPECT_TRUE(pump_until([&] { return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode); }));
    void* c = new_connection("tcpconnection");
    EXPECT_EQ(call(c, "connect", gensym("jqv64_8.6.4_LS")), 0);
    object_free(c);
    kivserver_stopkivserver();
    EXPECT_EQ(kivserver_instance(), nullptr);

    // A server stopped before its listening began leaves nothing behind to run.
    ASSERT_EQ(kivserver_startkivserver(0, nullptr), 0);
    kivserver_stopkivserver();
    // A few scheduler passes give a leftover listening task the chance to run. The socket file
    // must still be absent, which also shows that the first stop removed its own.
    for (int i = 0; i < 5; i++)
        sched_dequeue();
    EXPECT_NE(lstat(path.c_str(), &st), 0);
}

TEST_F(RemoteServer, ManyClientsAtOnce)
{
    constexpr int kClients = 16;
    constexpr int kCalls = 20;
    void* target = new_connection("tcpconnection");
    gensym("remote_test_load")->binding = target;
    // Counted after the target exists and before any client starts, so the comparison at the end
    // covers only what the clients opened.
    const int before = open_descriptors();
    std::atomic<int> ok{0};
    std::atomic<bool> finished{false};
    std::vector<std::thread> clients;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; i++)
        clients.emplace_back([&] {
            t_atom_long last = 0;
            for (int n = 0; n < kCalls; n++) {
                void* p = remote_object_get(self_.c_str(), gensym("remote_test_load"), 0, nullptr);
                if (p && id_of(p) > last) {  // ids grow: nothing answered out of order
                    last = id_of(p);
                    ok++;
                }
                if (p)
                    object_free(p);
            }
        });
    // The clients wait for answers that the main thread produces by running the scheduler. Joining
    // them from the main thread would stop the serving and block both sides, so another thread
    // joins them and sets the flag.
    std::thread joiner([&] {
        for (auto& t : clients)
            t.join();
        finished = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!finished && std::chrono::steady_clock::now() < end) {
        sched_dequeue();
        usleep(200);
    }
    joiner.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(ok.load(), kClients * kCalls);
    // Connections may still be closing after the last client returns, so the count is polled while
    // the scheduler runs.
    ASSERT_TRUE(pump_until([&] { return open_descriptors() <= before; })) << open_descriptors() << " > " << before;
    // Each lookup is paired with a free, so 16 * 20 = 320 lookups count as 640 requests in the
    // rate.
    std::printf("%d clients, %d requests (and as many frees) in %.2f s: %.0f requests/s, %d lost\n", kClients,
                kClients * kCalls, seconds, 2 * kClients * kCalls / seconds, kClients * kCalls - ok.load());
    gensym("remote_test_load")->binding = nullptr;
    object_free(target);
}

// Ends the program when a step does not come back within its time (a deadlock fails the test
// instead of hanging it).
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              std::unique_lock hold(lock_);
              // The predicate makes the wait ignore spurious wakeups, and return at once if done_
              // was set before the thread got here. It is false only when the time has run out
              // with done_ still unset.
              if (!cond_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: no return within %d s\n", seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // done_ changes under the lock, so the change cannot fall between the waiter's check
            // and its sleep, where the notification would be missed.
            std::lock_guard hold(lock_);
            done_ = true;
        }
        cond_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    bool done_ = false;
    // Declared last because members are built in declaration order: the thread starts using the
    // mutex, the condition and the flag as soon as it is constructed.
    std::thread thread_;
};

TEST_F(RemoteServer, RestartAndStopWithAPeerStillThere)
{
    auto* x = static_cast<kiv::remote::t_kivserver*>(kivserver_instance());
    // Requests are queued from another thread while this one sleeps, so the size is read under the
    // queue's own lock.
    auto queued = [x] {
        std::lock_guard hold(x->st->lock);
        return x->st->queue.size();
    };
    struct Case {
        const char* what;
        bool wait_for_reply;  // else the request is still queued when the server restarts
        std::function<void()> act;
    };
    atom port;
    atom_setlong(&port, port_);
    const Case cases[] = {
        {"restart with a request queued", false, [&] { kivserver_startkivserver(1, &port); }},
        {"restart with an answered peer still connected", true, [&] { kivserver_startkivserver(1, &port); }},
        {"stop with a request queued", false, [x] { object_method(x, gensym("stop")); }},
        {"stop with an answered peer still connected", true, [x] { object_method(x, gensym("stop")); }},
    };
    for (const Case& c : cases) {
        // Each case needs a live listener. After a start it appears only once the scheduler has
        // run, so this pumps until the socket really listens.
        ASSERT_TRUE(pump_until([x] {
            auto* l = static_cast<kiv::connections::t_tcpconnection*>(static_cast<void*>(x->st->listener));
            return l && l->state->socket->is_listener();
        })) << c.what;
        kiv::connections::KivStreamSocket peer;
        ASSERT_TRUE(peer.connect("127.0.0.1", port_, 10000)) << c.what;
        const std::string request = "remote message object_get \"remote_test_none\"\0\r\n"s;
        ASSERT_EQ(peer.write(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
        if (c.wait_for_reply) {
            // Pumping serves the request. The reply is seen to be ready but is left unread, so the
            // peer is answered and still connected when the server is restarted or stopped.
            ASSERT_TRUE(pump_until([&] { return peer.wait_until_ready(true, 0) == 1; })) << c.what;
        } else {
            // Only sleeps here. Running the scheduler would serve the request, and the case needs
            // it still queued.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (queued() == 0 && std::chrono::steady_clock::now() < end)
                usleep(1000);
            ASSERT_EQ(queued(), 1u) << c.what;
        }
        {
            Watchdog guard(60);
            c.act();
        }
        // The peer was answered (or its connection closed) and nothing waits for it.
        char reply[128] = {};
        // The name is unbound, so every case expects the same "not found" reply. The buffer is
        // zeroed and one byte is held back, so the text is always terminated, and the reply's own
        // zero ends the comparison before its line ending.
        EXPECT_GT(peer.read(reply, sizeof reply - 1, false), 0) << c.what;
        EXPECT_STREQ(reply, "remote message object_get_response -1 0") << c.what;
        // The stop cases leave no listener, so the server is started again on the same port for
        // the next case.
        if (std::string(c.what).rfind("stop", 0) == 0)
            kivserver_startkivserver(1, &port);
    }
}

}  // namespace
}  // namespace kiv::test
