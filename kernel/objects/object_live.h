// The set of live objects: every instance made by object_alloc is entered when it is
// made and removed just before its memory is released. freeobject and object_free ask
// it before they read an object's header, so a pointer to an object that was already
// freed is recognised without touching the freed memory.
#pragma once

namespace kiv::objects {

void live_object_add(const void* x);
void live_object_remove(const void* x);
bool live_object_contains(const void* x);

}  // namespace kiv::objects
