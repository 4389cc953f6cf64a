// What binbuf and atombuf evaluation share: building "$" names and sending a built message.
#pragma once

#include "kiv/types.h"

namespace kiv::symbols {

// The display text of the argument followed by rest, cut to 1,023 characters, as a symbol.
symbol* dollar_joined_name(const atom& argument, const char* rest);

// Sends a built message (a number or list, or a selector and its arguments) to the receiver;
// the method's result, or null ("badly formed message" when the first atom is neither).
void* deliver_message(void* receiver, atom* message, long n);

}  // namespace kiv::symbols
