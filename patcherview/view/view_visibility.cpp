// The event-context pointer of a native window.
#include "component/patcher_component.h"
#include "kiv/patcherview_neighbours.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Makes the object the event-context pointer of its native window, when it has one.
void set_event_context_param(object* holder)
{
    static symbol* s_peer = gensym("getcomponentpeer");
    if (!holder || !zgetfn(holder, s_peer))
        return;
    juce::ComponentPeer* peer = nullptr;
    object_method(holder, s_peer, &peer);
    if (peer)
        peer->setEventContext(holder);
}

}  // namespace kiv::patcherview
