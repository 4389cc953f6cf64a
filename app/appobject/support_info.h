// The support-information record: the version, platform and system, and the scheduler,
// mixer and engine settings, in one dictionary bound to "#kiv:supportinfo".
#pragma once

#include "kiv/dictionary.h"
#include "kiv/types.h"

namespace kiv::app {

// Makes the record (once) with the version, platform, architecture and system version.
void supportinfo_makerecord();
// The record, or null before it is made.
t_dictionary* supportinfo_record();
// "version": the version number, the build identifier, the processor and the platform.
const char* supportinfo_versionline();

}  // namespace kiv::app

// Adds or replaces the settings entries of the record; nothing without a record.
extern "C" KIV_EXPORT void kiv_makesupportinfo(void);
