// Set-up of the MIDI byte boxes: each makes its class once and registers it in "box".
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

void midiformat_initclass();
void midiparse_initclass();

// The hover text of the pitch-bend inlet or outlet in the high-resolution mode (0, 1 or 2).
const char* pitchbend_assist(t_atom_long hires);

// Adds the attribute "hires" (of the type) at the offset.
void add_hires_attr(kivclass* c, const char* type, long offset);

}  // namespace kiv::objects
