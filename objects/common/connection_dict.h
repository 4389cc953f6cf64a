// The connection dictionary of exclusive routing boxes (one open path from an input to an
// output), for editors that show inputs and outputs as a matrix.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

// Appends "numins", "numouts", "exclusive" 3, "offset" 1 and "enablegain" 0, and, when the path
// from input `in` to output `out` is open, "connections": one dictionary of "in", "out" and
// "gain" 1.0.
void connections_write(t_dictionary* d, t_atom_long numins, t_atom_long numouts, bool open, t_atom_long in,
                       t_atom_long out);

enum class ConnectionRead { entry, none, invalid };

// Reads the first entry of "connections" (gain 1.0 when absent): entry; none when the
// dictionary (null included) has no entry; invalid when the first is no dictionary.
ConnectionRead connections_read(t_dictionary* d, t_atom_long* in, t_atom_long* out, double* gain);

}  // namespace kiv::objects
