// "namedpipeconnection" (the connection selectors over a named pipe, with a listen thread) and
// "namedpipewrapper" (one pipe with time-outs).
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/method_cast.h"
#include "connections/connection_classes.h"
#include "connections/connection_common.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::connections {
namespace {

constexpr int kNoTimeout = -1;


// ---- namedpipeconnection ----

t_namedpipeconnection* pipeconnection_alloc(object* handler)
{
    auto* x = static_cast<t_namedpipeconnection*>(object_alloc(namedpipeconnection_class()));
    if (!x)
        return nullptr;
    x->state = new (std::nothrow) PipeState;
    if (!x->state) {
        // The class's free method returns at once on a null state, so this half-built object can
        // be freed.
        object_free(x);
        return nullptr;
    }
    x->handler = handler;
    x->name = nullptr;
    x->pending = 0;
    x->haspending = 0;
    x->handleimmediate = 0;
    return x;
}

long pipe_connect(t_namedpipeconnection* x, symbol* name)
{
    if (!x->state || !name || !name->name[0])
        return -1;
    // The new pipe is opened before the lock is taken and before the old one is touched: a failed
    // open leaves the current pipe in place.
    auto pipe = std::make_unique<FifoPipe>();
    if (!pipe->open_existing(name->name))
        return -1;
    std::lock_guard hold(x->state->lock);
    x->state->pipe = std::move(pipe);
    // A pending byte belongs to the pipe just replaced and must not turn up in the new stream.
    x->haspending = 0;
    return 0;
}

long pipe_disconnect(t_namedpipeconnection* x)
{
    if (!x->state)
        return -1;
    std::lock_guard hold(x->state->lock);
    if (!x->state->pipe)
        return -1;
    // Closed but not destroyed: a read or write blocked on it in another thread still uses the
    // object, and close() ends that wait.
    x->state->pipe->close();
    // Tells the listen thread that made this connection that the FIFOs of the name are free for
    // the next client.
    if (x->state->holds_pipe)
        *x->state->holds_pipe = false;
    return 0;
}

// Stops in a fixed order: the listen thread first, so that no new handler starts, then the
// handlers, then the FIFO files. Does little when nothing is listening, so pipe_startlistening and
// pipeconnection_free call it without asking.
long pipe_stoplistening(t_namedpipeconnection* x)
{
    PipeState* st = x->state;
    if (!st)
        return 0;
    if (st->listen_thread.joinable()) {
        // Set before the lock is taken. The listen thread checks stop under the same lock before
        // it stores a pipe, so either it sees the flag and leaves, or its pipe is already stored
        // and is closed below, which ends its blocked read.
        st->stop = 1;
        {
            std::lock_guard hold(st->lock);
            if (st->pipe)
                st->pipe->close();
        }
        // A handler running on the listen thread: the thread ends when the handler returns.
        if (st->listen_thread.get_id() == std::this_thread::get_id())
            return 0;
        st->listen_thread.join();
    }
    // A pipe already handed to a handler is not closed here, so this waits until each of those
    // handlers returns by itself.
    st->handlers.join_all();
    // The listen thread writes this name, so it is read only after that thread has been joined.
    if (!st->files_to_remove.empty()) {
        ::unlink((st->files_to_remove + "_in").c_str());
        ::unlink((st->files_to_remove + "_out").c_str());
        st->files_to_remove.clear();
    }
    return 0;
}

void pipe_handle(object* handler, t_namedpipeconnection* c)
{
    static symbol* const s = gensym("handleconnection");
    object_method(handler, s, c);
}

// Body of the listen thread. Each round creates a pipe, waits for a client's first byte, and moves
// the pipe into a new connection object for the handler. All clients use the same two FIFO files,
// so only one handed-out pipe may be in use at a time.
void pipe_listenthread(t_namedpipeconnection* x)
{
    name_this_thread("namedpipeconnection_listenthread");
    PipeState* st = x->state;
    std::shared_ptr<std::atomic<bool>> last_handed;
    while (!st->stop.load()) {
        // The last connection still holds the FIFOs: a second pipe on them would take bytes meant
        // for it. pipe_disconnect or pipeconnection_free clears the flag.
        if (last_handed && last_handed->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto fresh = std::make_unique<FifoPipe>();
        if (!fresh->create_new(x->name->name, false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Without this, closing one client's pipe would remove the files that the next round
        // reuses. pipe_stoplistening removes them instead.
        if (fresh->release_files())
            st->files_to_remove = FifoPipe::base_path(x->name->name);
        FifoPipe* pipe = fresh.get();
        {
            std::lock_guard hold(st->lock);
            if (st->stop.load())
                break;
            st->pipe = std::move(fresh);
        }
        char first = 0;
        // The arrival of a byte is what shows that a client is there. It has then left the FIFO,
        // so it is kept as pending for the connection's first read.
        if (pipe->read(&first, 1, kNoTimeout) != 1)
            continue;
        t_namedpipeconnection* c = pipeconnection_alloc(x->handler);
        {
            std::lock_guard hold(st->lock);
            if (c)
                c->state->pipe = std::move(st->pipe);
            // Also drops the pipe when no connection object could be made for it.
            st->pipe.reset();
        }
        if (!c)
            continue;
        c->pending = first;
        c->haspending = 1;
        // Shared ownership, because the connection may be freed before or after this thread looks
        // at the flag again.
        last_handed = std::make_shared<std::atomic<bool>>(true);
        c->state->holds_pipe = last_handed;
        // Runs the handler on this thread: no further client is accepted until it returns.
        if (x->handleimmediate) {
            pipe_handle(x->handler, c);
            continue;
        }
        object* handler = x->handler;
        // Once a handler has been started, this code does not free c; only a thread that could not
        // start leaves c to be freed here.
        if (!st->handlers.start([handler, c] {
                name_this_thread("namedpipeconnection_handleconnectionthread");
                pipe_handle(handler, c);
            }))
            object_free(c);
    }
}

// Takes the pipe name in argv[0] and the handler in argv[1]. Both are checked before the running
// listener is stopped, so a bad call leaves it going.
long pipe_startlistening(t_namedpipeconnection* x, symbol*, long argc, atom* argv)
{
    if (!x->state || argc < 2 || !argv || !listen_handler(argv[1]))
        return -1;
    symbol* name = atom_getsym(&argv[0]);
    if (!name || !name->name[0])
        return -1;
    pipe_stoplistening(x);
    // In that case pipe_stoplistening returns without joining, and assigning to a joinable
    // std::thread would end the program.
    if (x->state->listen_thread.joinable())  // asked by a handler on the listen thread
        return -1;
    // Cleared only after the old thread has been joined; earlier, that thread could miss the stop
    // and carry on.
    x->state->stop = 0;
    // The thread reads handler and name, so both are set before it starts.
    x->handler = listen_handler(argv[1]);
    x->name = name;
    try {
        x->state->listen_thread = std::thread(pipe_listenthread, x);
    } catch (...) {
        return -1;
    }
    return 0;
}

FifoPipe* current_pipe(t_namedpipeconnection* x)
{
    return x && x->state ? x->state->pipe.get() : nullptr;
}

long pipe_isconnected(t_namedpipeconnection* x)
{
    FifoPipe* p = current_pipe(x);
    return p && p->is_open() ? 1 : 0;
}

long pipe_write(t_namedpipeconnection* x, const char* bytes, long count)
{
    FifoPipe* p = current_pipe(x);
    // Refused arguments give 0, while a failed write gives the pipe's -1. The upper bound keeps
    // the cast to int exact.
    if (!p || !bytes || count < 0 || count > INT32_MAX)
        return 0;
    return p->write(bytes, static_cast<int>(count), kNoTimeout);
}

long pipe_read(t_namedpipeconnection* x, char* buffer, long count)
{
    FifoPipe* p = current_pipe(x);
    if (!p || !buffer || count <= 0 || count > INT32_MAX)
        return 0;
    // The byte the listen thread took comes first. The rest is waited for only 1 ms, since the
    // client may have sent nothing more. With count 10 and 4 more bytes there, the result is 5;
    // with none there, it is 1.
    if (x->haspending) {
        buffer[0] = x->pending;
        x->haspending = 0;
        if (count == 1)
            return 1;
        const int more = p->read(buffer + 1, static_cast<int>(count - 1), 1);
        return more > 0 ? 1 + more : 1;
    }
    return p->read(buffer, static_cast<int>(count), kNoTimeout);
}

long pipe_readline(t_namedpipeconnection* x, char** line, long* length)
{
    if (!line || !length)
        return -1;
    *line = nullptr;
    *length = 0;
    FifoPipe* p = current_pipe(x);
    if (!p)
        return -1;
    return read_line(
        [x, p](char& c) {
            // The pending byte is the first character of the first line.
            if (x->haspending) {
                c = x->pending;
                x->haspending = 0;
                return 1;
            }
            return p->read(&c, 1, kNoTimeout) == 1 ? 1 : -1;
        },
        false, line, length);
}

long pipe_waitforclientdisconnect(t_namedpipeconnection* x)
{
    FifoPipe* p = current_pipe(x);
    if (!p || !p->is_open())
        return 0;
    // Reads and throws away whatever still comes until the read fails, which happens when the
    // client leaves or the pipe is closed. Unread data is lost, the pending byte included.
    x->haspending = 0;
    char c = 0;
    while (p->read(&c, 1, kNoTimeout) == 1) {
    }
    return 0;
}

void* pipeconnection_new(symbol*, long, atom*)
{
    // No handler yet: pipe_startlistening sets it.
    return pipeconnection_alloc(nullptr);
}

void pipeconnection_free(t_namedpipeconnection* x)
{
    if (!x->state)
        return;
    pipe_stoplistening(x);
    // Lets the listener go on even when the handler freed the connection without a disconnect;
    // otherwise it would wait for this flag until stopped.
    if (x->state->holds_pipe)
        *x->state->holds_pipe = false;
    delete x->state;
    x->state = nullptr;
}

kivclass* make_namedpipeconnection_class()
{
    kivclass* c = class_new("namedpipeconnection", as_method(&pipeconnection_new), as_method(&pipeconnection_free),
                            sizeof(t_namedpipeconnection), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    using X = t_namedpipeconnection*;
    add_method(c, &untyped<pipe_connect, X, symbol*>, "connect", atomtype_cant);
    add_method(c, &untyped<pipe_disconnect, X>, "disconnect", atomtype_cant);
    add_method(c, &untyped<pipe_startlistening, X, symbol*, long, atom*>, "startlistening", atomtype_gimme);
    add_method(c, &untyped<pipe_stoplistening, X>, "stoplistening", atomtype_cant);
    add_method(c, &untyped<pipe_isconnected, X>, "isconnected", atomtype_cant);
    add_method(c, &untyped<pipe_write, X, const char*, long>, "write", atomtype_cant);
    add_method(c, &untyped<pipe_read, X, char*, long>, "read", atomtype_cant);
    add_method(c, &untyped<pipe_readline, X, char**, long*>, "readline", atomtype_cant);
    add_method(c, &untyped<pipe_waitforclientdisconnect, X>, "waitforclientdisconnect", atomtype_cant);
    class_addattr(c, attr_offset_new("handleimmediate", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_namedpipeconnection, handleimmediate)));
    return c;
}

// ---- namedpipewrapper ----

long wrapper_createnewpipe(t_namedpipewrapper* x, symbol* name)
{
    if (!x->pipe || !name)
        return -1;
    return x->pipe->create_new(name->name, false) ? 0 : -1;
}

long wrapper_openexisting(t_namedpipewrapper* x, symbol* name)
{
    if (!x->pipe || !name)
        return -1;
    return x->pipe->open_existing(name->name) ? 0 : -1;
}

long wrapper_isopen(t_namedpipewrapper* x)
{
    return x->pipe && x->pipe->is_open() ? 1 : 0;
}

long wrapper_close(t_namedpipewrapper* x)
{
    if (!x->pipe)
        return -1;
    x->pipe->close();
    return 0;
}

long wrapper_write(t_namedpipewrapper* x, const char* bytes, long count, long timeout_ms)
{
    // Refused arguments give 0 here but -1 in wrapper_read.
    if (!x->pipe || !bytes || count < 0 || count > INT32_MAX)
        return 0;
    return x->pipe->write(bytes, static_cast<int>(count), static_cast<int>(timeout_ms));
}

long wrapper_read(t_namedpipewrapper* x, char* buffer, long count, long timeout_ms)
{
    if (!x->pipe || !buffer || count <= 0 || count > INT32_MAX)
        return -1;
    return x->pipe->read(buffer, static_cast<int>(count), static_cast<int>(timeout_ms));
}

long wrapper_readline(t_namedpipewrapper* x, char** line, long* length, long timeout_ms)
{
    if (!line || !length)
        return -1;
    *line = nullptr;
    *length = 0;
    if (!x->pipe)
        return -1;
    FifoPipe* p = x->pipe;
    // The time-out counts for each byte, not for the line: with 100 ms and a byte every 90 ms, a
    // line of 20 bytes takes 1.8 s and still succeeds.
    return read_line([p, timeout_ms](char& c) { return p->read(&c, 1, static_cast<int>(timeout_ms)) == 1 ? 1 : -1; },
                     true, line, length);
}

void* wrapper_new(symbol*, long, atom*)
{
    auto* x = static_cast<t_namedpipewrapper*>(object_alloc(namedpipewrapper_class()));
    // The object is returned even if this allocation fails; the methods check for a null pipe.
    if (x)
        x->pipe = new (std::nothrow) FifoPipe;
    return x;
}

void wrapper_free(t_namedpipewrapper* x)
{
    delete x->pipe;
    x->pipe = nullptr;
}

kivclass* make_namedpipewrapper_class()
{
    kivclass* c = class_new("namedpipewrapper", as_method(&wrapper_new), as_method(&wrapper_free),
                            sizeof(t_namedpipewrapper), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    using X = t_namedpipewrapper*;
    add_method(c, &untyped<wrapper_createnewpipe, X, symbol*>, "createnewpipe", atomtype_cant);
    add_method(c, &untyped<wrapper_openexisting, X, symbol*>, "openexisting", atomtype_cant);
    add_method(c, &untyped<wrapper_isopen, X>, "isopen", atomtype_cant);
    add_method(c, &untyped<wrapper_close, X>, "close", atomtype_cant);
    add_method(c, &untyped<wrapper_write, X, const char*, long, long>, "write", atomtype_cant);
    add_method(c, &untyped<wrapper_read, X, char*, long, long>, "read", atomtype_cant);
    add_method(c, &untyped<wrapper_readline, X, char**, long*, long>, "readline", atomtype_cant);
    return c;
}

}  // namespace

kivclass* namedpipeconnection_class()
{
    return nobox_class<make_namedpipeconnection_class>();
}

kivclass* namedpipewrapper_class()
{
    return nobox_class<make_namedpipewrapper_class>();
}

}  // namespace kiv::connections

// The pointer is cast unchecked, so it must be a namedpipeconnection object or null; null gives 0.
extern "C" KIV_EXPORT long namedpipeconnection_isconnected(void* x)
{
    return kiv::connections::pipe_isconnected(static_cast<kiv::connections::t_namedpipeconnection*>(x));
}
