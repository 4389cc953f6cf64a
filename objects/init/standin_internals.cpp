// Stand-ins for set-up steps whose classes are not in this tree yet; they are replaced by the
// classes' own set-up functions at merge.
#include "init/internals_steps.h"

extern "C" {

void active_initclass(void) {}
void closebang_initclass(void) {}
void freebang_initclass(void) {}
void savebang_initclass(void) {}
void stripnote_initclass(void) {}
void switch_initclass(void) {}
void trigger_initclass(void) {}
void unpack_initclass(void) {}
void kiv_internals_midi_init(void) {}
void key_initclass(void) {}
void keyup_initclass(void) {}

}  // extern "C"
