// What the fuzz programs share: the container classes made and console lines dropped.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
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

// A folder of the process's own under TMPDIR (else /tmp), made on first use.
inline const std::string& input_folder()
{
    static const std::string f = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzinputXXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    return f;
}

// Writes the input as the file `leaf` of that folder; its folder id and name, or false when the
// kernel cannot find it.
inline bool input_as_file(const uint8_t* data, size_t size, const char* leaf, short* path, char* name)
{
    const std::string file = input_folder() + "/" + leaf;
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    return path_frompathname(file.c_str(), path, name) == 0;
}

}  // namespace kiv::fuzz
