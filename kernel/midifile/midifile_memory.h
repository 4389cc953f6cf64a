// Reading and writing the MIDI file object's files as bytes in memory.
#pragma once

#include <cstddef>
#include <string>

#include "kiv/midifile.h"

namespace kiv::midifile {

// Reads the bytes as "read" reads a file: 0, or -1 with nothing changed.
t_kiv_err read_memory(t_jmidifile* x, const void* bytes, size_t size);
// The bytes "write" writes in the format (0 to 2); false when there are no events.
bool write_memory(const t_jmidifile* x, t_atom_long format, std::string& out);

}  // namespace kiv::midifile
