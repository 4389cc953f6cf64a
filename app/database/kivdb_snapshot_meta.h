// The metadata the file database keeps for a snapshot file ("_meta"), which snapshot lists search.
#pragma once

#include <string>

namespace kiv::app {

/* The JSON text of a snapshot file's metadata: its snapshot's "name", "origin", "type",
   "subtype" and "snapshotfileid" (at position -1), or for a list file those of each entry under
   "snapshotlist" (at its position); empty when the text is no snapshot file. */
std::string kivdb_snapshot_meta(const std::string& text, const char* filename, short folder);

}  // namespace kiv::app
