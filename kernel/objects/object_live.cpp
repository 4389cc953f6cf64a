#include "objects/object_live.h"

#include "platform/address_set.h"

namespace kiv::objects {

namespace {

constinit kiv::platform::AddressSet live_objects;

}  // namespace

void live_object_add(const void* x)
{
    live_objects.add(x);
}

void live_object_remove(const void* x)
{
    live_objects.remove(x);
}

bool live_object_contains(const void* x)
{
    return x && live_objects.contains(x);
}

}  // namespace kiv::objects
