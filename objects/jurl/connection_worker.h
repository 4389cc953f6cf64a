// The thread of one asynchronous request ("url"): it performs the request and hands the
// response to the main thread as a toolkit message, where the receiver's method is called.
#pragma once

#include <juce_events/juce_events.h>

#include <memory>

#include "jurl/url_request.h"
#include "kiv/kernel.h"

namespace kiv::jurl {

class ConnectionWorker final : public juce::Thread, public juce::MessageListener {
public:
    // The jurl attaches to the receiver so that it hears of its freeing.
    ConnectionWorker(Request request, object* owner, object* receiver, juce::String method);
    ~ConnectionWorker() override;

    void run() override;
    void handleMessage(const juce::Message& message) override;

    // Main thread: the receiver was freed.
    void forget_receiver(object* receiver);

private:
    Request request_;
    object* owner_;
    object* receiver_;
    juce::String method_;
    std::shared_ptr<void> work_;
};

}  // namespace kiv::jurl
