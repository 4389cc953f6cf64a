// The "ipcwrapper" class: a message connection to a TCP port on this machine, framed as the
// toolkit's interprocess connection frames it; each message received goes to the owner on the
// main thread.
#include <atomic>
#include <cstring>

#include <juce_events/juce_events.h>

#include "common/method_cast.h"
#include "ipc/framed_connection.h"
#include "kiv/ipcwrapper.h"
#include "kiv/kernel.h"

namespace {

using kiv::objects::add_method;
using kiv::objects::as_method;

// The toolkit's framing number of every message.
constexpr juce::uint32 kMagic = 0xF2B49E2C;
constexpr int kConnectTimeoutMs = 2000;

class WrapperInterprocessConnection;

struct t_ipcwrapper {
    object ob;
    WrapperInterprocessConnection* connection;
};

class WrapperInterprocessConnection final : public kiv::ipc::FramedConnection {
public:
    WrapperInterprocessConnection(t_ipcwrapper* wrapper, object* owner, int port)
        : kiv::ipc::FramedConnection(kMagic), wrapper_(wrapper), owner_(owner), port_(port)
    {
        connect();
    }
    ~WrapperInterprocessConnection() override { shutdown(); }

    // Connects to the port on the loopback host; the result is kept.
    bool connect()
    {
        connected_ = connectToSocket("127.0.0.1", port_, kConnectTimeoutMs);
        return connected_;
    }
    bool up() const { return connected_ && isConnected(); }

    void connectionMade() override
    {
        cpost("WrapperInterprocessConnection(%p): KIV SIDE connection made %d\n", static_cast<void*>(this), port_);
    }
    void connectionLost() override
    {
        cpost("WrapperInterprocessConnection(%p): KIV SIDE connection lost %d\n", static_cast<void*>(this), port_);
        connected_ = false;
    }
    void messageReceived(const juce::MemoryBlock& message) override
    {
        if (owner_)
            object_method(owner_, gensym("handlemessage"), wrapper_, message.getData(),
                          reinterpret_cast<void*>(static_cast<t_atom_long>(message.getSize())));
    }

private:
    t_ipcwrapper* wrapper_;
    object* owner_;
    int port_;
    std::atomic<bool> connected_{false};
};

kivclass* s_class = nullptr;

void* ipcwrapper_new(object* owner, t_atom_long port)
{
    auto* x = static_cast<t_ipcwrapper*>(object_alloc(s_class));
    if (x)
        x->connection = new WrapperInterprocessConnection(x, owner, static_cast<int>(port));
    return x;
}

void ipcwrapper_free(t_ipcwrapper* x)
{
    delete x->connection;
    x->connection = nullptr;
}

void ipcwrapper_connect(t_ipcwrapper* x)
{
    x->connection->connect();
}

void ipcwrapper_sendmessage(t_ipcwrapper* x, const char* text)
{
    if (!text || (!x->connection->up() && !x->connection->connect()))
        return;
    x->connection->sendMessage(juce::MemoryBlock(text, std::strlen(text) + 1));
}

void ipcwrapper_disconnect(t_ipcwrapper* x)
{
    x->connection->disconnect();
}

}  // namespace

extern "C" void ipcwrapper_initclass(void)
{
    if (s_class)
        return;
    // The main thread is the toolkit's message thread: callbacks and results arrive there.
    juce::MessageManager::getInstance();
    kivclass* c = class_new("ipcwrapper", as_method(&ipcwrapper_new), as_method(&ipcwrapper_free),
                            sizeof(t_ipcwrapper), nullptr, atomtype_cant, 0);
    add_method(c, &ipcwrapper_connect, "connect", atomtype_cant);
    add_method(c, &ipcwrapper_sendmessage, "sendmessage", atomtype_cant);
    add_method(c, &ipcwrapper_disconnect, "disconnect", atomtype_cant);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}
