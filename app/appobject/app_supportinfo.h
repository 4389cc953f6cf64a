// The support information record of the application object and its two messages.
#pragma once

#include "kiv/class.h"
#include "kiv/dictionary.h"

namespace kiv::app {

// Refreshes the record: "version", "platform", "arch", "osversion".
void kiv_makesupportinfo(t_dictionary* d);
// "copysupportinfotoclipboard" and "getsupportinfo".
void add_supportinfo_messages(kivclass* c);
// Makes the record, bound to "#kiv:supportinfo" (with the application object).
void supportinfo_init();
// Frees the record (the application object's end).
void supportinfo_free();

}  // namespace kiv::app
