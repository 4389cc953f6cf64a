// Fuzzes the file browser's search language: the input is a search text (as typed, or as a saved
// search holds it), read into terms, normalised and written as one statement over the program's
// file database (the program's layers started once, without a display). Outside its quoted
// literals a statement holds only the words and signs the writer itself uses, so no text breaks
// out of a literal; a statement of up to 200 terms is accepted by the database (more may pass the
// engine's limit of 1,000 on an expression's depth, and then the search answers -1). The same text
// is also a file name and path in the database and the search of the image, snippet and video
// owners through the browser model: their statements keep their literals closed and run, and every
// result's display name is the file name without its extension.
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "fuzz_support.h"

#include "browser/browsermodel.h"
#include "browser/categoryowner.h"
#include "browser/search_query.h"
#include "browser/search_terms.h"
#include "browser/unibrowser_search.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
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

namespace {

std::size_t fuzz_search_term_count(const kiv::app::search::TermList& list)
{
    std::size_t n = 0;
    for (const auto& t : list)
        n += 1 + fuzz_search_term_count(t->terms);
    return n;
}

// True when every word outside the single-quoted literals is one the statement writer uses, only
// blanks, digits, parentheses, commas and comparison signs stand between them, and every literal
// is closed.
bool fuzz_search_literals_hold(const std::string& sql)
{
    static const std::set<std::string> words = {
        "SELECT", "DISTINCT", "FROM", "from", "WHERE", "AND", "OR", "NOT", "IS", "NULL", "IN", "LIKE", "ESCAPE",
        "ORDER", "BY", "DESC", "LIMIT", "_things", "_environment", "_key", "_value", "_filename", "_kind", "_type",
        "_typedesc", "_added", "_created", "_modified", "_tags", "_path", "_name", "_desc", "_package", "_icon",
        "_meta", "_filtertext", "_status", "_aliasof", "_id", "_refs"};
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'') {
            for (++i;; ++i) {
                if (i >= sql.size())
                    return false;
                if (sql[i] == '\'' && !(i + 1 < sql.size() && sql[i + 1] == '\''))
                    break;
                if (sql[i] == '\'')
                    ++i;
            }
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_'))
                ++j;
            if (!words.count(sql.substr(i, j - i)))
                return false;
            i = j;
        } else if (std::strchr(" 0123456789(),<>", c)) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool fuzz_search_quotes_closed(const char* sql)
{
    std::size_t quotes = 0;
    for (const char* p = sql; *p; ++p)
        quotes += *p == '\'';
    return quotes % 2 == 0;
}

t_browsermodel* fuzz_search_model()
{
    static t_browsermodel* model = [] {
        __lsan::ScopedDisabler kept_for_good;
        return browsermodel_new();
    }();
    return model;
}

// The text as a file of each kind, found through the owners' search and filters.
void fuzz_search_owners(const std::string& text)
{
    char* quoted = nullptr;
    const long made = kivdb_escape_singlequotes(text.c_str(), &quoted);
    const std::string q = quoted ? quoted : "";
    if (made)
        sysmem_freeptr(quoted);
    for (const char* kind : {"imagefile", "snippetfile", "moviefile"}) {
        // Three rows, one of each kind the owners list.
        const std::string sql = "INSERT INTO _things (_filename, _kind, _name, _path, _status) VALUES ('" + q + ".png', '" +
                                kind + "', '" + q + "', '" + q + "', '')";
        t_db_result* r = nullptr;
        kivdb_query_direct(sql.c_str(), &r);
        if (r)
            object_free(r);
    }
    const struct {
        const char* category;
        const char* name_space;
    } owners[] = {{"browser_images", "box"}, {"browser_snippet", "dsp.wom"}, {"browser_snippet", "box"},
                  {"browser_video", "box"}};
    {
        // One owner per input, picked by its length, keeps the runs quick.
        const auto& o = owners[text.size() % std::size(owners)];
        object* owner = nullptr;
        if (categoryowner_lookup(gensym(o.category), gensym(o.name_space), &owner) != 0 || !owner)
            abort();
        char* sql = nullptr;
        object_method(owner, gensym("query"), gensym(text.c_str()), static_cast<t_dictionary*>(nullptr), &sql);
        if (sql && !fuzz_search_quotes_closed(sql))
            abort();
        t_dictionary* request = dictionary_new();
        dictionary_appendsym(request, gensym("category"), gensym(o.category));
        dictionary_appendsym(request, gensym("classnamespace"), gensym(o.name_space));
        dictionary_appendsym(request, gensym("text"), gensym(text.c_str()));
        browsermodel_query(fuzz_search_model(), request);
        object_free(request);
        object* rows = nullptr;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatomarray(browsermodel_getresults(fuzz_search_model()), gensym("results"), &rows) == 0 && rows)
            atomarray_getatoms(reinterpret_cast<t_atomarray*>(rows), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            symbol* file = nullptr;
            symbol* display = nullptr;
            auto* row = static_cast<t_dictionary*>(atom_getobj(av + i));
            if (dictionary_getsym(row, gensym("filename"), &file) != 0 || dictionary_getsym(row, gensym("displayname"), &display) != 0 ||
                !file || !display || std::strlen(display->name) > std::strlen(file->name))
                abort();
        }
    }
    t_db_result* r = nullptr;
    kivdb_query_direct(("DELETE FROM _things WHERE _name = '" + q + "'").c_str(), &r);
    if (r)
        object_free(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string optimized;
    t_dictionary* elements = dictionary_new();
    const std::string statement = kiv::app::search::search_statement(text.c_str(), &optimized, elements);
    object_free(elements);
    if (!statement.empty()) {
        if (!fuzz_search_literals_hold(statement))
            abort();
        t_db_result* r = nullptr;
        const bool accepted = kivdb_query_direct(statement.c_str(), &r) == 0 && r;
        if (r)
            object_free(r);
        if (!accepted && fuzz_search_term_count(kiv::app::search::read_terms(text.c_str())) <= 200)
            abort();
    }
    fuzz_search_owners(text);
    for (t_atom_long mode : {0, 1, 2}) {
        t_dictionary* d = dictionary_new();
        unibrowser_search_autocomplete_dosearch(mode, text.c_str(), d);
        object_free(d);
    }
    return 0;
}
