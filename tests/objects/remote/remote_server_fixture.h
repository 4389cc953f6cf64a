// A remote-object server of the test process on free loopback ports, and one raw request.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "objects/connections/connection_test_support.h"
#include "remote/server_state.h"

namespace kiv::test {

// A server of this process on free TCP ports, started as "/sms N" on the command line asks.
class RemoteServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test processes run side by side: a pair found free may be taken before the server binds
        // it, so a server that does not begin listening is stopped and started on another pair.
        bool listening = false;
        for (int attempt = 0; attempt < 8 && !listening; attempt++) {
            if (attempt > 0)
                kivserver_stopkivserver();
            port_ = free_port(5000 + static_cast<int>((getpid() * 7 + attempt * 997) % 20000) * 2);
            while (free_port(port_ + 1) != port_ + 1)
                port_ = free_port();
            kivremote_prepare(("kiv /sms " + std::to_string(port_)).c_str(), 2);
            ASSERT_EQ(kivserver_instance(), nullptr);
            symbol* url = kivserver_getremoteurl();
            ASSERT_NE(url, nullptr);
            EXPECT_EQ(std::string(url->name), "kivremote://127.0.0.1:" + std::to_string(port_ + 1));
            // Listening begins on the main thread.
            listening = pump_until(
                [] {
                    auto* x = static_cast<kiv::remote::t_kivserver*>(kivserver_instance());
                    auto* l = static_cast<kiv::connections::t_tcpconnection*>(static_cast<void*>(x->st->listener));
                    return l && l->state->socket->is_listener();
                });
        }
        ASSERT_TRUE(listening);
        self_ = "kivremote://127.0.0.1:" + std::to_string(port_);
    }
    void TearDown() override
    {
        kivserver_stopkivserver();
        kiv::remote::server_limits() = {};
        kivremote_prepare("", 2);
    }

    // One raw request from this (main) thread; the reply's atoms as text.
    std::string raw(const char* selector, const char* args)
    {
        void* c = new_connection("tcpconnection");
        EXPECT_EQ(call(c, "connect", gensym(self_.c_str())), 0);
        std::vector<atom> av = parse(args);
        EXPECT_EQ(kivremote_sendmessage(c, gensym(selector), static_cast<long>(av.size()), av.data(), 0, 0, nullptr), 0);
        symbol* s = nullptr;
        long argc = 0;
        atom* argv = nullptr;
        const long err = kivremote_readmessage(c, &s, &argc, &argv, nullptr, nullptr, nullptr);
        object_free(c);
        std::string out = err ? "error" : s->name;
        for (long i = 0; i < argc; i++)
            out += " " + atom_text(argv[i]);
        sysmem_freeptr(argv);
        return out;
    }

    int port_ = 0;
    std::string self_;
};

}  // namespace kiv::test
