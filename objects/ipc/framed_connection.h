// A message connection over a TCP socket, framed as the toolkit's interprocess connection
// frames it: a magic number and a byte count (both 32-bit little-endian), then the bytes.
// Unlike the toolkit's, it bounds what a peer may announce: a message of another framing or
// longer than kMaxMessageBytes drops the connection before anything is allocated for it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <juce_events/juce_events.h>

namespace kiv::ipc {

class FramedConnection {
public:
    static constexpr juce::uint32 kMaxMessageBytes = 16U * 1024U * 1024U;

    explicit FramedConnection(juce::uint32 magic);
    // A derived class calls shutdown() in its own destructor, so that no callback reaches it
    // half destroyed.
    virtual ~FramedConnection();
    FramedConnection(const FramedConnection&) = delete;
    FramedConnection& operator=(const FramedConnection&) = delete;

    // Connects (after dropping any connection) and starts reading; false when that fails.
    bool connectToSocket(const juce::String& host, int port, int timeout_ms);
    // Closes the connection and waits for the reading thread; connectionLost follows when a
    // connection was up.
    void disconnect();
    bool isConnected() const { return live_; }
    // Sends one framed message; false when there is no connection or the write fails (which
    // drops the connection).
    bool sendMessage(const juce::MemoryBlock& message);

protected:
    // Disconnects for good: no callback runs after this returns.
    void shutdown();

    // Called on the message thread.
    virtual void connectionMade() = 0;
    virtual void connectionLost() = 0;
    virtual void messageReceived(const juce::MemoryBlock& message) = 0;

private:
    struct Guard {
        std::recursive_mutex lock;
        FramedConnection* self;
    };

    void disconnect_locked();
    void read_loop(juce::StreamingSocket* socket);
    void post(std::function<void(FramedConnection&)> call);
    void report_lost();

    const juce::uint32 magic_;
    std::shared_ptr<Guard> guard_;
    std::mutex control_;  // connect and disconnect
    std::mutex write_;    // the socket pointer and writes to it
    std::unique_ptr<juce::StreamingSocket> socket_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> live_{false};
};

}  // namespace kiv::ipc
