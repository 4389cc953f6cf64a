// Headers that most test sources use, compiled once per test program. The matchers library is
// left to the sources that use it: it is most of the header's size, and every source loads it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
