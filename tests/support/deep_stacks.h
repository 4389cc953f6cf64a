// ThreadSanitizer copies the whole call stack at each allocation and each new lock: recursion
// two thousand levels deep then takes minutes. Cases that recurse that deep skip in that build
// (they hold no threads; the other builds run them).
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define KIV_SKIP_DEEP_RECURSION() GTEST_SKIP() << "recursion this deep is too slow under ThreadSanitizer"
#else
#define KIV_SKIP_DEEP_RECURSION() static_cast<void>(0)
#endif
