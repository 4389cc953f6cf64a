#pragma once
// Waiting for another thread or process to make something true. The limit is generous: the tests
// run on loaded machines, and a condition that holds returns at once.
#include <chrono>
#include <functional>
#include <thread>

namespace kiv::test {

// The time a test allows for something that should happen soon.
inline constexpr std::chrono::milliseconds kEventuallyLimit = std::chrono::seconds(10);

// Polls the condition until it holds or the limit passed; whether it held.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventuallyLimit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kiv::test
