// The file database's query text and its place in the kernel's interfaces.
#pragma once

#include <string>

#include "database/kivdb.h"

class interface_kivdb;

namespace kiv::app {

/* The query text kivdb_enumerate_path would run; empty when the folder has no path name. */
std::string kivdb_enumerate_query(short path, t_kivdb_filter_fn filter, long typemask);
/* Installs the file database as the kernel's file-database interface. */
void install_kivdb_interface();
/* That implementation. */
interface_kivdb* kivdb_interface();

}  // namespace kiv::app
