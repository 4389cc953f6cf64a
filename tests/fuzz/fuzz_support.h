// What the fuzz programs share: the container classes made and console lines dropped.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/string.h"
#include "objects/app_interfaces.h"

namespace kiv::fuzz {

// Console lines are dropped: refusals and errors are expected while fuzzing.
class SilentCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char*) override {}
};

// Makes the list and hash-table classes and installs the silent console, once.
inline void start_quiet()
{
    static const bool done = [] {
        linklist_initclass();
        hashtab_initclass();
        static SilentCore core;
        kiv::set_core_interface(&core);
        return true;
    }();
    (void)done;
}

// Makes the classes that dictionaries are read and written with (lists, tables, atom arrays,
// strings, dictionaries, the JSON reader and writer), once.
inline void start_dictionaries()
{
    static const bool done = [] {
        linklist_initclass();
        hashtab_initclass();
        atomarray_init();
        string_initclass();
        dictionary_initclass();
        jsonreader_initclass();
        jsonwriter_initclass();
        return true;
    }();
    (void)done;
}

// Once: a new temporary folder (its name from the pattern's prefix) becomes the home and XDG
// folders of the process, and is removed when it ends. The folder's name.
inline const std::string& private_home(const char* prefix)
{
    static const std::string folder = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            setenv(var, pattern.c_str(), 1);
        setenv("XDG_DATA_DIRS", (pattern + "/share").c_str(), 1);
        return pattern;
    }();
    static const bool removed = atexit([] { std::filesystem::remove_all(folder); }) == 0;
    (void)removed;
    return folder;
}

}  // namespace kiv::fuzz
