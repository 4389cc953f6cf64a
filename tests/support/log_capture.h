// Captures what the kernel writes to its log while in scope.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiv::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The message texts received so far, one per record.
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace kiv::test
