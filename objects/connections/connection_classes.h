// The records of the connection classes, seen by the remote layer and by tests.
#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connections/fifo_pipe.h"
#include "connections/stream_socket.h"
#include "kiv/kernel.h"

namespace kiv::connections {

// The threads a listener started for accepted connections; joined when it stops.
class HandlerThreads {
public:
    ~HandlerThreads() { join_all(); }
    // Runs fn on a new thread; false when it could not be started.
    template <class F>
    bool start(F fn);
    void join_all();
    // The threads still running.
    size_t running();

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void reap();
    std::mutex lock_;
    std::list<Entry> threads_;
};

struct TcpState {
    int read_timeout_ms = -1;  // line reads and reads give up after this (negative: never)
    // Line reads, reads and the wait for the peer to leave also give up at this time.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // A listener refuses peers while this many of its connections are served (0: no limit).
    size_t max_connections = 0;
    // Bytes a line read took from the socket beyond its line, for the next reads.
    std::string pending;
    size_t pending_at = 0;
    std::unique_ptr<KivStreamSocket> socket = std::make_unique<KivStreamSocket>();
    std::thread listen_thread;
    std::atomic<t_atom_long> stop{0};
    HandlerThreads handlers;
};

struct t_tcpconnection {
    object ob;
    TcpState* state;
    object* handler;
    char handleimmediate;
    char wantsprefix;
};

struct PipeState {
    std::unique_ptr<FifoPipe> pipe;
    std::thread listen_thread;
    std::recursive_mutex lock;
    std::atomic<t_atom_long> stop{0};
    HandlerThreads handlers;
    std::string files_to_remove;  // the pipe files the listener created
    // Set while a connection made by a listener still holds its pipe: the listener opens no
    // new reader on the same FIFO before, so bytes never go to the wrong reader.
    std::shared_ptr<std::atomic<bool>> holds_pipe;
};

struct t_namedpipeconnection {
    object ob;
    PipeState* state;
    object* handler;
    symbol* name;
    char pending;
    char haspending;
    char handleimmediate;
};

struct t_namedpipewrapper {
    object ob;
    FifoPipe* pipe;
};

kivclass* tcpconnection_class();
kivclass* namedpipeconnection_class();
kivclass* namedpipewrapper_class();

// A new unlistening tcpconnection owning the socket (attributes 0), or null.
t_tcpconnection* tcpconnection_adopt(std::unique_ptr<KivStreamSocket> socket, object* handler);

template <class F>
bool HandlerThreads::start(F fn)
{
    std::lock_guard hold(lock_);
    reap();
    try {
        Entry& e = threads_.emplace_back();
        e.thread = std::thread([&e, fn]() mutable {
            fn();
            e.done = true;
        });
    } catch (...) {
        threads_.pop_back();
        return false;
    }
    return true;
}

// Registers the class Make makes in "nobox", once (on any thread); null when it failed.
template <kivclass* (*Make)()>
kivclass* nobox_class()
{
    static kivclass* const c = [] {
        kivclass* k = Make();
        if (k && class_register(gensym("nobox"), k) != 0)
            k = nullptr;
        return k;
    }();
    return c;
}

// The object a listener hands its connections to: the "startlistening" atom after the
// address; null when it is no object.
inline object* listen_handler(const atom& a)
{
    return a.a_type == atomtype_object ? static_cast<object*>(a.a_w.w_obj) : nullptr;
}

// The long result of an untyped call.
inline long method_result(void* r)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(r));
}

inline void* as_result(long r)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(r));
}

// An untyped method that answers a long in the pointer-sized result.
template <auto F, class... A>
void* untyped(A... a)
{
    return as_result(F(a...));
}

}  // namespace kiv::connections
