// Many clients at once on one TCP listener: every line comes back, in order, and no socket
// is left open.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "objects/connections/connection_test_support.h"

namespace kiv::test {
namespace {

// No state besides the object header, so the handler calls of all clients can share one Echo.
struct Echo {
    object ob;
};

// Sends every line back, until the client goes.
void* echo_handle(Echo*, void* connection)
{
    // A failed read can still hand over text, as when the stream ends inside a line, so the line
    // is freed before the result decides whether to leave the loop.
    for (;;) {
        char* line = nullptr;
        long length = 0;
        const long r = call(connection, "readline", &line, &length);
        if (r == 0) {
            // For "0:5\r\n" the read gives "0:5" with length 3, and 4 bytes go back, the last one
            // the newline.
            line[length] = '\n';  // the terminator's place
            call(connection, "write", line, reinterpret_cast<void*>(length + 1));
        }
        sysmem_freeptr(line);
        if (r != 0)
            break;
    }
    // The handler owns the connection it was given and has to free it itself.
    object_free(connection);
    return nullptr;
}

TEST(ConnectionLoad, ManyClientsEchoInOrder)
{
    constexpr int kClients = 32;
    constexpr int kLines = 200;
    // Static, so the class is registered once even when the test is repeated in one process.
    static kivclass* k = [] {
        kivclass* c = class_new("connections_test_echo", nullptr, nullptr, sizeof(Echo), nullptr, 0);
        class_addmethod(c, to_method(&echo_handle), "handleconnection", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    const int before = open_descriptors();
    void* echo = object_alloc(k);
    void* listener = new_connection("tcpconnection");
    atom port;
    // Port 0 lets the system choose a free port, which is read back from the socket below.
    atom_setlong(&port, 0);
    ASSERT_EQ(start_listening(listener, port, echo), 0);
    const std::string address =
        "127.0.0.1:" + std::to_string(static_cast<kiv::connections::t_tcpconnection*>(listener)->state->socket->port());
    std::atomic<int> received{0};
    std::atomic<int> wrong{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; i++)
        clients.emplace_back([&, i] {
            void* c = new_connection("tcpconnection");
            if (call(c, "connect", gensym(address.c_str())) != 0) {
                // Counted once for the whole client. Returning here is fine for the threads, as
                // the writer has not been started yet.
                wrong++;
                object_free(c);
                return;
            }
            // Writes run ahead of reads by a few lines, so both directions are busy at once.
            std::thread writer([&, c] {
                for (int n = 0; n < kLines; n++) {
                    std::string text = std::to_string(i) + ":" + std::to_string(n) + "\r\n";
                    call(c, "write", text.data(), reinterpret_cast<void*>(text.size()));
                }
            });
            // Each line must carry exactly the next number, so one lost or swapped line shows up
            // as wrong.
            for (int n = 0; n < kLines; n++) {
                char* line = nullptr;
                long length = 0;
                if (call(c, "readline", &line, &length) == 0 &&
                    std::string(line, length) == std::to_string(i) + ":" + std::to_string(n))
                    received++;
                else
                    wrong++;
                sysmem_freeptr(line);
            }
            // The writer still uses c, so it has to end before the connection is freed.
            writer.join();
            object_free(c);
        });
    for (auto& t : clients)
        t.join();
    // Taken before the teardown, so the rate covers only connecting and echoing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    object_free(listener);  // joins the echo threads, which end as their clients went
    // Freed after the listener, because the echo threads run with this object until they are
    // joined.
    object_free(echo);
    // 32 clients with 200 lines each make 6400 lines.
    EXPECT_EQ(received.load(), kClients * kLines);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(open_descriptors(), before);
    std::printf("%d clients x %d lines echoed in %.3f s: %.0f messages/s each way, %d lost or out of order\n",
                kClients, kLines, seconds, kClients * kLines / seconds, kClients * kLines - received.load());
}

}  // namespace
}  // namespace kiv::test
