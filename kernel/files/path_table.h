// The path table: path id -n is slot n, a folder record kept for the whole run.
#pragma once

#include "files/path_object.h"

// Ids run from -1 to -32,768; folders past the last are refused.
constexpr long PATH_TABLE_MAX_INDEX = 32768;
constexpr long PATH_TABLE_FIRST_SIZE = 1024;
constexpr long PATH_TABLE_GROWTH = 512;

// Makes the table's lock when missing, then gives the table the capacity (never less than
// it has), under the lock when lock is set. 0, or -1 when the array cannot be had.
short path_allocate_internal(long capacity, short lock);
// Enters a copy of the record: its new id, also written into the record; 0 when the table
// is full or memory is short.
short path_newfrompathobject(t_pathobject* obj);
// The id of a stored record equal to obj (written into obj too), or 0.
short pathobject_lookup(t_pathobject* obj);
// The record's id, an equal stored record's, or a new one: one folder gets one id.
short pathobject_genpath_dir(t_pathobject* obj);

namespace kiv::files {

// Copies out the record of the path id (0: the head of the default list). 0, or -1 for a
// collective volume, an id outside the table or an empty slot.
short path_lookup(short path, t_pathobject* out);
// The table's capacity and highest used index.
long path_table_capacity();
long path_table_maxindex();

}  // namespace kiv::files

// Non-zero when the folder is the root, or the id names no folder of the table.
short path_isroot(short path);
