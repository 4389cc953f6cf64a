// What the Conflicts window says of a collective's conflicts: the conflicting entries in
// order, the version texts, the action texts and menu, and the posted list.
#pragma once

#include <string>
#include <vector>

#include "kiv/collective.h"

namespace kiv::app::conflicts {

// The entries in conflict, in collective order (row r is entry r - 1).
std::vector<t_xpcentry*> conflicting_entries(t_xpcoll* coll);
// " - N bytes" up to 1023 bytes, " - N KB" up to 1048575, else " - N MB".
std::string size_text(int64_t size);
// The version's date (seconds since 1904) as the system shows dates, followed for entries
// that are not externals by the size text.
std::string version_text(const t_xpcentry* e, bool disk);
// The action cell's text: "Choose..." until a version is chosen.
std::string action_text(long mergeaction);
// The three items of the action menu, with "Newer" or "Older" filled in.
std::vector<std::string> action_menu(const t_xpcentry* e);
// The action cell's menu value (1 device, 2 disk, else 0), and the action a value chooses.
long action_value(long mergeaction);
long action_of_value(long value);
// Whether the action cell shows red and in style 1 (no version chosen).
bool action_unresolved(long mergeaction);
// "conflict N: NAME: device (TEXT), disk (TEXT)" for each conflict from 1.
std::vector<std::string> conflict_lines(t_xpcoll* coll);

}  // namespace kiv::app::conflicts
