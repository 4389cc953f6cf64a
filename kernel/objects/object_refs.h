// Kept references to objects that the kernel clears when the object is freed: a symbol's
// binding and an object's "#B" box. A freed address is soon handed to a new object, so a kept
// pointer that was only checked for "some live object here" could reach an object it was
// never meant for. A "#B" link is recorded when it is stored through the obex, a binding when
// the kernel makes it or first uses it; when its object is freed the reference is cleared at
// its source (the binding or the "#B" slot set to null), so a new object at the same address
// is never reached through it.
//
// A binding written directly and never used before its object is freed is not known to the
// kernel; it is still checked against the live-object set.
#pragma once

#include "kiv/object.h"

namespace kiv::objects {

struct obex_info;

// Teardown of x, past the point where it may still survive (references dropped, about to run
// its free functions): no reference to x is recorded from here on, and the recorded ones (to
// x, and x's own "#B" link) are cleared.
void refs_object_going(void* x);
// Just before x's memory is released: its address may be recorded again.
void refs_object_gone(void* x);

// The object bound to s. A binding to a usable object is recorded, so that it is cleared when
// the object goes. `garbage` is set when s is bound to something that is not a usable object.
void* refs_bound_object(symbol* s, bool* garbage = nullptr);

// Records that x's "#B" is box (stored through the obex).
void refs_record_box(void* x, void* box);

// An object kept from being freed while it is used; empty when it could not be had. An object
// without an info record cannot be retained: it is checked and recorded, but not kept.
class held_object {
public:
    held_object() = default;
    held_object(void* x, obex_info* info) : x_(x), info_(info) {}
    held_object(held_object&& o) noexcept : x_(o.x_), info_(o.info_) { o.x_ = nullptr, o.info_ = nullptr; }
    held_object(const held_object&) = delete;
    held_object& operator=(const held_object&) = delete;
    held_object& operator=(held_object&&) = delete;
    ~held_object();

    void* get() const { return x_; }
    explicit operator bool() const { return x_ != nullptr; }

private:
    void* x_ = nullptr;
    obex_info* info_ = nullptr;
};

// x's box (read from its "#B" as box), held for a call; the link is recorded.
held_object refs_hold_box(void* x, void* box);

}  // namespace kiv::objects
