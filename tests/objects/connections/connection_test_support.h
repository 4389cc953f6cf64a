// Helpers of the connection and remote tests: a handler that keeps accepted connections,
// free ports, temporary folders, open descriptors, main-thread pumping.
#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connections/connection_classes.h"
#include "kiv/connections.h"
#include "objects/objects_test_support.h"

namespace kiv::test {

using kiv::connections::method_result;

// Keeps every connection a listener hands over; frees them when it goes.
struct Keeper {
    object ob;
    std::mutex* lock;
    std::vector<void*>* kept;
};

inline void* keeper_handle(Keeper* x, void* connection)
{
    std::lock_guard hold(*x->lock);
    x->kept->push_back(connection);
    return nullptr;
}

// A "nobox" class of records of the given size whose "handleconnection" is handle.
template <class F>
kivclass* handler_class(const char* name, size_t size, F handle)
{
    kivclass* k = class_new(name, nullptr, nullptr, static_cast<t_atom_long>(size), nullptr, 0);
    class_addmethod(k, to_method(handle), "handleconnection", atomtype_cant, 0);
    class_register(gensym("nobox"), k);
    return k;
}

inline kivclass* keeper_class()
{
    static kivclass* c = handler_class("connections_test_keeper", sizeof(Keeper), &keeper_handle);
    return c;
}

class Handler {
public:
    Handler() : x_(static_cast<Keeper*>(object_alloc(keeper_class())))
    {
        x_->lock = &lock_;
        x_->kept = &kept_;
    }
    ~Handler()
    {
        for (void* c : kept_)
            object_free(c);
        object_free(x_);
    }
    object* obj() { return &x_->ob; }
    // The first connection handed over within ten seconds (a loaded machine), or null.
    void* wait_first()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard hold(lock_);
                if (!kept_.empty())
                    return kept_.front();
            }
            usleep(1000);
        }
        return nullptr;
    }

private:
    std::mutex lock_;
    std::vector<void*> kept_;
    Keeper* x_;
};

inline void* new_connection(const char* cls)
{
    return object_new(gensym("nobox"), gensym(cls));
}

inline long call(void* x, const char* selector, void* a = nullptr, void* b = nullptr, void* c = nullptr)
{
    return method_result(object_method(x, gensym(selector), a, b, c));
}

inline long start_listening(void* x, atom where, void* handler)
{
    atom a[2] = {where, {}};
    atom_setobj(&a[1], handler);
    return method_result(object_method(x, gensym("startlistening"), gensym("startlistening"), 2L, a));
}

// A TCP port of the loopback address that is free now (the wanted one when it is).
inline int free_port(int wanted = 0)
{
    for (int attempt : {wanted, 0}) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(attempt));
        socklen_t len = sizeof a;
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        close(fd);
        if (ok)
            return ntohs(a.sin_port);
    }
    return -1;
}

inline int open_descriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, n++;
    return n;
}

// A fresh folder under /tmp (short, so socket paths stay short), removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/kivc_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs the main thread's queue until done() or ten seconds passed (a loaded machine).
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        sched_dequeue();
        usleep(1000);
    }
    return true;
}

}  // namespace kiv::test
