// "tcpconnection": a byte stream over TCP or a local socket, with an optional listen thread.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "common/method_cast.h"
#include "connections/connection_classes.h"
#include "connections/connection_common.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::connections {
namespace {

constexpr int kConnectTimeoutMs = 100;
constexpr size_t kMaxAddress = 2047;

// The static is set on first call, not at program load, and C++ initialises it once even when
// several handler threads arrive together.
symbol* s_handleconnection()
{
    static symbol* const s = gensym("handleconnection");
    return s;
}

long tcp_connect(t_tcpconnection* x, symbol* address)
{
    if (!x || !x->state || !address || !address->name[0])
        return -1;
    std::string text = address->name;
    if (const size_t at = text.find("://"); at != std::string::npos)
        text = text.substr(at + 3);
    if (text.size() > kMaxAddress)
        text.resize(kMaxAddress);
    KivStreamSocket& socket = *x->state->socket;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        long port = 0;
        // The port must start with a number from 1 to 65535; 0, which a listener may use to ask
        // for a free port, is no target to connect to.
        if (std::sscanf(text.c_str() + colon + 1, "%ld", &port) != 1 || port <= 0 || port > 65535)
            return -1;
        return socket.connect(text.substr(0, colon), static_cast<int>(port), kConnectTimeoutMs) ? 0 : -1;
    }
    const std::string path = socket_path(text, x->wantsprefix != 0);
    kivremote_cpost(0, "tcpconnection_connect: calling connect\n");
    const bool ok = !path.empty() && socket.connect_local(path, kConnectTimeoutMs);
    kivremote_cpost(0, ok ? "tcpconnection_connect: succeeded\n" : "tcpconnection_connect: failed!\n");
    return ok ? 0 : -1;
}

long tcp_disconnect(t_tcpconnection* x)
{
    if (!x->state)
        return -1;
    x->state->socket->close();
    return 0;
}

// Ends the listen thread, then waits for the handlers. The join_all() below runs even when no
// listen thread exists. Called by a handler on the listen thread, it only signals the stop,
// because a thread cannot join itself.
long tcp_stoplistening(t_tcpconnection* x)
{
    TcpState* st = x->state;
    if (!st)
        return 0;
    if (st->listen_thread.joinable()) {
        // The flag is raised before the wake-up: the loop tests it after the accept returns, and
        // if it were still clear the loop would go back to waiting.
        st->stop = 1;
        st->socket->wake();
        // A handler running on the listen thread: the thread ends when the handler returns.
        if (st->listen_thread.get_id() == std::this_thread::get_id())
            return 0;
        // The close comes after the join because the loop goes on using the socket until it
        // leaves.
        st->listen_thread.join();
        st->socket->close();
    }
    st->handlers.join_all();
    return 0;
}

// How long a read may wait now: the read time-out, shortened to what is left before the
// deadline (negative: without limit).
int wait_limit(const TcpState& st)
{
    // time_point::max() stands for no deadline; the read time-out then applies as it is, negative
    // values included.
    if (st.deadline == std::chrono::steady_clock::time_point::max())
        return st.read_timeout_ms;
    // Rounds up, so that 0.4 ms left gives a wait of 1 ms; rounding down would give 0 and end the
    // read before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(st.deadline - std::chrono::steady_clock::now());
    const int ms = left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT32_MAX));
    // With 1200.3 ms left, a read time-out of 5000 or -1 gives 1201, and one of 300 stays 300. The
    // cap at INT32_MAX keeps a distant deadline from wrapping in the cast to int.
    return st.read_timeout_ms < 0 ? ms : std::min(ms, st.read_timeout_ms);
}

// Whether the deadline has passed: a peer whose bytes keep coming is cut off there too.
bool past_deadline(const TcpState& st)
{
    return st.deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= st.deadline;
}

// Neither caller uses the connection after this call, so it passes to the handler.
void handle(object* handler, t_tcpconnection* connection)
{
    object_method(handler, s_handleconnection(), connection);
}

