// The inlets and outlets that old-style kernel classes make, until the inlet and outlet
// layer exists. The bodies are the least form that layer will take over.
#pragma once

namespace kiv::objects {

// A right inlet of x that turns a number into "ft<n>". No inlet layer yet: none is made
// (null); the messages are sent to the object directly.
void* inlet_seam_floatin(void* x, long n);

// Receives what an outlet sends: receiver(context, the outlet's object, value).
using outlet_seam_receiver = void (*)(void* context, void* owner, double value);

// A float outlet of x: a record whose values go to the receiver connected to it.
void* outlet_seam_new(void* x);
void outlet_seam_free(void* outlet);
void outlet_seam_connect(void* outlet, outlet_seam_receiver receiver, void* context);
void outlet_seam_float(void* outlet, double value);

}  // namespace kiv::objects
