// The message layer: one message sent or read on a connection. A read on the main thread
// keeps serving the peer's requests while it waits.
#include <chrono>
#include <cstring>
#include <thread>

#include "connections/connection_classes.h"
#include "remote/server_state.h"
#include "remote/wire.h"

namespace kiv::remote {
namespace {


// Sends and reads messages through a connection object, reached only by its "write", "readline"
// and "read" methods. send_message() formats a message, then writes its parts in order and stops
// at the first failure. The reading side wraps the connection in a MessageSource and hands it to
// read_message(). On the main thread kivremote_readmessage() moves that read to a helper thread
// and answers queued requests until the helper sets a shared flag; on other threads it reads
// directly.
long write_all(void* connection, const char* bytes, long count)
{
    static symbol* const s_write = gensym("write");
    return connections::method_result(object_method(connection, s_write, bytes, count)) == count ? 0 : -1;
}

long do_read(void* connection, ReadMessage& m, bool want_content)
{
    static symbol* const s_readline = gensym("readline");
    static symbol* const s_read = gensym("read");
    MessageSource src{
        [connection](char** line, long* length) {
            return connections::method_result(object_method(connection, s_readline, line, length));
        },
        [connection](char* buffer, long count) {
            return connections::method_result(object_method(connection, s_read, buffer, count));
        }};
    return read_message(src, m, want_content);
}

std::atomic<long> g_read_calls{0};

}  // namespace

// Reads on the calling thread without serving the request queue, which suits the server's
// connection threads. A null connection gives -1.
long read_peer_message(void* connection, ReadMessage& m, bool want_content)
{
    return connection ? do_read(connection, m, want_content) : -1;
}

t_kiv_err send_message(void* connection, const char* selector, long argc, atom* argv, t_atom_long flags,
                       t_atom_long contentlength, const char* content)
{
    if (!connection || !selector)
        return -1;
    // A positive length with a null content pointer counts as no content, so nothing is written
    // after the argument line.
    const bool with_content = contentlength > 0 && content;
    std::string header;
    std::string args;
    if (!format_message(selector, argc, argv, flags, contentlength, with_content, header, args))
        return -1;
    kivremote_cpost(0, "kivremote_sendmessage: (%s thread) [%s%s]\n", systhread_ismainthread() ? "main" : "secondary",
                    header.c_str(), args.c_str());
    // Each part goes out only if the ones before it succeeded. With 10 bytes of content the last
    // three writes are CRLF, the 10 bytes and CRLF, while contentlength stays 10 and leaves out
    // the closing pair. A failure midway leaves a partial message on the connection.
    t_kiv_err err = write_all(connection, header.data(), static_cast<long>(header.size()));
    if (!err && !args.empty())
        err = write_all(connection, args.data(), static_cast<long>(args.size()));
    if (!err)
        err = write_all(connection, "\r\n", 2);
    if (!err && with_content) {
        err = write_all(connection, content, static_cast<long>(contentlength));
        if (!err)
            err = write_all(connection, "\r\n", 2);
    }
    kivremote_cpost(0, "kivremote_sendmessage: out err=%d\n", static_cast<int>(err));
    return err;
}

}  // namespace kiv::remote

using namespace kiv::remote;

extern "C" {

KIV_EXPORT t_kiv_err kivremote_sendmessage(void* connection, symbol* s, long argc, atom* argv, t_atom_long flags,
                                           t_atom_long contentlength, const char* content)
{
    return s ? send_message(connection, s->name, argc, argv, flags, contentlength, content) : -1;
}

KIV_EXPORT t_kiv_err kivremote_readmessage(void* connection, symbol** s, long* argc, atom** argv, t_atom_long* flags,
                                           t_atom_long* contentlength, char** content)
{
    const long call = ++g_read_calls;
    ReadMessage m;
    long err = -1;
    if (!systhread_ismainthread()) {
        kivremote_cpost(0, "kivremote_readmessage in(%ld): called on secondary thread\n", call);
        err = connection ? do_read(connection, m, content != nullptr) : -1;
    } else {
        kivremote_cpost(0, "kivremote_readmessage in(%ld): called on main thread\n", call);
        // The read runs on a thread of its own; this thread serves the peer meanwhile.
        std::atomic<bool> done{false};
        std::thread reader([&] {
            err = connection ? do_read(connection, m, content != nullptr) : -1;
            t_kivserver* server = current_server();
            if (server) {
                // Setting the flag under the lock that the waiter holds while testing it keeps the
                // notification from falling between that test and the wait.
                std::lock_guard hold(server->st->lock);
                done = true;
                server->st->cond.notify_all();
            } else {
                done = true;
            }
        });
        while (!done.load()) {
            // The argument 1 marks a nested call, so requests with bit 0 of their flags set stay
            // queued until a later call with 0.
            kivserver_serviceconnections(1);
            t_kivserver* server = current_server();
            if (server) {
                std::unique_lock hold(server->st->lock);
                // A newly queued request signals this condition too but does not satisfy the
                // predicate, so the 5 ms limit is what brings the loop back to serve it.
                server->st->cond.wait_for(hold, std::chrono::milliseconds(5), [&] { return done.load(); });
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // The reader uses err, m and done by reference, so it must end before this frame does. The
        // join also makes its writes to err and m visible here.
        reader.join();
    }
    // Only the selector is cleared on failure; the other outputs get whatever m holds, so callers
    // should test the result first.
    if (s)
        *s = err == 0 ? m.s : nullptr;
    if (argc)
        *argc = m.argc;
    // The argument array passes to the caller, who then has to free it; when the caller did not
    // ask for it, it is freed here.
    if (argv)
        *argv = m.argv;
    else if (m.argv)
        sysmem_freeptr(m.argv);
    if (flags)
        *flags = m.flags;
    if (contentlength)
        *contentlength = m.contentlength;
    if (content)
        *content = m.content;
    kivremote_cpost(0, "kivremote_readmessage out(%ld): err=%d s=%s argc=%d flags=%d contentlength=%d\n", call,
                    static_cast<int>(err), m.s ? m.s->name : "(null)", static_cast<int>(m.argc),
                    static_cast<int>(m.flags), static_cast<int>(m.contentlength));
    return err;
}

}  // extern "C"
