// Fuzzes the file browser's search language: the input is a search text (as typed, or as a saved
// search holds it), read into terms, normalised and written as one statement over the program's
// file database (the program's layers started once, without a display). Every statement written
// is accepted by the database, and the completion searches over the same text never fail on a
// statement they wrote themselves.
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"

#include "browser/search_query.h"
#include "browser/unibrowser_search.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "shell/command_line.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path home = kiv::fuzz::private_home("kiv_fuzz_search_");
    std::filesystem::create_directories(home / "tmp");
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    kiv::app::CommandLine cl;
    cl.headless = true;
    {
        // What start-up makes (and the database index) lives to the end of the run.
        __lsan::ScopedDisabler started_for_good;
        if (kiv::app::start_layers(cl) != 0)
            abort();
        t_db_result* r = nullptr;
        if (kivdb_query_direct("SELECT 1", &r) != 0 || !r)
            abort();
        object_free(r);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string optimized;
    t_dictionary* elements = dictionary_new();
    const std::string statement = kiv::app::search::search_statement(text.c_str(), &optimized, elements);
    object_free(elements);
    if (!statement.empty()) {
        t_db_result* r = nullptr;
        if (kivdb_query_direct(statement.c_str(), &r) != 0 || !r)
            abort();
        object_free(r);
    }
    for (t_atom_long mode : {0, 1, 2}) {
        t_dictionary* d = dictionary_new();
        unibrowser_search_autocomplete_dosearch(mode, text.c_str(), d);
        object_free(d);
    }
    return 0;
}
