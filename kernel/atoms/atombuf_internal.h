// atombuf internals: the evaluator (also used by the binary patcher loader), the conversion
// of entered atoms, and the block layout.
#pragma once

#include <cstddef>

#include "kiv/atombuf.h"
#include "atoms/entered_atoms.h"

KIV_BEGIN_C

/* Evaluates n atoms as messages. Arguments: av[k] is "$k" for 1 <= k < ac (av[0] is not an
   argument). Messages go to target, or, without one, to the object bound to the symbol (or
   "$" reference) that starts each message; ";" ends a receiver's messages. The object the
   last delivered message returned, or null. Errors are posted. */
void* aeval(long n, const atom* atoms, long ac, const atom* av, object* target);

KIV_END_C

namespace kiv::atombufs {

// Bytes of an atombuf block holding count atoms (room for one at least).
inline std::size_t block_size(long count)
{
    return offsetof(atombuf, atoms) + sizeof(atom) * static_cast<std::size_t>(count > 0 ? count : 1);
}

// Converts entered atoms in place: "$" names, "," and ";" names and escaped names.
using kiv::symbols::convert_entered;

}  // namespace kiv::atombufs
