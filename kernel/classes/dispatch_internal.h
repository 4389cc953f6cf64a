// Kernel-internal parts of message dispatch shared by the untyped and typed calls.
#pragma once

#include <cstdint>
#include <cstring>

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::objects {

// Whether the class behind a header's message-list pointer was made by class_new (its
// header entry carries the 'obex' tag); objects of older classes are looked up only in
// their message list.
inline bool entry1_is_new_style(const messlist* entry1)
{
    t_uint32 tag = 0;
    std::memcpy(&tag, entry1[-1].types, sizeof tag);
    return tag == CLASS_MESSLIST_HEADER_TAG;
}

// A selector's name for messages; "(null)" for a null selector.
inline const char* selector_name(const symbol* s)
{
    return s && s->name ? s->name : "(null)";
}

// The entry an untyped call reaches first: the object's own method (classes with flag
// 0x100000), then the class lookup; null when neither answers. No "free" special case.
messlist* object_entry_lookup(void* x, kivclass* c, symbol* s);

// The creation receiver (the object bound to "#N") when it is a valid object, else null.
void* dispatch_creation_receiver();
// The object the newest typed call on the creation receiver returned (null when it made none).
void* dispatch_newest_object();
void dispatch_set_newest_object(void* x);

// The object that x's "decorator" method names for the selector; null when x has no
// "decorator" or it answers null.
void* object_decorator_target(void* x, kivclass* c, symbol* s);

}  // namespace kiv::objects
