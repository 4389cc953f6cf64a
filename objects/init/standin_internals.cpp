// Stand-in for the MIDI classes' set-up step until the MIDI layer is in this tree.
#include "init/internals_steps.h"

extern "C" {

void kiv_internals_midi_init(void) {}

}  // extern "C"
