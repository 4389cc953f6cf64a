// Ports that placeholders grow when cords are plugged into them.
#include "kiv/inlet.h"
#include "kiv/jplaceholder.h"
#include "kiv/outlet.h"
#include "placeholder/placeholder_internal.h"

namespace kiv::patcher {

// Grows inlets and outlets on placeholder objects until the port asked for exists, then looks it
// up in the box. Added inlets are proxies, recorded in the object's port store so that they can be
// freed later. Outlets are not recorded: for them the store only shows that the object is a
// placeholder. Any other object is never grown, only looked up.
PlaceholderPorts* placeholder_ports(object* o)
{
    if (!o || object_isnogood(o))
        return nullptr;
    PlaceholderPorts** slot = nullptr;
    if (object_class(o) == jbogus_class())
        slot = &reinterpret_cast<t_jbogus*>(o)->ports;
    else if (object_class(o) == juibogus_class())
        slot = &reinterpret_cast<t_juibogus*>(o)->ports;
    if (!slot)
        return nullptr;
    if (!*slot)
        *slot = new PlaceholderPorts;
    return *slot;
}

void free_placeholder_ports(PlaceholderPorts*& ports)
{
    if (!ports)
        return;
    for (void* proxy : ports->proxies)
        object_free(proxy);
    delete ports;
    // The caller's pointer is cleared through the reference, so a second call does nothing.
    ports = nullptr;
}

}  // namespace kiv::patcher

namespace {

// A port number read from a file is not trusted to size an allocation.
constexpr t_atom_long kMostPorts = 4096;

}  // namespace

extern "C" {

void* jbogus_makeinlet(t_jbox* b, t_atom_long n)
{
    using namespace kiv::patcher;
    if (!b || n < 0 || n >= kMostPorts)
        return nullptr;
    object* o = jbox_getobject(b);
    if (PlaceholderPorts* ports = placeholder_ports(o); ports && n >= jbox_numinlets(b)) {
        // Ports count from 0: asking for inlet 4 of a box with 2 adds 4 - 2 + 1 = 3.
        for (t_atom_long k = n - jbox_numinlets(b) + 1; k > 0; --k) {
            // Proxy numbers start at 1 and carry on from earlier calls.
            const auto number = static_cast<t_atom_long>(ports->proxies.size()) + 1;
            if (void* proxy = proxy_append(o, number, &ports->current))
                ports->proxies.push_back(proxy);
        }
        jbox_io(b);
    }
    return jbox_getinlet(b, n);
}

void* jbogus_makeoutlet(t_jbox* b, t_atom_long n)
{
    using namespace kiv::patcher;
    if (!b || n < 0 || n >= kMostPorts)
        return nullptr;
    object* o = jbox_getobject(b);
    if (placeholder_ports(o) && n >= jbox_numoutlets(b)) {
        for (t_atom_long k = n - jbox_numoutlets(b) + 1; k > 0; --k)
            outlet_append(o, nullptr, nullptr);
        jbox_io(b);
    }
    return jbox_getoutlet(b, n);
}

}  // extern "C"
