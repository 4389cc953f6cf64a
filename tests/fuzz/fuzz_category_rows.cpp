// Fuzzes the category owners that read file database rows: the input's lines are the columns of
// a row (the first byte picks the owner), handed to a base pass, the tabs and their query
// dictionaries, a query with the first two columns as search text and tab, the row filter and the
// details. Every query keeps its literals closed (an even number of single quotes), and a
// description is at most 510 bytes. Compiled here with stand-ins for the registry, the markup
// escape and the class information. The objects owner's reading of a package's tags texts (the
// first byte past the owners) keeps each shown tag non-empty and within 255 bytes.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/objects_owner.h"
#include "database/db.h"
#include "database/kivdb_index.h"
#include "docs/refpage.h"
#include "fuzz_support.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

std::map<std::string, t_categoryowner_creator>& fuzz_creators()
{
    static std::map<std::string, t_categoryowner_creator> creators;
    return creators;
}

// The owners live for the run, as in the program.
std::map<std::string, object*>& fuzz_owners()
{
    static std::map<std::string, object*> owners;
    return owners;
}

const char* const kFuzzCategories[] = {"browsetrov",   "browsesollux", "browsekivforarvo",
                                       "browser_plugin", "browsewomdsp", "browsewomzyt"};

void fuzz_check_sql(const char* sql)
{
    if (!sql)
        return;
    size_t quotes = 0;
    for (const char* p = sql; *p; ++p)
        quotes += *p == '\'';
    if (quotes % 2)
        abort();
}

}  // namespace

extern "C" t_kiv_err markup_escapedtext_util(const char* text, char** result);

extern "C" {

t_kiv_err categoryowner_register(kivclass* c, const char* category, t_categoryowner_creator creator)
{
    if (class_register(gensym("nobox"), c) != 0)
        return -1;
    fuzz_creators()[category] = creator;
    return 0;
}

t_kiv_err markup_escapedtext_util(const char* text, char** result)
{
    if (!text || !result)
        return -1;
    const size_t n = std::strlen(text);
    *result = sysmem_newptr(static_cast<t_ptr_uint>(n + 1));
    std::memcpy(*result, text, n + 1);
    return 0;
}

t_dictionary* object_refpage_get_class_info_fromclassname_ex(symbol*, symbol*)
{
    return nullptr;
}

// The file database's index is not opened here: queries give no rows.
t_kiv_err db_query_direct(t_database*, t_db_result** result, const char*)
{
    if (result)
        *result = nullptr;
    return -1;
}

long db_result_numrecords(t_db_result*)
{
    return 0;
}

char* db_result_string(t_db_result*, long, long)
{
    return nullptr;
}

}  // extern "C"

namespace kiv::app {

t_database* kivdb_index()
{
    return nullptr;
}

void kivdb_index_invalidate() {}

void kivdb_index_close() {}

short kivdb_index_refresh_snapshots()
{
    return 0;
}

std::string kivdb_folder_path(short)
{
    return {};
}

}  // namespace kiv::app

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    kivforarvo_categoryowner_initclass();
    sollux_categoryowner_initclass();
    trov_categoryowner_initclass();
    plugin_categoryowner_initclass();
    womdsp_categoryowner_initclass();
    womzyt_categoryowner_initclass();
    __lsan::ScopedDisabler made_for_good;
    for (const char* category : kFuzzCategories)
        if (!(fuzz_owners()[category] =
                  static_cast<object*>(fuzz_creators().at(category)(gensym(category), gensym("box")))))
            abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string> columns(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            columns.emplace_back();
        else if (data[i])
            columns.back() += static_cast<char>(data[i]);
    }
    if (data[0] % (std::size(kFuzzCategories) + 1) == std::size(kFuzzCategories)) {
        // The first line names the package; the others are its objects' tags texts.
        kiv::browser::ObjectsPackage package{gensym(columns[0].c_str()), {}, {}};
        for (size_t i = 1; i < columns.size(); ++i)
            kiv::browser::objectsowner_addtags(package, columns[i].c_str());
        for (const auto& [shown, tag] : package.tags)
            if (shown.empty() || shown.size() > 255 || !tag || std::strlen(tag->name) > 255)
                abort();
        return 0;
    }
    object* owner = fuzz_owners()[kFuzzCategories[data[0] % std::size(kFuzzCategories)]];
    std::vector<char*> row;
    for (std::string& c : columns)
        row.push_back(c.data());
    const long count = static_cast<long>(row.size());

    object_method(owner, gensym("finalize"), 0L);
    object_method(owner, gensym("baseresult"), 0L, 0L, count, row.data());
    object_method(owner, gensym("finalize"), 1L);
    t_dictionary* tabs = nullptr;
    object_method(owner, gensym("filtertab"), &tabs);
    if (!tabs)
        abort();
    object_free(tabs);
    for (long tab = 0; tab < 3; ++tab) {
        t_dictionary* q = nullptr;
        object_method(owner, gensym("ouc_dictionary"), tab, 0L, &q);
        char* sql = nullptr;
        object_method(owner, gensym("query"), gensym(columns[0].c_str()), q, &sql);
        fuzz_check_sql(sql);
        if (q)
            object_free(q);
    }
    t_dictionary* q = dictionary_new();
    dictionary_appendsym(q, gensym("category"), gensym(columns.size() > 1 ? columns[1].c_str() : ""));
    char* sql = nullptr;
    object_method(owner, gensym("query"), gensym(columns[0].c_str()), q, &sql);
    fuzz_check_sql(sql);
    object_free(q);

    char* display = nullptr;
    char skip = 0;
    t_dictionary* metadata = nullptr;
    symbol* kind = nullptr;
    object_method(owner, gensym("filter"), 0L, count, row.data(), static_cast<t_dictionary*>(nullptr), &display, &skip,
                  &metadata, &kind);
    const char* description = nullptr;
    if (metadata && dictionary_getstring(metadata, gensym("description"), &description) == 0 && description &&
        std::strlen(description) > 510)
        abort();
    t_dictionary* entry = dictionary_new();
    dictionary_appendsym(entry, gensym("filename"), gensym(row[0]));
    dictionary_appendsym(entry, gensym("kind"), kind ? kind : gensym(""));
    dictionary_appendsym(entry, gensym("displayname"), gensym(display ? display : ""));
    if (metadata)
        dictionary_appenddictionary(entry, gensym("metadata"), reinterpret_cast<object*>(metadata));
    char* details = nullptr;
    char flag = 1;
    object_method(owner, gensym("makedetails"), entry, &details, &flag);
    if (!details || flag)
        abort();
    object_free(entry);
    return 0;
}