// Body of the listen thread: accepts a peer, wraps it in a connection object and passes it to the
// handler, until the stop flag is seen. It reads x and its state throughout, so both must outlive
// it.
void tcp_listenthread(t_tcpconnection* x)
{
    name_this_thread("tcp_listener");
    TcpState* st = x->state;
    bool full = false;  // the cap was reached: one message per burst
    while (!st->stop.load()) {
        std::string refused;
        // At the cap, peers are closed as they come, before anything is looked up for them.
        bool at_cap = false;
        // The callback also records its answer in at_cap, which tells the loop afterwards whether
        // a null peer was due to the cap. A max_connections of 0 means no cap; with 8, peers are
        // turned away while 8 or more handlers run.
        std::unique_ptr<KivStreamSocket> peer = st->socket->wait_for_next_connection(&refused, [st, &at_cap] {
            at_cap = st->max_connections && st->handlers.running() >= st->max_connections;
            return at_cap;
        });
        kivremote_cpost(0, "tcpconnection_listenthread: returned %p from waitForNextConnection\n",
                        static_cast<void*>(peer.get()));
        if (at_cap && !full)
            kivlogger_log(nullptr, 3, "tcpconnection: %zu connections are served; refusing more",
                          st->max_connections);
        // Remembers the last answer, so the message above appears only on the change from below
        // the cap to at the cap. It can appear again after a round that found room.
        full = at_cap;
        if (!refused.empty())
            kivlogger_log(nullptr, 3, "tcpconnection: refused %s", refused.c_str());
        if (!peer) {
            // Null with no stop, refusal or cap leaves a failed accept. The pause keeps a failure
            // that repeats at once from spinning the thread.
            if (!st->stop.load() && refused.empty() && !at_cap)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Ownership of the peer moves into the call; if no object can be made, the socket is
        // destroyed with the parameter.
        t_tcpconnection* c = tcpconnection_adopt(std::move(peer), x->handler);
        if (!c)
            continue;
        // Immediate mode runs the handler on this thread, so no further peer is accepted until it
        // returns, and it is not started through st->handlers, whose count the cap is compared
        // with.
        if (x->handleimmediate) {
            kivremote_cpost(0, "tcpconnection_listenthread: calling handleconnection\n");
            handle(x->handler, c);
            continue;
        }
        kivremote_cpost(0, "tcpconnection_listenthread: calling systhread_create\n");
        // The worker captures the handler pointer and the connection, not x, so it needs nothing
        // from the listener object.
        object* handler = x->handler;
        if (!st->handlers.start([handler, c] { handle(handler, c); })) {
            kivremote_cpost(0, "tcpconnection_listenthread: systhread_create returned error %x\n", 1);
            // No handler will take this connection over, so it is freed here.
            object_free(c);
        }
    }
}

// The first atom chooses the transport: a non-empty symbol names a local socket, otherwise it is
// read as a TCP port on loopback. The second gives the handler. Both are checked before the old
// listener is stopped, so a malformed request leaves that one running; a failure further down
// leaves none.
long tcp_startlistening(t_tcpconnection* x, symbol*, long argc, atom* argv)
{
    if (!x->state || argc < 2 || !argv || !listen_handler(argv[1]))
        return -1;
    tcp_stoplistening(x);
    TcpState* st = x->state;
    if (st->listen_thread.joinable())  // asked by a handler on the listen thread
        return -1;
    // Flag and handler are set while no listen thread exists, since the new thread reads both as
    // soon as it runs.
    st->stop = 0;
    x->handler = listen_handler(argv[1]);
    KivStreamSocket& socket = *st->socket;
    const symbol* name = atom_getsym(&argv[0]);
    bool ok = false;
    if (argv[0].a_type == atomtype_symbol && name && name->name[0]) {
        const std::string path = socket_path(name->name, x->wantsprefix != 0);
        ok = !path.empty() && socket.create_local_listener(path);
        if (ok)
            kivlogger_log(nullptr, 2, "tcpconnection: listening on the local socket %s", path.c_str());
    } else {
        const auto port = static_cast<int>(atom_getlong(&argv[0]));
        ok = socket.create_listener("127.0.0.1", port);
        // Logs the socket's own port because a request for port 0 is bound to a free one.
        if (ok)
            kivlogger_log(nullptr, 2, "tcpconnection: listening on 127.0.0.1:%d", socket.port());
    }
    if (!ok)
        return -1;
    // std::thread throws when no thread can be started. The listener is closed then, or it would
    // stay bound with nobody accepting.
    try {
        st->listen_thread = std::thread(tcp_listenthread, x);
    } catch (...) {
        socket.close();
        return -1;
    }
    return 0;
}

long tcp_isconnected(t_tcpconnection* x)
{
    return x->state && x->state->socket->is_connected() ? 1 : 0;
}

// The upper bound on count exists because the socket takes an int; a larger long would be cut by
// the cast.
long tcp_write(t_tcpconnection* x, const char* bytes, long count)
{
    if (!x->state)
        return 0;
    KivStreamSocket& socket = *x->state->socket;
    if (!socket.is_connected() || socket.is_listener() || !bytes || count < 0 || count > INT32_MAX)
        return -1;
    return socket.write(bytes, static_cast<int>(count));
}

// Takes what the socket has (at least one byte, waiting within the limits) into the pending
// bytes; false at the end of the stream, on an error or when the wait is over.
bool fill_pending(TcpState& st)
{
    // The buffer is reset only when every byte was consumed. Unread bytes keep their place and new
    // ones are appended behind them.
    if (st.pending_at == st.pending.size()) {
        st.pending.clear();
        st.pending_at = 0;
    }
    if (past_deadline(st) || st.socket->wait_until_ready(true, wait_limit(st)) != 1)
        return false;
    char chunk[4096];
    const int n = st.socket->read(chunk, sizeof chunk, false);
    if (n <= 0)
        return false;
    st.pending.append(chunk, static_cast<size_t>(n));
    return true;
}

// Takes the bytes tcp_readline() left over first, then reads straight into the caller's buffer
// until count is reached or the stream, a wait or the deadline ends. Asked for 100 with 30 pending
// and 50 more arriving in time, it returns 80.
long tcp_read(t_tcpconnection* x, char* buffer, long count)
{
    if (!x->state || !buffer || count < 0 || count > INT32_MAX)
        return -1;
    TcpState& st = *x->state;
    long done = 0;
    if (st.pending_at < st.pending.size()) {
        const size_t n = std::min(static_cast<size_t>(count), st.pending.size() - st.pending_at);
        std::memcpy(buffer, st.pending.data() + st.pending_at, n);
        st.pending_at += n;
        done = static_cast<long>(n);
    }
    KivStreamSocket& socket = *st.socket;
    while (done < count) {
        // The read time-out starts afresh for each chunk, so a slow but steady peer is bounded in
        // total only by the deadline.
        if (past_deadline(st) || socket.wait_until_ready(true, wait_limit(st)) != 1)
            break;
        const int n = socket.read(buffer + done, static_cast<int>(count - done), false);
        if (n <= 0)
            break;
        done += n;
    }
    // -1 means that nothing at all arrived; end of stream, time-out and error look the same to the
    // caller. A request for 0 bytes succeeds with 0.
    return done > 0 || count == 0 ? done : -1;
}

long tcp_readline(t_tcpconnection* x, char** line, long* length)
{
    if (!line || !length)
        return -1;
    *line = nullptr;
    *length = 0;
    if (!x->state)
        return -1;
    TcpState& st = *x->state;
    // The socket is read a chunk at a time; what follows the line waits for the next read.
    return read_line(
        [&st](char& c) {
            // Refills only when the pending bytes are used up; -1 tells read_line() that no
            // further byte will come, for whatever reason.
            if (st.pending_at == st.pending.size() && !fill_pending(st))
                return -1;
            c = st.pending[st.pending_at++];
            return 1;
        },
        false, line, length);
}

// Reads and discards input until the peer closes, an error occurs or the waiting time runs out.
// The result is 0 in each case, so it does not tell the caller which one it was.
long tcp_waitforclientdisconnect(t_tcpconnection* x)
{
    if (!x->state || !x->state->socket->is_connected())
        return 0;
    KivStreamSocket& socket = *x->state->socket;
    char c[256];
    while (!past_deadline(*x->state) && socket.wait_until_ready(true, wait_limit(*x->state)) == 1 &&
           socket.read(c, sizeof c, false) > 0) {
    }
    return 0;
}

t_tcpconnection* tcp_alloc(object* handler, char wantsprefix)
{
    auto* x = static_cast<t_tcpconnection*>(object_alloc(tcpconnection_class()));
    if (!x)
        return nullptr;
    x->state = new (std::nothrow) TcpState;
    if (!x->state) {
        // tcp_free() accepts an object whose state is still null.
        object_free(x);
        return nullptr;
    }
    x->handler = handler;
    x->handleimmediate = 0;
    x->wantsprefix = wantsprefix;
    return x;
}

void* tcp_new(symbol*, long, atom*)
{
    return tcp_alloc(nullptr, 1);
}

void tcp_free(t_tcpconnection* x)
{
    if (!x->state)
        return;
    // The listen thread works on this state, so it is stopped before the delete.
    tcp_stoplistening(x);
    delete x->state;
    x->state = nullptr;
}


kivclass* make_tcpconnection_class()
{
    kivclass* c = class_new("tcpconnection", as_method(&tcp_new), as_method(&tcp_free), sizeof(t_tcpconnection),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &untyped<tcp_connect, t_tcpconnection*, symbol*>, "connect", atomtype_cant);
    add_method(c, &untyped<tcp_disconnect, t_tcpconnection*>, "disconnect", atomtype_cant);
    // The one method registered to take a list of atoms; the others have fixed C parameters, which
    // callers must match.
    add_method(c, &untyped<tcp_startlistening, t_tcpconnection*, symbol*, long, atom*>, "startlistening",
               atomtype_gimme);
    add_method(c, &untyped<tcp_stoplistening, t_tcpconnection*>, "stoplistening", atomtype_cant);
    add_method(c, &untyped<tcp_isconnected, t_tcpconnection*>, "isconnected", atomtype_cant);
    add_method(c, &untyped<tcp_write, t_tcpconnection*, const char*, long>, "write", atomtype_cant);
    add_method(c, &untyped<tcp_read, t_tcpconnection*, char*, long>, "read", atomtype_cant);
    add_method(c, &untyped<tcp_readline, t_tcpconnection*, char**, long*>, "readline", atomtype_cant);
    add_method(c, &untyped<tcp_waitforclientdisconnect, t_tcpconnection*>, "waitforclientdisconnect",
               atomtype_cant);
    // Without a setter the value goes straight into the field, which the listen thread reads anew
    // for each peer.
    class_addattr(c, attr_offset_new("handleimmediate", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_tcpconnection, handleimmediate)));
    class_addattr(c, attr_offset_new("wantsprefix", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_tcpconnection, wantsprefix)));
    return c;
}

}  // namespace

kivclass* tcpconnection_class()
{
    return nobox_class<make_tcpconnection_class>();
}

// Wraps an already connected socket, with the prefix option off, whereas tcp_new() switches it on.
// The handler is only stored. On null the socket is gone as well.
t_tcpconnection* tcpconnection_adopt(std::unique_ptr<KivStreamSocket> socket, object* handler)
{
    t_tcpconnection* x = tcp_alloc(handler, 0);
    if (x)
        x->state->socket = std::move(socket);
    return x;
}

}  // namespace kiv::connections
