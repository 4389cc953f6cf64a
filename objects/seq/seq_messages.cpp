// The messages the seq and follow boxes share, and the store edits of seq.
#include <cmath>

#include "common/method_cast.h"
#include "seq/seq.h"

using kiv::objects::add_method;

namespace kiv::seq {

namespace {

void seq_bang(t_seq* x)
{
    seq_start(x, 1024);
}

// The argument is the rate for seq_start: 2048 plays twice as fast as 1024, 0 plays at normal
// speed and a negative number waits for ticks. The method takes a list so that a missing argument
// can be told from a 0.
void seq_start_message(t_seq* x, symbol*, long argc, atom* argv)
{
    seq_start(x, argc > 0 ? atom_getlong(argv) : 1024);
}

void seq_delay(t_seq* x, t_atom_long ms)
{
    // Without events there is nothing to move, so the user is warned and the store is left alone.
    if (!x->store || jmidifile_getnumevents(x->store) == 0) {
        object_warn(&x->ob, "empty");
        return;
    }
    if (jmidifile_setinitialdelay(x->store, static_cast<double>(ms)) != 0)
        object_warn(&x->ob, "cannot set delay before time 0");
}

}  // namespace

// Adds only what both boxes understand; recording input, ticks and store edits such as "hook" are
// added by seq's own class set-up.
void seq_add_shared_methods(kivclass* c)
{
    add_method(c, &seq_start_message, "start", atomtype_gimme);
    add_method(c, &seq_bang, "bang");
    add_method(c, &seq_stop, "stop");
    add_method(c, &seq_record, "record");
    add_method(c, &seq_append, "append");
    add_method(c, &seq_delay, "delay", atomtype_long_or_zero);
    add_method(c, &seq_read_message, "read", atomtype_gimme);
    add_method(c, &seq_write_message, "write", atomtype_gimme);
    add_method(c, &seq_dump, "dump");
    add_method(c, &seq_print, "print");
}

}  // namespace kiv::seq
