// The obex_container: a placeholder of an inlet's shape that heads an object's inlet list
// only to hold its obex while the object has no inlet. Inlets share this layout.
#pragma once

#include "kiv/object.h"

namespace kiv::objects {

// The layout of an inlet record (a tiny object) and of the obex_container.
struct inlet_shape {
    object_tiny header;
    void* target;
    void* owner;
    symbol* selector;
    method fn;
    void* next;
    void* connections;
    char flag;
    short xpos;  // horizontal position of a proxy inlet in its box, written by the box
    void* obex;  // the owner's obex, held by the first record of its inlet list
};
static_assert(sizeof(inlet_shape) == 80, "inlet records are ten words");

// Whether the record is an obex_container (inlet counting skips it).
bool is_obex_container(const void* record);

}  // namespace kiv::objects
