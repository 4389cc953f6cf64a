// The registry across threads: notifications while clients attach, detach or are freed, and
// lookups by name while names are registered and unregistered (run under TSan and ASan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "test_registry_support.h"

using kiv::test::new_probe;
using kiv::test::probe;
using kiv::test::unique_name;

namespace {

// Puts the registry under load from several threads, so that races and late calls into freed
// objects show up. Worker threads notify a server or look names up until an atomic flag stops
// them, while the main thread attaches, detaches, frees or re-registers. Each of those tests sets
// the flag and joins its workers before it frees the objects they use. The last test instead lets
// four threads compete for one name.
constexpr int rounds = 2000;

class RegistryThreads : public ::testing::Test {
protected:
    // Without recording, the probes touch just atomic counters. The log's mutex would otherwise
    // order the threads on each notification and could hide a race.
    void SetUp() override { kiv::test::log().recording = false; }
    void TearDown() override { kiv::test::log().recording = true; }
    symbol* ns = gensym(unique_name("threadns").c_str());
    symbol* name = gensym(unique_name("server").c_str());
};

// Notifies the server until told to stop; returns how many notifications were sent.
t_atom_long notify_until(void* server, const std::atomic<bool>& stop)
{
    t_atom_long sent = 0;
    symbol* msg = gensym("changed");
    while (!stop.load(std::memory_order_acquire)) {
        object_notify(server, msg, nullptr);
        ++sent;
    }
    return sent;
}

TEST_F(RegistryThreads, NotifyingWhileClientsAttachAndDetach)
{
    probe* server = new_probe();
    ASSERT_EQ(object_register(ns, name, server), server);
    std::vector<probe*> clients;
    for (int i = 0; i < 8; ++i)
        clients.push_back(new_probe());
    std::atomic<bool> stop{false};
    std::thread notifier([&] { notify_until(server, stop); });
    for (int r = 0; r < rounds; ++r) {
        probe* c = clients[r % clients.size()];
        object_attach(ns, name, c);
        // Detaching in one round of three leaves a mix: round 0 attaches and detaches client 0,
        // round 8 attaches it again and leaves it. Later rounds also attach clients that are still
        // attached.
        if (r % 3 == 0)
            object_detach(ns, name, c);
    }
    // Some clients are already detached here, so the results are ignored. The counts below prove
    // that none is left.
    for (probe* c : clients)
        object_detach(ns, name, c);
    stop = true;
    notifier.join();
    EXPECT_EQ(kiv::test::client_count(ns, name), 0);
    for (probe* c : clients) {
        EXPECT_EQ(kiv::test::server_count_of(c), 0);
        freeobject(c);
    }
    freeobject(server);
}

TEST_F(RegistryThreads, NotifyingWhileClientsAreFreed)
{
    probe* server = new_probe();
    ASSERT_EQ(object_register(ns, name, server), server);
    std::atomic<bool> stop{false};
    std::thread notifier([&] { notify_until(server, stop); });
    std::thread second([&] { notify_until(server, stop); });
    for (int r = 0; r < rounds; ++r) {
        probe* c = new_probe();
        object_attach(ns, name, c);
        // The notify method writes into the client: a late call into freed memory shows.
        freeobject(c);
    }
    // The notifiers use the server pointer directly, so both must be joined before the server is
    // freed.
    stop = true;
    notifier.join();
    second.join();
    EXPECT_EQ(kiv::test::client_count(ns, name), 0);
    freeobject(server);
}

TEST_F(RegistryThreads, NotifyingWhileTheServerIsUnregistered)
{
    probe* server = new_probe();
    probe* client = new_probe();
    std::atomic<bool> stop{false};
    std::thread notifier([&] { notify_until(server, stop); });
    for (int r = 0; r < rounds / 4; ++r) {
        ASSERT_EQ(object_register(ns, name, server), server);
        object_attach(ns, name, client);
        // Unregistering leaves the server alive, so the notifier may go on using it between rounds
        // while its clients come and go.
        object_unregister(server);
    }
    stop = true;
    notifier.join();
    EXPECT_EQ(kiv::test::server_count_of(client), 0);
    freeobject(client);
    freeobject(server);
}

TEST_F(RegistryThreads, LookupsWhileNamesComeAndGo)
{
    std::atomic<bool> stop{false};
    std::atomic<t_atom_long> found{0};
    auto look = [&] {
        while (!stop.load(std::memory_order_acquire)) {
            if (void* x = object_findregistered(ns, name)) {
                // The name may vanish right after the lookup, but the pointer stays valid because
                // x is freed after both threads are joined.
                EXPECT_FALSE(object_isnogood(x));
                found.fetch_add(1, std::memory_order_relaxed);
            }
            t_atom_long count = 0;
            symbol** names = nullptr;
            // Whether a name is found depends on timing, so failure is accepted. An array that was
            // returned must be freed by this thread.
            if (object_register_getnames(ns, &count, &names) == 0 && names)
                sysmem_freeptr(names);
        }
    };
    std::thread a(look);
    std::thread b(look);
    probe* x = new_probe();
    for (int r = 0; r < rounds; ++r) {
        ASSERT_EQ(object_register(ns, name, x), x);
        object_unregister(x);
    }
    stop = true;
    a.join();
    b.join();
    freeobject(x);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
}

TEST_F(RegistryThreads, RegisteringTheSameNameFromManyThreads)
{
    constexpr int threads = 4;
    std::vector<void*> got(threads);
    std::vector<std::thread> workers;
    // Each thread writes its own slot of a vector sized beforehand, so no lock is needed. The
    // index is captured by value because the loop goes on changing it.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] { got[t] = object_register(ns, name, new_probe()); });
    for (std::thread& w : workers)
        w.join();
    void* registered = object_findregistered(ns, name);
    ASSERT_NE(registered, nullptr);
    for (void* g : got)
        EXPECT_EQ(g, registered);
    // One probe wins and the other three are same-class collisions, each adding a registration to
    // the winner: 1 + 3 = 4. Four frees are then needed to destroy it.
    EXPECT_EQ(kiv::test::registrations(ns, name), threads);
    for (int t = 0; t < threads; ++t)
        freeobject(registered);
    EXPECT_EQ(object_findregistered(ns, name), nullptr);
}

}  // namespace
