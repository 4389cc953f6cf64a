// The set-up calls of the built-in classes, in the order kiv_internals_init runs them.
#pragma once

extern "C" {

void absval_initclass(void);
void accum_initclass(void);
void active_initclass(void);
void arrayobj_initclass(void);
void bag_initclass(void);
void bangbang_initclass(void);
void change_initclass(void);
void closebang_initclass(void);
void dictobj_initclass(void);
void error_initclass(void);
void expr_initclass(void);
void freebang_initclass(void);
void gate_initclass(void);
void grab_initclass(void);
void ifthen_initclass(void);
void integer_initclass(void);
void kivpcre_init(void);
void obj2_init(void);
void pack_initclass(void);
void print_initclass(void);
void random_initclass(void);
void receive_initclass(void);
void route_initclass(void);
void savebang_initclass(void);
void select_initclass(void);
void send_initclass(void);
void stringobj_initclass(void);
void stripnote_initclass(void);
void switch_initclass(void);
void through_initclass(void);
void trigger_initclass(void);
void unpack_initclass(void);
void value_initclass(void);
void kiv_internals_midi_init(void);
void midiseq_initclass(void);

// The keyboard boxes, set up by the application's internals step after the patcher classes.
void key_initclass(void);
void keyup_initclass(void);

}  // extern "C"

namespace kiv::objects {

struct InternalsStep {
    const char* name;
    void (*setup)(void);
};

// The steps of kiv_internals_init, in order; *count receives their number.
const InternalsStep* internals_steps(int* count);

}  // namespace kiv::objects
