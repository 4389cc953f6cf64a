// What the fuzz programs share: the container classes made and console lines dropped.
#pragma once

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

}  // namespace kiv::fuzz
