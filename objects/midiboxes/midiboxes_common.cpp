// What the MIDI byte boxes share: the pitch-bend hover texts and the "hires" attribute.
#include "midiboxes/midiboxes.h"

#include "boxes/box_common.h"

namespace kiv::objects {

// Any value but 1 and 2 reads as the plain 7-bit range. The texts are literals, so the pointer
// stays valid.
const char* pitchbend_assist(t_atom_long hires)
{
    switch (hires) {
    case 1:
        return "Pitch Bend (-1 to 1)";
    case 2:
        return "Pitch Bend (-8192 to 8191)";
    default:
        return "Pitch Bend (0-127)";
    }
}

void add_hires_attr(kivclass* c, const char* type, long offset)
{
    // The names in "enumvals" stand in value order: their indices 0, 1 and 2 must match the cases
    // of pitchbend_assist().
    add_offset_attr(c, "hires", type, 0, nullptr, nullptr, offset,
                    {{"label", "High-resolution Pitch Bend"},
                     {"category", "Behavior"},
                     {"style", "enumindex"},
                     {"enumvals", "\"Off (0-127)\" \"Float (-1 to 1)\" \"14-bit Fixed (-8192 to 8191)\""},
                     {"basic", "1"},
                     {"default", "0"}});
}

}  // namespace kiv::objects
