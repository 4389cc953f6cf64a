/*
 * Runs a framed socket connection with one reading thread, while callbacks are queued to the
 * message thread. control_ serializes connecting and disconnecting; write_ guards the socket
 * pointer and keeps frames whole, and is taken after control_ when both are needed. A loss can be
 * noticed by the reader, a failed send or a disconnect, and the exchange on live_ lets just one of
 * them report it. Queued callbacks reach the object through a shared guard, which may outlive it.
 */
#include "ipc/framed_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <climits>

#include "ipc/pending_work.h"

namespace kiv::ipc {
namespace {

// A zero length succeeds without touching the socket. Otherwise the read blocks until n bytes are
// in, and a close or an error gives another count and so false.
bool read_fully(juce::StreamingSocket& s, void* to, int n)
{
    return n == 0 || s.read(to, n, true) == n;
}

}  // namespace

FramedConnection::FramedConnection(juce::uint32 magic)
    : magic_(magic), guard_(std::make_shared<Guard>())
{
    guard_->self = this;
}

FramedConnection::~FramedConnection()
{
    // After a derived class has called shutdown() this second call changes nothing: self is
    // already null and there is no reader left to join.
    shutdown();
}

void FramedConnection::shutdown()
{
    {
        // Taking the lock waits for a callback running on another thread; being recursive, it also
        // lets a callback shut down its own connection. With self cleared first, the
        // connectionLost that disconnect() may queue is dropped.
        const std::lock_guard<std::recursive_mutex> g(guard_->lock);
        guard_->self = nullptr;
    }
    disconnect();
}

void FramedConnection::post(std::function<void(FramedConnection&)> call)
{
    // The copied guard stays valid after the connection is gone. The lock is held during the call
    // so that shutdown() cannot finish halfway through it, and the held work unit lasts until the
    // queued call is destroyed.
    juce::MessageManager::callAsync([guard = guard_, call = std::move(call), work = hold_work()] {
        const std::lock_guard<std::recursive_mutex> g(guard->lock);
        if (guard->self)
            call(*guard->self);
    });
}

void FramedConnection::report_lost()
{
    // The callback is queued before the connection's own unit ends, so the count never touches
    // zero between them: with one connection up it goes 1, 2, 1, then 0 after delivery.
    if (live_.exchange(false)) {
        post([](FramedConnection& c) { c.connectionLost(); });
        work_end();
    }
}

bool FramedConnection::connectToSocket(const juce::String& host, int port, int timeout_ms)
{
    const std::lock_guard<std::mutex> c(control_);
    // The old reader must be joined before reader_ is assigned below, since assigning to a
    // joinable std::thread terminates the program.
    disconnect_locked();
    auto s = std::make_unique<juce::StreamingSocket>();
    if (!s->connect(host, port, timeout_ms))
        return false;
    // The reader uses this pointer without write_. That holds because disconnect_locked joins the
    // thread before it resets socket_.
    juce::StreamingSocket* const raw = s.get();
    {
        const std::lock_guard<std::mutex> w(write_);
        socket_ = std::move(s);
    }
    // The disconnect above left stop_ true; it must be cleared before the thread starts, or
    // read_loop would end at once.
    stop_ = false;
    // A connection up counts as work under way until it is lost.
    work_begin();
    live_ = true;
    // Queued before the reader starts, so connectionMade comes ahead of any message from this
    // connection.
    post([](FramedConnection& c) { c.connectionMade(); });
    reader_ = std::thread([this, raw] { read_loop(raw); });
    return true;
}

void FramedConnection::disconnect()
{
    const std::lock_guard<std::mutex> c(control_);
    disconnect_locked();
}

void FramedConnection::disconnect_locked()
{
    // Set before the socket is shut down, so that the woken reader sees a wanted stop and leaves
    // the reporting to this thread. The shutdown ends a blocked read, but the socket object stays
    // until the join.
    stop_ = true;
    {
        const std::lock_guard<std::mutex> w(write_);
        if (socket_)
            ::shutdown(socket_->getRawSocketHandle(), SHUT_RDWR);
    }
    if (reader_.joinable())
        reader_.join();
    {
        const std::lock_guard<std::mutex> w(write_);
        socket_.reset();
    }
    report_lost();
}

void FramedConnection::read_loop(juce::StreamingSocket* s)
{
    while (!stop_) {
        // The 100 ms limit makes the loop look at stop_ again even when the peer is silent. Zero
        // means nothing arrived, a negative result is an error.
        const int ready = s->waitUntilReady(true, 100);
        if (ready == 0)
            continue;
        juce::uint32 header[2];
        if (ready < 0 || !read_fully(*s, header, sizeof header))
            break;
        const juce::uint32 size = juce::ByteOrder::swapIfBigEndian(header[1]);
        // Other traffic, or a length no message of ours needs: the stream cannot be trusted.
        if (juce::ByteOrder::swapIfBigEndian(header[0]) != magic_ || size > kMaxMessageBytes)
            break;
        juce::MemoryBlock message(size, false);
        if (!read_fully(*s, message.getData(), static_cast<int>(size)))
            break;
        // An empty message is consumed but not delivered.
        if (size > 0)
            post([m = std::move(message)](FramedConnection& c) { c.messageReceived(m); });
    }
    // Reached with stop_ clear when the peer closed, a read failed or a header was refused.
    // socket_ stays set until the next connect or disconnect; sendMessage refuses it because live_
    // is false.
    if (!stop_) {
        // Dropped from this side: let the peer know at once.
        ::shutdown(s->getRawSocketHandle(), SHUT_RDWR);
        report_lost();
    }
}

bool FramedConnection::sendMessage(const juce::MemoryBlock& message)
{
    if (message.getSize() > static_cast<size_t>(INT_MAX))
        return false;
    const juce::uint32 header[2] = {juce::ByteOrder::swapIfBigEndian(magic_),
                                    juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(message.getSize()))};
    // Header and body go out as one buffer: a 5-byte message makes 13 bytes, the first 8 being the
    // header.
    juce::MemoryBlock out(header, sizeof header);
    out.append(message.getData(), message.getSize());
    const std::lock_guard<std::mutex> w(write_);
    if (!socket_ || !live_)
        return false;
    const auto* p = static_cast<const char*>(out.getData());
    size_t left = out.getSize();
    while (left > 0) {
        // No SIGPIPE when the peer has gone: the write fails instead.
        const ssize_t n = ::send(socket_->getRawSocketHandle(), p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // write_ is still held here, which report_lost allows because it takes neither write_ nor
        // control_.
        if (n <= 0) {
            // The peer has gone: drop the connection so that the next send connects again.
            ::shutdown(socket_->getRawSocketHandle(), SHUT_RDWR);
            report_lost();
            return false;
        }
        // A send may take only part: if 8 of 13 bytes go, p moves on by 8 and 5 are left for the
        // next round.
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kiv::ipc
