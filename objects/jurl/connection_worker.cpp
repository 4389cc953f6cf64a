/*
 * Carries one request from its own thread to the main thread. The constructor takes a work unit
 * and attaches to the receiver; run() performs the request and posts the response together with
 * that unit; handleMessage then calls the receiver. Only the main thread touches receiver_, which
 * becomes null when the receiver is freed.
 */
#include "jurl/connection_worker.h"

#include "ipc/pending_work.h"

namespace kiv::jurl {
namespace {

struct HTTPResponseMessage final : juce::Message {
    HTTPResponseMessage(Response r, std::shared_ptr<void> w) : response(std::move(r)), work(std::move(w)) {}
    Response response;
    std::shared_ptr<void> work;  // the request counts as under way until this is delivered
};

t_hashtab* header_table(const juce::StringPairArray& headers)
{
    t_hashtab* t = hashtab_new(0);
    for (int i = 0; i < headers.size(); ++i)
        hashtab_storesym(t, gensym(headers.getAllKeys()[i].toRawUTF8()),
                         gensym(headers.getAllValues()[i].toRawUTF8()));
    return t;
}

}  // namespace

ConnectionWorker::ConnectionWorker(Request request, object* owner, object* receiver, juce::String method)
    : juce::Thread("url"), request_(std::move(request)), owner_(owner), receiver_(receiver),
      method_(method.isEmpty() ? juce::String("response") : std::move(method)), work_(ipc::hold_work())
{
    // A failed attachment is treated like a freed receiver: the response is then not delivered and
    // handleMessage frees the owner.
    if (receiver_ && object_attach_byptr_register(owner_, receiver_, gensym("nobox")) != 0)
        receiver_ = nullptr;
}

ConnectionWorker::~ConnectionWorker()
{
    // The thread uses request_ and work_, so it is given up to five seconds to end before the
    // members go.
    stopThread(5000);
    if (receiver_)
        object_detach_byptr(owner_, receiver_);
}

void ConnectionWorker::run()
{
    // Moving the unit into the message leaves no copy here, so the count drops when the message is
    // deleted.
    postMessage(new HTTPResponseMessage(perform(request_), std::move(work_)));
}

void ConnectionWorker::forget_receiver(object* receiver)
{
    // Notice of any other object's freeing is ignored. Clearing the pointer also keeps the
    // destructor from detaching a dead object.
    if (receiver == receiver_)
        receiver_ = nullptr;
}

void ConnectionWorker::handleMessage(const juce::Message& message)
{
    // The receiver is gone: the jurl has no one left to answer and frees itself (and this).
    if (!receiver_) {
        // Freeing the owner deletes this worker too, so no member may be used afterwards.
        object_free(owner_);
        return;
    }
    const Response& r = static_cast<const HTTPResponseMessage&>(message).response;
    if (r.too_large)
        post_too_large(owner_, request_.max_bytes);
    if (r.no_transport)
        post_no_transport(owner_);
    t_hashtab* headers = header_table(r.headers);
    // This local string keeps the text passed below alive during the call. A receiver that wants
    // the text or the header table later must copy it, as both go when this method ends.
    const juce::String body = body_text(r);
    object_method(receiver_, gensym(method_.toRawUTF8()), owner_, const_cast<char*>(body.toRawUTF8()), headers,
                  reinterpret_cast<void*>(static_cast<t_atom_long>(r.status)));
    hashtab_chuck(headers);
}

}  // namespace kiv::jurl
