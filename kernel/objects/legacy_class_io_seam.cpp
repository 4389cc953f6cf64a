/*
 * Keeps an outlet as a small heap record and passes each float sent through it straight to the
 * connected receiver, synchronously, with the owner and context.
 */
#include "objects/legacy_class_io_seam.h"

#include "kiv/sysmem.h"

namespace kiv::objects {

namespace {

struct seam_outlet {
    void* owner;
    outlet_seam_receiver receiver;
    void* context;
};

}  // namespace

void* inlet_seam_floatin(void*, long)
{
    return nullptr;
}

void* outlet_seam_new(void* x)
{
    // Zeroed memory leaves the receiver null, so a float sent before outlet_seam_connect is
    // dropped.
    auto o = reinterpret_cast<seam_outlet*>(sysmem_newptrclear(sizeof(seam_outlet)));
    if (o)
        o->owner = x;
    return o;
}

void outlet_seam_free(void* outlet)
{
    sysmem_freeptr(outlet);
}

void outlet_seam_connect(void* outlet, outlet_seam_receiver receiver, void* context)
{
    if (auto o = static_cast<seam_outlet*>(outlet)) {
        o->receiver = receiver;
        o->context = context;
    }
}

void outlet_seam_float(void* outlet, double value)
{
    auto o = static_cast<seam_outlet*>(outlet);
    if (o && o->receiver)
        o->receiver(o->context, o->owner, value);
}

}  // namespace kiv::objects
