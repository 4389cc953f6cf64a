// The file database's engine: an SQLite database in memory holding the table "_things", one
// row per file of the search path's folders, and "_environment"; built on the first query and
// again at the first query after the search path's folders changed or the index was invalidated.
// Main thread only.
#pragma once

#include <string>

#include "database/db.h"
#include "kiv/fileformat.h"

namespace kiv::app {

/* The database, built when needed; null without the "sqlite" class. */
t_database* kivdb_index();
/* Indexes the Snapshots folder's files again; the folder, or 0 when it is not there. */
short kivdb_index_refresh_snapshots();
/* The next query rebuilds the index. */
void kivdb_index_invalidate();
/* Closes the database (the end of a run). */
void kivdb_index_close();
/* The folder's path as the database keeps it; empty when it has no path name. */
std::string kivdb_folder_path(short path);
/* The kind of a file by its name, as the column "_kind" holds it. */
const char* kivdb_kind_of(const char* filename, t_fourcc type);

}  // namespace kiv::app
