// The remote-object server: a listener whose connections read one request each, queue it for
// the main thread and wait there until it has been answered.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/method_cast.h"
#include "remote/server_state.h"
#include "remote/wire.h"

using kiv::objects::as_method;

namespace kiv::remote {
namespace {

// Runs the server side of remote calls on two kinds of thread. A connection thread enters
// server_handleconnection(), reads and parses a request, queues a context and blocks on that
// context's own condition. The main thread takes contexts from the queue in
// kivserver_serviceconnections(), dispatches them in process_context() and sets done, which
// releases the connection thread. Once the client has gone, the context moves to the finished list
// for the main thread to free. ServerState's lock guards the queue, the active set and the
// finished list, and closing tells new connections to give up.
t_kivserver* g_server = nullptr;               // main thread writes; connection threads read
t_kivservercontext* g_current = nullptr;       // main thread only
std::atomic<long> g_mode{2};
std::string g_commandline;
// Calls to kivserver_serviceconnections() in progress, counted for the trace output only.
long g_nesting = 0;

constexpr const char* kDefaultSocket = "jqv64_8.6.4";
constexpr const char* kDefaultListenSocket = "jqv64_8.6.4_LS";

// Declared early because server_class() names it as a template argument, while its body needs the
// methods defined further down.
kivclass* make_server_class();

kivclass* server_class()
{
    return connections::nobox_class<make_server_class>();
}

// Refuses new connections, answers what is queued and ends every connection thread (a peer
// that keeps its connection open after its reply is disconnected).
void close_connections(t_kivserver* x)
{
    ServerState* st = x->st;
    {
        std::lock_guard hold(st->lock);
        st->closing = true;
    }
    for (;;) {
        // Connection threads stay blocked until their queued request is answered, so active could
        // not empty without this. It runs before the lock is taken because it takes the same lock
        // itself.
        kivserver_serviceconnections(0);
        std::unique_lock hold(st->lock);
        if (st->active.empty() && st->queue.empty())
            break;
        // Repeated on each pass, since a thread may go into another blocking socket call after an
        // earlier wake. Holding the lock keeps the connections in the set from being freed
        // meanwhile.
        for (connections::t_tcpconnection* c : st->active)
            c->state->socket->wake();
        st->cond.wait_for(hold, std::chrono::milliseconds(5));
    }
}

void stop_listener(t_kivserver* x)
{
    if (!x->st->listener)
        return;
    close_connections(x);
    object_method(x->st->listener, gensym("stoplistening"));
    object_free(x->st->listener);
    x->st->listener = nullptr;
}

// On the main thread: the listener starts listening on what "start" chose.
void server_listen_now(void* arg)
{
    auto* x = static_cast<t_kivserver*>(arg);
    // The listener may have been stopped between start and this deferred call.
    if (!x->st->listener)
        return;
    atom a[2] = {x->st->listen_where, {}};
    atom_setobj(&a[1], x);
    // The limit is copied before listening begins, so a later change to it counts only from the
    // next start.
    static_cast<connections::t_tcpconnection*>(static_cast<void*>(x->st->listener))->state->max_connections =
        server_limits().max_connections;
    object_method(x->st->listener, gensym("startlistening"), gensym("startlistening"), 2L, a);
}

void server_start(t_kivserver* x, symbol*, long argc, atom* argv)
{
    stop_listener(x);
    // stop_listener() may just have set this, and a server stopped earlier still has it set. Left
    // true, it would make every new connection be refused.
    x->st->closing = false;
    atom where{};
    char url[64];
    if (argc > 0 && argv && argv[0].a_type == atomtype_long) {
        const t_atom_long n = argv[0].a_w.w_long;
        atom_setlong(&x->startparam, n);
        // The two ends use neighbouring ports. Given 7000, mode 1 listens on 7001 and expects the
        // peer on 7000; any other mode listens on 7000 and expects the peer on 7001.
        const t_atom_long listen = g_mode == 1 ? n + 1 : n;
        const t_atom_long peer = g_mode == 1 ? n : n + 1;
        atom_setlong(&where, listen);
        std::snprintf(url, sizeof url, "kivremote://127.0.0.1:%ld", static_cast<long>(peer));
        x->st->remote_url = gensym(url);
        // Writes the port actually listened on back into the caller's atom, while startparam keeps
        // the number that was passed in.
        if (g_mode == 1)
            atom_setlong(&argv[0], n + 1);
    } else {
        atom_setsym(&x->startparam, gensym(kDefaultSocket));
        const bool standard = g_mode == 1 || g_mode == 2;
        atom_setsym(&where, gensym(standard ? kDefaultListenSocket : kDefaultSocket));
        x->st->remote_url = gensym(standard ? kDefaultSocket : kDefaultListenSocket);
    }
    x->st->listener = static_cast<object*>(object_new_list(gensym("nobox"), gensym("tcpconnection"), 0, nullptr));
    if (!x->st->listener)
        return;
    x->st->listen_where = where;
    // Only schedules the listening; server_listen_now() does it later on the main thread with the
    // address stored above.
    qelem_set(x->st->listen);
}

// Keeps the listener object, unlike stop_listener(), and leaves closing set, so connections are
// refused until the next start.
void* server_stop(t_kivserver* x)
{
    if (!x->st->listener)
        return connections::as_result(-1);
    close_connections(x);
    return object_method(x->st->listener, gensym("stoplistening"));
}

std::chrono::steady_clock::time_point after_ms(int ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

long server_handleconnection(t_kivserver* x, connections::t_tcpconnection* connection)
{
    kivremote_cpost(0, "kivserver_handleconnection: x=%p connection=%p\n", static_cast<void*>(x),
                    static_cast<void*>(connection));
    ServerState* st = x->st;
    {
        // Testing closing and joining the active set under one lock means close_connections()
        // either sees this connection or the connection sees closing.
        std::lock_guard hold(st->lock);
        if (st->closing) {
            object_free(connection);
            return -1;
        }
        st->active.insert(connection);
    }
    // The connection leaves the active set before it is freed, because close_connections() wakes
    // the sockets of that set's members.
    auto drop = [st, connection] {
        {
            std::lock_guard hold(st->lock);
            st->active.erase(connection);
            st->cond.notify_all();
        }
        object_free(connection);
        return -1;
    };
    // The whole request must arrive before one deadline, however slowly its bytes trickle.
    connection->state->deadline = after_ms(server_limits().request_ms);
    ReadMessage m;
    m.transient_names = true;
    if (read_peer_message(connection, m, true) != 0)
        return drop();
    const long peer = connection->state->socket->peer_process();
    // A negative process number means a local call to current_peer() and its users, so a request
    // without a known process must not get as far as the queue.
    if (peer < 0) {
        kivlogger_log(nullptr, 3, "kivserver: refused a request whose process cannot be told");
        sysmem_freeptr(m.content);
        return drop();
    }
    long argc = 0;
    atom* argv = nullptr;
    auto* c = static_cast<t_kivservercontext*>(object_alloc(kivservercontext_class()));
    if (!c || parse_request(m.s, m.args, &argc, &argv) != 0) {
        sysmem_freeptr(m.content);
        if (c)
            object_free(c);
        return drop();
    }
    // From here the context holds the arguments and the content, and process_context() frees both
    // after the answer.
    c->server = x;
    c->connection = connection;
    c->peer = peer;
    c->request_name = new std::string(std::move(m.selector));
    c->request_args = new std::string(std::move(m.args));
    c->selector = m.s;
    c->argc = argc;
    c->argv = argv;
    c->flags = m.flags;
    c->contentlength = m.contentlength;
    c->content = m.content;
    c->lock = new std::mutex;
    c->cond = new std::condition_variable;
    {
        std::lock_guard hold(st->lock);
        st->queue.push_back(c);
        // Two ways to reach the main thread: the qelem when it is idle, the condition when it
        // waits in close_connections().
        qelem_set(st->service);
        st->cond.notify_all();
    }
    {
        std::unique_lock hold(*c->lock);
        // The predicate covers an answer finished before this wait begins.
        c->cond->wait(hold, [c] { return c->done; });
    }
    kivremote_cpost(0, "kivserver_handleconnection: x=%p connection=%p msc=%p waitcompletion returned\n",
                    static_cast<void*>(x), static_cast<void*>(connection), static_cast<void*>(c));
    // A peer that stays connected after its reply is dropped after a while.
    connection->state->deadline = after_ms(server_limits().idle_ms);
    object_method(connection, gensym("waitforclientdisconnect"));
    kivremote_cpost(0, "kivserver_handleconnection: x=%p connection=%p msc=%p waitforclientdisconnect returned\n",
                    static_cast<void*>(x), static_cast<void*>(connection), static_cast<void*>(c));
    // Under the lock: close_connections() may be waking this connection's socket.
    std::lock_guard hold(st->lock);
    object_method(connection, gensym("disconnect"));
    // Once the lock is released the main thread may free the context, so c must not be touched
    // after this. Listing it as finished and leaving the active set happen under one lock, so an
    // empty active set means every finished context is already listed.
    st->finished.push_back(c);
    st->active.erase(connection);
    qelem_set(st->service);
    st->cond.notify_all();
    return 0;
}

void* server_handleconnection_method(t_kivserver* x, connections::t_tcpconnection* connection)
{
    return connections::as_result(server_handleconnection(x, connection));
}

void free_finished(ServerState* st)
{
    std::vector<t_kivservercontext*> done;
    {
        std::lock_guard hold(st->lock);
        // Takes the list under the lock and frees outside it, so connection threads need not wait
        // for the destructors.
        done.swap(st->finished);
    }
    for (t_kivservercontext* c : done) {
        kivremote_cpost(0, "kivservercontext_free: x=%p\n", static_cast<void*>(c));
        object_free(c);
    }
}

void service_qfn(void*)
{
    kivserver_serviceconnections(0);
}

void* server_new()
{
    auto* x = static_cast<t_kivserver*>(object_alloc(server_class()));
    if (!x)
        return nullptr;
    x->st = new ServerState;
    // Both callbacks run on the main thread; other threads only set the qelem.
    x->st->service = qelem_new(x, &service_qfn);
    x->st->listen = qelem_new(x, &server_listen_now);
    return x;
}

// Answers what is still queued (each with -1 when its connection is gone) until no
// connection thread is left, then stops the listener.
void server_free(t_kivserver* x)
{
    ServerState* st = x->st;
    if (!st)
        return;
    // Wakes the listener's socket first, so that a blocking call there does not hold up the
    // shutdown below.
    if (st->listener)
        static_cast<connections::t_tcpconnection*>(static_cast<void*>(st->listener))->state->socket->wake();
    close_connections(x);
    // The last connection may have finished after the final service pass, so its context is still
    // waiting to be freed.
    free_finished(st);
    stop_listener(x);
    qelem_free(st->service);
    qelem_free(st->listen);
    // Cleared only now, because close_connections() serves the queue through current_server() and
    // needs it to find this server.
    if (g_server == x)
        g_server = nullptr;
    delete st;
    x->st = nullptr;
}

kivclass* make_server_class()
{
    // There is no constructor here; instances come from server_new(), which also creates the
    // ServerState.
    kivclass* c = class_new("kivserver", nullptr, as_method(&server_free), sizeof(t_kivserver), nullptr, 0, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, as_method(&server_start), "start", atomtype_cant, 0);
    class_addmethod(c, as_method(&server_stop), "stop", atomtype_cant, 0);
    class_addmethod(c, as_method(&server_handleconnection_method), "handleconnection", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("startparam", gensym("atom"), 0, nullptr, nullptr,
                                     offsetof(t_kivserver, startparam)));
    return c;
}

void free_server_at_quit(void*)
{
    kivserver_stopkivserver();
}

}  // namespace

ServerLimits& server_limits()
{
    static ServerLimits limits;
    return limits;
}

// The acquire load pairs with the release store in kivserver_new(), so a thread that sees the
// pointer also sees the state set up before it.
t_kivserver* current_server()
{
    return __atomic_load_n(&g_server, __ATOMIC_ACQUIRE);
}

long remote_mode()
{
    return g_mode;
}

const std::string& remote_commandline()
{
    return g_commandline;
}

t_kiv_err reply(t_kivservercontext* c, const char* selector, long argc, atom* argv, t_atom_long contentlength,
                const char* content)
{
    // Set before sending, so a failed send is not followed by the fallback reply in
    // process_context().
    c->replied = true;
    const t_kiv_err err = send_message(c->connection, selector, argc, argv, 0, contentlength, content);
    if (err)
        c->reply_failed = true;
    return err;
}

void process_context(t_kivservercontext* c)
{
    // A handler that reads a message on the main thread may serve another request inside this one.
    // Saving and restoring the pointer gives current_peer() and kivserver_getcontent() the right
    // request again afterwards.
    t_kivservercontext* previous = g_current;
    g_current = c;
    atom rv{};
    // The selector comes from the peer, so only names that is_request() accepts are dispatched as
    // methods of the context.
    if (is_request(c->selector))
        object_method_typed(c, c->selector, c->argc, c->argv, &rv);
    if (!c->replied) {
        // Unknown requests are answered, so the client never waits for nothing.
        atom err;
        atom_setlong(&err, -1);
        // A request "foo" left unanswered gets "foo_response" with -1. The name comes from the
        // text kept in the context.
        const std::string name = (c->request_name ? *c->request_name : std::string()) + "_response";
        reply(c, name.c_str(), 1, &err, 0, nullptr);
    }
    // A reply that could not be sent closes the connection, so the client stops waiting.
    if (c->reply_failed)
        c->connection->state->socket->wake();
    g_current = previous;
    sysmem_freeptr(c->argv);
    c->argv = nullptr;
    c->argc = 0;
    sysmem_freeptr(c->content);
    c->content = nullptr;
    c->contentlength = 0;
    // Comes last, since it releases the connection thread. The context itself survives, as it is
    // freed only after that thread has listed it as finished.
    std::lock_guard hold(*c->lock);
    c->done = true;
    c->cond->notify_all();
}

long current_peer()
{
    return g_current ? g_current->peer : -1;
}

}  // namespace kiv::remote

using namespace kiv::remote;

extern "C" {

long kivremote_trace_mode()
{
    return g_mode;
}

KIV_EXPORT void kivremote_init(void)
{
    kiv::connections::tcpconnection_class();
    kiv::connections::namedpipeconnection_class();
    kiv::connections::namedpipewrapper_class();
    kivservercontext_class();
    server_class();
    client_init();
}

// Has to run before the server starts or the remote URL is asked for: server_start() chooses its
// addresses by the mode, and kivserver_getremoteurl() searches this command line.
KIV_EXPORT void kivremote_prepare(const char* commandline, long mode)
{
    g_commandline = commandline ? commandline : "";
    g_mode = mode;
    kivremote_init();
}

KIV_EXPORT void* kivserver_new(void)
{
    auto* x = static_cast<t_kivserver*>(server_new());
    if (!x)
        return nullptr;
    // Published only once server_new() has built the whole object, since other threads may pick it
    // up at once.
    __atomic_store_n(&g_server, x, __ATOMIC_RELEASE);
    gensym("s_kivserver_instance")->binding = x;
    quittask_install(free_server_at_quit, nullptr);
    return x;
}

KIV_EXPORT void* kivserver_instance(void)
{
    return current_server();
}

KIV_EXPORT void kivserver_serviceconnections(long nested)
{
    t_kivserver* x = current_server();
    if (!x || !x->st)
        return;
    ++g_nesting;
    kivremote_cpost(0, "kivserver_serviceconnections: fromread=%s entercount=%ld\n", nested ? "true" : "false",
                    g_nesting);
    ServerState* st = x->st;
    // The lock is dropped while a request runs, so the queue may change and each search starts
    // again from the front. With A (flag bit 0 set) before B (clear), a nested call answers B and
    // leaves A queued for a call with 0.
    for (;;) {
        t_kivservercontext* c = nullptr;
        {
            std::lock_guard hold(st->lock);
            for (auto it = st->queue.begin(); it != st->queue.end(); ++it)
                if (!nested || !((*it)->flags & 1)) {
                    c = *it;
                    st->queue.erase(it);
                    break;
                }
        }
        if (!c)
            break;
        process_context(c);
    }
    if (!nested)
        free_finished(st);
    --g_nesting;
}

// The buffer still belongs to the request being answered and is freed when process_context() ends,
// so a handler that needs it longer must copy it. Outside a request the outputs are cleared and
// the result is -1.
KIV_EXPORT t_kiv_err kivserver_getcontent(t_atom_long* contentlength, char** content)
{
    if (!g_current) {
        if (contentlength)
            *contentlength = 0;
        if (content)
            *content = nullptr;
        return -1;
    }
    if (contentlength)
        *contentlength = g_current->contentlength;
    if (content)
        *content = g_current->content;
    return 0;
}

KIV_EXPORT t_kiv_err kivserver_startkivserver(long argc, atom* argv)
{
    kivremote_init();
    void* x = current_server();
    // An existing server is reused; its "start" method stops the old listener before making a new
    // one.
    if (!x)
        x = kivserver_new();
    if (!x)
        return -1;
    object_method(x, gensym("start"), gensym("start"), argc, argv);
    return 0;
}

KIV_EXPORT void kivserver_stopkivserver(void)
{
    t_kivserver* x = current_server();
    if (!x)
        return;
    // Removed first, so the quit task does not run for a server that is already gone.
    quittask_remove2(free_server_at_quit, nullptr);
    gensym("s_kivserver_instance")->binding = nullptr;
    object_free(x);
}

KIV_EXPORT symbol* kivserver_getremoteurl(void)
{
    if (t_kivserver* x = current_server())
        return x->st->remote_url;
    const size_t at = g_commandline.find("/sms ");
    if (at == std::string::npos)
        return nullptr;
    std::string rest = g_commandline.substr(at + 5);
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* text = rest.data();
    long n = 0;
    atom a{};
    if (!readatom(token.data(), &text, &n, static_cast<long>(rest.size()), &a))
        return nullptr;
    object* app = static_cast<object*>(gensym("kiv")->binding);
    // The application object gets the first chance to start the server if it has a method for
    // that; otherwise it is started directly.
    static symbol* const s_start = gensym("startkivserver");
    if (app && !object_isnogood(app) && object_getmethod(app, s_start) != reinterpret_cast<method>(method_false))
        object_method_typed(app, s_start, 1, &a, nullptr);
    else
        kivserver_startkivserver(1, &a);
    // Looked up again, because the start may have gone through the application object and its
    // result is not checked.
    t_kivserver* x = current_server();
    return x ? x->st->remote_url : nullptr;
}

}  // extern "C"
