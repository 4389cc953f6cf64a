// A started kernel for the tests of the kernel's own worker threads, a recorder of console
// lines, and the names of the process's threads.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "objects/app_interfaces.h"
#include "support/eventually.h"

namespace kiv::test {

class ConsoleLines : public kiv::CoreInterface {
public:
    ConsoleLines() { kiv::set_core_interface(this); }
    ~ConsoleLines() { kiv::set_core_interface(nullptr); }
    void object_poststring(object*, long, long, const char* text) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.emplace_back(text ? text : "");
    }
    bool has(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& l : lines_)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The names of this process's threads.
inline std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return names;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(d);
    return names;
}

inline long count_threads(const std::string& name)
{
    long n = 0;
    for (const std::string& t : thread_names())
        n += t == name;
    return n;
}

// The program's shutdown order: the scheduler, the quit tasks, the object layer, the rest.
// The log, which the shutdown stops, writes again for the tests after in the process.
inline void shut_kernel_down()
{
    sched_close();
    quittask_exec();
    obex_shutdown();
    kiv_core_deinit();
    logging_init();
}

}  // namespace kiv::test
