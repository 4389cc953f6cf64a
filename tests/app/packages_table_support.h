// Reading the package table and naming folders by path id, for the package tests.
#pragma once

#include <filesystem>

#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "packages/packages.h"

namespace kiv::test {

// A long of the package's entry in the table, -99 when the entry or the key is absent.
inline t_atom_long package_table_long(const char* package, const char* key)
{
    t_dictionary* table = packages_cloneinfo(0);
    object* info = nullptr;
    t_atom_long v = -99;
    if (dictionary_getdictionary(table, gensym(package), &info) == 0 && info)
        dictionary_getdeflong(reinterpret_cast<t_dictionary*>(info), gensym(key), &v, -99);
    object_free(table);
    return v;
}

// The path id of the folder, 0 when it is none.
inline short package_folder_id(const std::filesystem::path& folder)
{
    short id = 0;
    char name[MAX_FILENAME_CHARS] = "";
    return path_frompathname((folder.string() + "/").c_str(), &id, name) == 0 ? id : 0;
}

}  // namespace kiv::test
