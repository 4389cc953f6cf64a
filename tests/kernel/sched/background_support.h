// The kernel the background-task suites share, and a watch on whether a thread sleeps.
#pragma once

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "kernel/platform/kernel_threads_support.h"
#include "kiv/kernel.h"

namespace kiv::test {

// Started by the first case that asks and shut down once every case has run: the background
// pool is stopped for good by a shutdown. These suites run in a process of their own (see
// fresh_process.txt), as a started kernel leaves a timer thread and an asynchronous logger.
class BackgroundKernel : public ::testing::Environment {
public:
    static void start()
    {
        started_ = true;
        ASSERT_EQ(kiv_core_init(6), 0);
    }
    void TearDown() override
    {
        if (started_)
            shut_kernel_down();
        started_ = false;
    }

private:
    static inline bool started_ = false;
};

inline ::testing::Environment* const background_kernel = ::testing::AddGlobalTestEnvironment(new BackgroundKernel);

// The calling thread's id, and whether a thread sleeps. A thread that publishes its id right
// before a call that waits is in that wait once it sleeps.
inline pid_t current_thread_id()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

inline bool thread_sleeps(pid_t tid)
{
    if (tid == 0)
        return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t name_end = text.rfind(')');
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

}  // namespace kiv::test
