// Stand-in for the loadbang suspension count, replaced by the loadbang sources at merge.
#include <atomic>

#include "kiv/jloadbang.h"

namespace {
std::atomic<long> s_suspended{0};
}

extern "C" long loadbang_suspend(void)
{
    return ++s_suspended;
}

extern "C" long loadbang_resume(void)
{
    long n = s_suspended.load();
    while (n > 0 && !s_suspended.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? n - 1 : 0;
}
