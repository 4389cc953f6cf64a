// Why a class word gave no object: "No such object", then a package that provides it or the
// withdrawn-class table's entry for it.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/jloader.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "loader/loader_internal.h"

namespace kiv::patcher {
namespace {

// Tells the user why a class word made no object, in up to three steps that stop at the first
// explanation found. explain_missing posts the error, searches the package dictionaries from the
// server_packages hook, then looks the word up in a table of withdrawn classes. That table is read
// from its file when first needed, kept in s_deprecated_file and freed by a quit task.
t_dictionary* s_deprecated_file = nullptr;

void free_deprecated(void*)
{
    if (s_deprecated_file)
        object_free(s_deprecated_file);
    s_deprecated_file = nullptr;
}

// The name without its last suffix.
std::string without_suffix(const char* name)
{
    // Cuts at the last dot: "a.b.ext" gives "a.b", and a name with no dot is kept whole.
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(name, dot) : std::string(name);
}

// The package whose externals include the word, or null.
symbol* providing_package(t_dictionary* packages, symbol* word)
{
    long count = 0;
    symbol** names = nullptr;
    if (dictionary_getkeys(packages, &count, &names) != 0)
        return nullptr;
    symbol* found = nullptr;
    for (long i = 0; i < count && !found; ++i) {
        object* package = nullptr;
        object* filelist = nullptr;
        long ac = 0;
        atom* av = nullptr;
        // A package without a file list or an externals entry is skipped, and the search goes on
        // with the next one.
        if (dictionary_getdictionary(packages, names[i], &package) != 0 || !package ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary*>(package), gensym("filelist"), &filelist) != 0 ||
            !filelist ||
            dictionary_getatoms(reinterpret_cast<t_dictionary*>(filelist), gensym("externals"), &ac, &av) != 0)
            continue;
        for (long k = 0; k < ac; ++k) {
            symbol* file = atom_getsym(av + k);
            // The match is exact and minds case. The first package that lists the word wins.
            if (file && file->name[0] && without_suffix(file->name) == word->name) {
                found = names[i];
                break;
            }
        }
    }
    // found holds the symbol itself, not a place in names, so it can be returned after the keys
    // are freed.
    dictionary_freekeys(packages, count, names);
    return found;
}

t_dictionary* deprecated_table()
{
    loader_initdeprecated();
    object* table = nullptr;
    // The table lies inside s_deprecated_file, which free_deprecated frees, so callers read it and
    // do not free it.
    if (!s_deprecated_file || dictionary_getdictionary(s_deprecated_file, gensym("deprecated"), &table) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(table);
}

}  // namespace

void explain_missing(object* source, symbol* word)
{
    object_error(source, "%s: %s", word->name, str_tr("No such object"));
    t_dictionary* packages = loader_hooks()->server_packages ? loader_hooks()->server_packages() : nullptr;
    // Without package data the withdrawn-class table is not consulted either.
    if (!packages)
        return;
    if (symbol* package = providing_package(packages, word)) {
        object_post(source, str_tr("%s: object is available in the %s package"), word->name, package->name);
        return;
    }
    t_dictionary* table = deprecated_table();
    object* entry = nullptr;
    if (!table || dictionary_getdictionary(table, word, &entry) != 0 || !entry)
        return;
    object_post(source, str_tr("%s is no longer supported"), word->name);
    const char* version = nullptr;
    symbol* vsym = nullptr;
    auto d = reinterpret_cast<t_dictionary*>(entry);
    // The version may be stored as a string or as a symbol, so the second form is tried when the
    // first gives nothing.
    if (dictionary_getstring(d, gensym("version"), &version) != 0 || !version) {
        if (dictionary_getsym(d, gensym("version"), &vsym) == 0 && vsym)
            version = vsym->name;
    }
    if (version && *version)
        object_post(source, str_tr("the last version containing %s is %s"), word->name, version);
}

}  // namespace kiv::patcher

extern "C" void loader_initdeprecated(void)
{
    using namespace kiv::patcher;
    // The pointer is set after a successful read, so a failed attempt is repeated for the next
    // missing word, and the quit task is installed once per table read.
    if (s_deprecated_file)
        return;
    char name[MAX_FILENAME_CHARS] = "kivdeprecated.json";
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return;
    s_deprecated_file = d;
    quittask_install(free_deprecated, nullptr);
}
