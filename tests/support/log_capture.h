// Captures what the kernel writes to its log while in scope (nothing while the logger is stopped).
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

// While in scope the kernel's logger writes, for a test that reads a capture whatever ran before
// it in the process: started when it had stopped, and stopped again at the end.
class LoggerRunning {
public:
    LoggerRunning();
    ~LoggerRunning();
    LoggerRunning(const LoggerRunning&) = delete;
    LoggerRunning& operator=(const LoggerRunning&) = delete;

private:
    bool started_ = false;
};

}  // namespace kiv::test
