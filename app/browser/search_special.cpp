// The special searches: collection and recent-file conditions, completion, snippets, the
// collection listing, the object of the day and collection membership.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "browser/search_query.h"
#include "browser/search_special.h"
#include "browser/unibrowser_search.h"
#include "collections/collection.h"
#include "database/kivdb.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/fileref.h"
#include "kiv/jsnippet.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "projects/project_recent.h"

namespace kiv::app::search {

namespace {

// The factory collections are looked up under this file name in the factory folder, while the
// lookups for the user and the packages pass a null file name.
constexpr const char* kSpecialFactoryFile = "factory_content.json";
// Saved searches inside saved searches go this deep at most (a collection naming itself), and
// one search expands this many at most (a saved search naming another several times).
constexpr int kSpecialQueryDepth = 8;
constexpr int kSpecialQueryExpansions = 64;

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for a
// negative char value.
std::string special_lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string special_atoms_text(long ac, atom* av)
{
    long size = 0;
    char* text = nullptr;
    std::string out;
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_BARE) == 0 && text)
        out = text;
    // Tested apart from the result code, so a buffer handed back along with an error is released
    // too.
    if (text)
        sysmem_freeptr(text);
    return out;
}

// The collection's contents as atoms, copied out of its array (freed).
template <typename F>
void special_each_content(t_collection* c, F&& visit)
{
    t_atomarray* contents = static_cast<t_atomarray*>(object_method(c, gensym("getcontents")));
    if (!contents)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(contents, &ac, &av);
    // The array is freed right after this call, so visit must copy whatever it wants to keep.
    // Without contents visit is not called at all.
    visit(ac, av);
    object_free(contents);
}

// A content item's text: a symbol's name or a string object's text.
bool special_item_text(const atom* a, std::string* out)
{
    if (atom_gettype(a) == atomtype_symbol) {
        *out = atom_getsym(a)->name;
        return true;
    }
    if (atom_gettype(a) == atomtype_object) {
        auto* o = static_cast<object*>(atom_getobj(a));
        // The cast to a string object holds only for this class, so objects of other classes are
        // passed over.
        if (o && object_classname(o) == gensym("string")) {
            *out = string_getptr(reinterpret_cast<t_string*>(o));
            return true;
        }
    }
    // The text in out keeps its former value here, so callers have to test the result before they
    // use it.
    return false;
}

// The condition text of one named collection in one place (empty when none).
std::string special_contents_to_string(const char* file, short folder, symbol* name, QueryInfo& query)
{
    t_collection* c = collection_getnamedinvol(file, folder, name);
    if (!c)
        return {};
    std::string out;
    symbol* type = static_cast<symbol*>(object_method(c, gensym("gettype")));
    // The order of the tests counts: the shared counter goes up only for a saved search that is
    // within the depth, so file lists use up none of the 64 expansions. Depth follows one chain of
    // nesting, while the counter adds up over the whole search. A query at depth 7 is still
    // expanded; at depth 8 it gives an empty text.
    if (type == gensym("query") && query.depth < kSpecialQueryDepth && ++*query.expansions <= kSpecialQueryExpansions) {
        special_each_content(c, [&](long ac, atom* av) {
            // A saved search is read and parsed like a typed one. The terms are a local of this
            // visit and sub only points to them, so they must stay alive until parse is done.
            TermList terms = read_terms(special_atoms_text(ac, av).c_str());
            QueryInfo sub;
            sub.terms = &terms;
            sub.explicit_scope = true;
            sub.depth = query.depth + 1;
            // The pointer is passed on, not the number, so searches nested in this one draw on the
            // same count as their siblings.
            sub.expansions = query.expansions;
            parse(sub, "");
            // The where text is then put in parentheses, so an OR within the saved search cannot
            // bind with the conditions around it.
            sub.passto(query);
            if (!sub.where.empty())
                out = " (" + sub.where + ") ";
        });
    } else if (type == gensym("filelist")) {
        special_each_content(c, [&](long ac, atom* av) {
            std::vector<std::string> names;
            std::string text;
            for (long i = 0; i < ac; ++i)
                if (special_item_text(av + i, &text))
                    names.push_back(text);
            // Items "a" and "b'c" give (_filename IN ('a','b''c')). A list without usable items
            // still gives a text that is not empty, so collection_condition takes the collection
            // as found and looks no further.
            out = " (_filename IN (" + quote_filelist(names) + ")) ";
        });
    }
    object_free(c);
    return out;
}

// The names of one place that match the word.
std::vector<symbol*> special_matching_names(const char* file, short folder, const std::string& word)
{
    long n = 0;
    symbol** names = nullptr;
    std::vector<symbol*> all;
    if (collection_getnamesinvol(file, folder, &n, &names) == 0 && names)
        all.assign(names, names + n);
    if (names)
        sysmem_freeptr(names);
    // The word must be in lower case already, because searchcollectionnames lowers just the stored
    // names. The list of names was copied before its buffer was freed.
    return searchcollectionnames(all, word);
}

// The array is new, keeps the order of the names and is not freed by the callers here, which put
// it straight into a dictionary.
t_atomarray* special_symbols_array(const std::vector<symbol*>& names)
{
    t_atomarray* a = atomarray_new(0, nullptr);
    for (symbol* s : names) {
        atom x;
        atom_setsym(&x, s);
        atomarray_appendatom(a, &x);
    }
    return a;
}

std::string special_folder_name(short path)
{
    char name[MAX_FILENAME_CHARS] = "";
    path_getname(path, name, nullptr);
    return name;
}

// The package folder's name of a package's "collections" folder.
std::string special_package_name(short collections)
{
    char name[MAX_FILENAME_CHARS] = "";
    short parent = 0;
    if (path_getname(collections, name, &parent) != 0)
        return {};
    // The first call gives the folder's own name, which is dropped, and its parent. For
    // "Foo/collections" the parent is named here, giving "Foo".
    return special_folder_name(parent);
}

// "readonly", "id" and "womsnippet" of a snippet's info.
void special_mark_snippet(t_dictionary* info, short folder, t_atom_long id, const char* meta)
{
    // The key is stored only for a read-only folder, so readers must take a missing key as "no".
    // The same goes for "womsnippet".
    if (snippet_pathisreadonly(folder))
        dictionary_appendlong(info, gensym("readonly"), 1);
    dictionary_appendlong(info, gensym("id"), id);
    // The metadata is searched as plain text, so the blanks around the colon are part of the
    // match. The pattern has no closing quote and therefore fits each type that begins with "wom".
    // Null metadata leaves the key out.
    if (meta && std::strstr(meta, "\"type\" : \"wom"))
        dictionary_appendlong(info, gensym("womsnippet"), 1);
}

// The snippetinfo of a snippet file as a new dictionary, or null.
t_dictionary* special_read_snippetinfo(const char* file, short folder)
{
    t_dictionary* d = nullptr;
    if (dictionary_read(file, folder, &d) != 0 || !d)
        return nullptr;
    t_dictionary* copy = nullptr;
    object* patcher = nullptr;
    object* info = nullptr;
    // Both dictionaries found here are parts of d, which is freed below, so the caller gets a
    // clone. If either is missing, copy stays null.
    if (dictionary_getdictionary(d, gensym("patcher"), &patcher) == 0 && patcher &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary*>(patcher), gensym("snippetinfo"), &info) == 0 && info)
        copy = dictionary_clone(reinterpret_cast<t_dictionary*>(info));
    object_free(d);
    return copy;
}

// The patterns of one word of a snippet search that is not exact.
std::string special_snippet_patterns(const std::string& t)
{
    // The word must come in already escaped for LIKE, and this clause has to belong to that same
    // escaped text.
    const char* e = escape_clause(t);
    auto like = [&](const char* column, const char* lead) {
        return std::string(column) + " LIKE '" + lead + t + "%'" + e + "OR ";
    };
    // The patterns match where a word starts: at the beginning of _name, or after a blank, ".",
    // "-" or "_", and in _refs after ":", ".", "-" or "_". In _name, "osc" finds "my-oscillator"
    // but not "kosc". An underscore is itself a LIKE wildcard, so its two patterns carry their own
    // ESCAPE clause whatever e holds. The outer parentheses keep the alternatives together when
    // the caller adds more with OR.
    return "(" + like("_name", "") + like("_name", "% ") + like("_name", "%.") + like("_name", "%-") +
           "_name LIKE '%\\_" + t + "%' ESCAPE '\\' OR " + like("_refs", "%:") + like("_refs", "%.") +
           like("_refs", "%-") + "_refs LIKE '%\\_" + t + "%' ESCAPE '\\') ";
}

}  // namespace

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    // An empty separator would be found at start again and again without moving on, so the loop
    // below would not end.
    if (separator.empty())
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    std::vector<std::string> out;
    std::size_t start = 0;
    // After a trailing separator start equals the size; find and substr still accept that and give
    // an empty part, which is dropped. So "a,,b," gives "a" and "b".
    while (start <= text.size()) {
        const std::size_t at = text.find(separator, start);
        const std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!part.empty())
            out.push_back(part);
        if (at == std::string::npos)
            break;
        start = at + separator.size();
    }
    return out;
}

// The two ends are handled independently, so the quotes need not match: a double quote in front
// and a single one behind both go. A text of one lone quote becomes empty at the first step, which
// is why the second tests for empty again.
std::string unquote(std::string text)
{
    if (!text.empty() && (text.front() == '"' || text.front() == '\''))
        text.erase(0, 1);
    if (!text.empty() && (text.back() == '"' || text.back() == '\''))
        text.pop_back();
    return text;
}

std::string trim(const std::string& text)
{
    const char* blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    // A text of blanks alone has to leave here, since substr throws for a start past the end.
    if (first == std::string::npos)
        return {};
    // A character that is no blank exists at this point, so the second search succeeds. For two
    // blanks, "ab" and a blank, first is 2, the last position is 3 and the length is 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string quote_filelist(const std::vector<std::string>& names)
{
    // This is empty only before the first name, as even an empty name adds two quotes; that
    // decides where a comma goes.
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "'" : ",'") + sql_quoted(n) + "'";
    return out;
}

// The word is a collection name with an optional source after the first "@": "drums@user" means
// the name "drums" in the user's folder alone. A named source has no fallback to the others.
// Without one, the user's folder, the factory folder and the packages are asked in this order, and
// the first condition that is not empty wins.
std::string collection_condition(const std::string& word, QueryInfo& query)
{
    const std::string w = unquote(word);
    // Without "@" this is npos, and substr(0, npos) then takes the whole word as the name.
    const std::size_t at = w.find('@');
    symbol* name = gensym(w.substr(0, at).c_str());
    const bool owned = at != std::string::npos;
    const std::string owner = owned ? w.substr(at + 1) : std::string();
    const short factory = collection_factory_folder();
    // A factory folder of 0 means there is none. The two fixed sources are tested before the
    // packages, so a package folder bearing one of these names cannot be chosen by owner.
    if (owned && owner == "norwend")
        return factory ? special_contents_to_string(kSpecialFactoryFile, factory, name, query) : std::string();
    if (owned && owner == "user")
        return collection_userfolder() ? special_contents_to_string(nullptr, 0, name, query) : std::string();
    if (owned) {
        // The owner must equal the folder name exactly, upper and lower case included. The first
        // such package gives the answer, even an empty one.
        for (short folder : collection_package_folders())
            if (special_package_name(folder) == owner)
                return special_contents_to_string(nullptr, folder, name, query);
        return {};
    }
    std::string out;
    if (collection_userfolder())
        out = special_contents_to_string(nullptr, 0, name, query);
    // An empty condition counts as not found. A user's collection that is neither query nor file
    // list, or that lies beyond the expansion limits, thus does not hide a factory collection of
    // the same name.
    if (out.empty() && factory)
        out = special_contents_to_string(kSpecialFactoryFile, factory, name, query);
    for (short folder : collection_package_folders()) {
        if (!out.empty())
            break;
        out = special_contents_to_string(nullptr, folder, name, query);
    }
    return out;
}

std::string recent_names_to_sql(const std::vector<std::string>& fullpaths)
{
    std::vector<std::string> names;
    for (const std::string& p : fullpaths) {
        char file[MAX_FILENAME_CHARS] = "";
        short folder = 0;
        // A path that does not resolve, or that resolves without a file name, is left out. The
        // folder is needed for the call but not kept, so equal file names from two folders both
        // enter the list.
        if (path_frompathname(p.c_str(), &folder, file) == 0 && file[0])
            names.push_back(file);
    }
    return quote_filelist(names);
}

std::string recentfiles_to_string()
{
    std::vector<std::string> paths;
    // Both functions share one signature, so one loop can call them through a pointer; recent
    // files come before recent projects.
    for (auto list : {&recent_getlist, &recent_project_getlist}) {
        long n = 0;
        atom* av = nullptr;
        list(&n, &av);
        for (long i = 0; i < n; ++i)
            if (atom_gettype(av + i) == atomtype_symbol)
                paths.emplace_back(atom_getsym(av + i)->name);
        // The paths were copied into strings above, so the atoms are no longer needed.
        if (av)
            sysmem_freeptr(av);
    }
    return recent_names_to_sql(paths);
}

std::vector<symbol*> searchcollectionnames(const std::vector<symbol*>& names, const std::string& word)
{
    std::vector<symbol*> out;
    for (symbol* s : names) {
        const std::string n = special_lower(s->name);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The word has to be in lower case. "ba" finds "Bass" and "Deep bass" but not
        // "Tuba".
        if (word.empty() || n.rfind(word, 0) == 0 || n.find(" " + word) != std::string::npos)
            out.push_back(s);
    }
    return out;
}

void autocomplete_collections(const std::string& typed, t_dictionary* d)
{
    std::string word = special_lower(typed);
    // A source typed after "@" is cut off and does not narrow the search: "dru@user" looks for
    // "dru" in each source. Without "@", npos keeps the whole word.
    word = word.substr(0, word.find('@'));
    t_dictionary* found = dictionary_new();
    // A user or factory source without a match leaves no key behind. "packages" differs: its array
    // is stored as soon as a package folder exists, even if no name matched.
    if (collection_userfolder())
        if (auto names = special_matching_names(nullptr, 0, word); !names.empty())
            dictionary_appendatomarray(found, gensym("collections"), reinterpret_cast<object*>(special_symbols_array(names)));
    if (const short factory = collection_factory_folder())
        if (auto names = special_matching_names(kSpecialFactoryFile, factory, word); !names.empty())
            dictionary_appendatomarray(found, gensym("norwend"), reinterpret_cast<object*>(special_symbols_array(names)));
    const std::vector<short> folders = collection_package_folders();
    if (!folders.empty()) {
        t_atomarray* packages = atomarray_new(0, nullptr);
        // With this flag the array owns the dictionaries appended below and frees them along with
        // itself.
        atomarray_flags(packages, ATOMARRAY_FLAG_OWNS_OBJECTS);
        for (short folder : folders) {
            auto names = special_matching_names(nullptr, folder, word);
            // A package without a match gets no dictionary, so readers meet no empty lists.
            if (names.empty())
                continue;
            t_dictionary* one = dictionary_new();
            dictionary_appendatomarray(one, gensym(special_package_name(folder).c_str()),
                                       reinterpret_cast<object*>(special_symbols_array(names)));
            atom a;
            atom_setobj(&a, one);
            atomarray_appendatom(packages, &a);
        }
        dictionary_appendatomarray(found, gensym("packages"), reinterpret_cast<object*>(packages));
    }
    // The dictionary is handed on even when nothing matched, so "sqlresult" is present after each
    // call; found is not freed here, as d holds it from now on.
    dictionary_appenddictionary(d, gensym("sqlresult"), reinterpret_cast<object*>(found));
}

// The parts are separated by commas and the last one is the word being typed. "kind:object,
// tag:low pass, Fi" gives kind:object tag:"low pass" fi, with "fi" as the typed word. With a
// single part the result begins with a blank, which read_terms skips.
std::string autocomplete_search_text(const std::string& text, std::string* typed)
{
    const std::vector<std::string> parts = split(text, ",");
    // A text of commas alone ends here and leaves typed as the caller set it.
    if (parts.empty())
        return {};
    std::string search;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Earlier elements are trimmed, so no blank ends up inside the quotes.
        std::string e = trim(parts[i]);
        // read_terms ends a word at a blank, so an element with a blank inside has to be quoted to
        // stay one word.
        if (e.find(' ') != std::string::npos) {
            const std::size_t colon = e.find(':');
            // The quotes go after the key, since a key inside quotes would be read as part of the
            // word. In "tag:low pass" the colon is at 3 and from is 4. An element that already has
            // a quote or a parenthesis there is left as it is.
            const std::size_t from = colon == std::string::npos ? 0 : colon + 1;
            if (from < e.size() && e[from] != '"' && e[from] != '(')
                e = e.substr(0, from) + "\"" + e.substr(from) + "\"";
        }
        search += (search.empty() ? "" : " ") + e;
    }
    *typed = special_lower(trim(parts.back()));
    return search + " " + *typed;
}

}  // namespace kiv::app::search

using namespace kiv::app::search;
using kiv::app::collection_package_folders;

extern "C" {

// Mode 0 completes file names, mode 1 tags and mode 2 collection names. The result is 0 after a
// query that worked, 1 for mode 2, and -1 for missing arguments, a text without terms, an unknown
// mode or a failed query. On -1 nothing has been written to d.
t_kiv_err unibrowser_search_autocomplete_dosearch(t_atom_long mode, const char* text, t_dictionary* d)
{
    if (!text || !*text || !d)
        return -1;
    std::string typed;
    const std::string search = autocomplete_search_text(text, &typed);
    // Collections do not come from the database, so this mode leaves before terms are read or a
    // statement is built.
    if (mode == 2) {
        autocomplete_collections(unquote(typed), d);
        return 1;
    }
    // The word is unquoted before it is escaped, so a quote never ends the literal.
    const std::string plain = unquote(typed);
    // The escaped form is for the LIKE patterns alone; plain is kept for the direct comparison
    // with tags further down, where added escape characters would spoil the match.
    const std::string w = escape_forlike(plain);
    const char* e = escape_clause(w);
    // The search text holds the typed word as well as the earlier elements. query keeps a pointer
    // to terms, which therefore must outlive it.
    TermList terms = read_terms(search.c_str());
    if (terms.empty())
        return -1;
    QueryInfo query;
    query.terms = &terms;
    parse(query, "");
    std::string sql;
    if (mode == 1) {
        // One _tags value can list several tags, so the word may stand at its beginning, after a
        // blank or after a comma.
        sql = "SELECT DISTINCT _tags FROM _things WHERE (_tags LIKE '" + w + "%'" + e + "OR _tags LIKE '% " + w + "%'" +
              e + "OR _tags LIKE '%," + w + "%'" + e + ")";
    } else if (mode == 0) {
        sql = "SELECT _filename, _desc, _kind FROM _things WHERE (_filename IS NOT NULL AND (_status IS ''" +
              project_status() + ") AND _kind NOT IN ('folder', 'application')) AND (_filename LIKE '" + w + "%'" + e;
        // The shorter the word, the stricter the match, counted in bytes of the escaped word. One
        // byte matches just the start of a file name; two also match after a blank, "-", "." or
        // "_"; three or more match anywhere. So "os" finds "my.osc" but not "cosine", while "osi"
        // does find it.
        if (w.size() > 2)
            sql += " OR _filename LIKE '%" + w + "%'" + e;
        else if (w.size() == 2)
            sql += " OR _filename LIKE '% " + w + "%'" + e + "OR _filename LIKE '%-" + w + "%'" + e +
                   "OR _filename LIKE '%." + w + "%'" + e + "OR _filename LIKE '%\\_" + w + "%' ESCAPE '\\'";
        // Closes the group of _filename alternatives, so the conditions added next with AND apply
        // to the whole group and not to its last member.
        sql += ")";
    } else {
        return -1;
    }
    // Only the conditions: an order or limit inside the parentheses would make the statement invalid.
    if (!query.where.empty())
        sql += " AND (" + query.where + ")";
    t_db_result* result = nullptr;
    // A result can be present along with an error code, so it is freed on this path too.
    if (kivdb_query_direct(sql.c_str(), &result) != 0 || !result) {
        if (result)
            object_free(result);
        return -1;
    }
    if (mode == 0) {
        db_result_to_dictionary(result, d);
    } else {
        std::vector<symbol*> tags;
        const long n = db_result_numrecords(result);
        for (long r = 0; r < n; ++r) {
            const char* row = db_result_string(result, r, 0);
            // The query picks whole rows, so the items of a row have to be tested one by one: for
            // "osc", a row "Oscillator,filter" contributes "Oscillator" and not "filter". A null
            // row counts as empty.
            for (const std::string& item : split(row ? row : "", ",")) {
                const std::string l = special_lower(trim(item));
                symbol* s = gensym(item.c_str());
                // The comparison uses the lowered text, but the stored spelling is what is
                // returned. The find keeps a spelling from appearing twice and preserves the order
                // of first appearance; spellings that differ in case remain separate.
                if ((l.rfind(plain, 0) == 0 || l.find(" " + plain) != std::string::npos) &&
                    std::find(tags.begin(), tags.end(), s) == tags.end())
                    tags.push_back(s);
            }
        }
        dictionary_appendatomarray(d, gensym("sqlresult"), reinterpret_cast<object*>(special_symbols_array(tags)));
    }
    object_free(result);
    return 0;
}

// Returns 0 only if at least one snippet was stored in d; rows whose files cannot be found or read
// do not count as success.
t_kiv_err unibrowser_search_snippets_dosearch(t_atom_long id, const char* text, t_dictionary* d, t_atom_long exact)
{
    if (!d)
        return -1;
    std::string sql = "SELECT _filename, _path, _id, _meta FROM _things WHERE _kind IS 'snippetfile' AND _status IS '' "
                      "AND (";
    // A nonzero id decides alone: the text is then not looked at and may be null.
    if (id) {
        sql += "_id IS " + std::to_string(id);
    } else {
        if (!text || !*text)
            return -1;
        // The text is needed in two forms, this one for LIKE and the quoted one for the exact
        // comparison of _name.
        const std::string t = escape_forlike(text);
        const char* e = escape_clause(t);
        if (exact) {
            // The colons on both sides demand a whole entry of _refs, so "osc" does not match
            // ":oscbank:".
            sql += "(_name IS '" + sql_quoted(text) + "' OR _refs LIKE '%:" + t + ":%'" + e + ") ";
        } else {
            // The whole text is tried first, and if it holds a blank its words are added as
            // further alternatives. "low pass" therefore also finds a snippet named just "pass".
            sql += special_snippet_patterns(t);
            if (std::strchr(text, ' '))
                for (const std::string& word : split(text, " "))
                    sql += " OR " + special_snippet_patterns(escape_forlike(word));
        }
    }
    sql += ")";
    t_db_result* result = nullptr;
    if (kivdb_query_direct(sql.c_str(), &result) != 0 || !result) {
        if (result)
            object_free(result);
        return -1;
    }
    long stored = 0;
    const long n = db_result_numrecords(result);
    for (long r = 0; r < n; ++r) {
        const char* file = db_result_string(result, r, 0);
        const char* path = db_result_string(result, r, 1);
        char name[MAX_FILENAME_CHARS];
        short folder = 0;
        // A row can name a place that no longer resolves; it is skipped and the other rows still
        // count. file and path are tested first because both are used as C strings.
        if (!file || !path || path_frompathname(path, &folder, name) != 0 || !folder)
            continue;
        if (t_dictionary* info = special_read_snippetinfo(file, folder)) {
            special_mark_snippet(info, folder, db_result_long(result, r, 2), db_result_string(result, r, 3));
            // The info is keyed by the bare file name, without its folder. d takes over the
            // dictionary, so it is not freed here.
            dictionary_appenddictionary(d, gensym(file), reinterpret_cast<object*>(info));
            ++stored;
        }
    }
    object_free(result);
    return stored ? 0 : -1;
}

t_dictionary* unibrowser_search_getsnippetdictionary(const char* name)
{
    // A name that would not fit is refused, because strncpy_zero would cut it and the search would
    // then look for another file.
    if (!name || std::strlen(name) > 2047 || std::strlen(name) >= MAX_FILENAME_CHARS)
        return nullptr;
    char file[MAX_FILENAME_CHARS];
    // locatefile_extended gets a buffer it may write to, while name stays as given for the query
    // below.
    strncpy_zero(file, name, MAX_FILENAME_CHARS);
    short folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &folder, &type, nullptr, 0) != 0)
        return nullptr;
    t_dictionary* info = special_read_snippetinfo(file, folder);
    if (!info)
        return nullptr;
    // Name and path go into single-quoted literals.
    const std::string sql = "SELECT DISTINCT _id, _meta FROM _things WHERE _status IS '' AND _kind IS 'snippetfile' "
                            "AND _filename IS '" + sql_quoted(name) + "' AND _path IS '" +
                            sql_quoted(database_path(folder)) + "'";
    t_db_result* result = nullptr;
    // The id and the metadata come from the database row, so an info without a row is freed and
    // null is returned. Where a row exists, the caller gets the dictionary and has to free it.
    if (kivdb_query_direct(sql.c_str(), &result) == 0 && result && db_result_numrecords(result) > 0) {
        special_mark_snippet(info, folder, db_result_long(result, 0, 0), db_result_string(result, 0, 1));
        object_free(result);
        return info;
    }
    if (result)
        object_free(result);
    object_free(info);
    return nullptr;
}

t_kiv_err unibrowser_search_collection_getall(t_dictionary* d)
{
    if (!d)
        return -1;
    t_atomarray* all = nullptr;
    collection_getall(&all, COLLECTION_SOURCE_FACTORY);
    dictionary_appendatomarray(d, gensym("factory"), reinterpret_cast<object*>(all));
    // The first array now belongs to d, so the pointer is cleared before it is used for the second
    // source.
    all = nullptr;
    collection_getall(&all, COLLECTION_SOURCE_USER);
    dictionary_appendatomarray(d, gensym("collections"), reinterpret_cast<object*>(all));
    t_atomarray* packages = atomarray_new(0, nullptr);
    atomarray_flags(packages, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (short folder : collection_package_folders()) {
        t_atomarray* contents = collection_getatomarrayforvol(nullptr, folder);
        // A package without collections is left out. An empty array has to be freed here because
        // nothing else takes it over.
        if (!contents || atomarray_getsize(contents) == 0) {
            if (contents)
                object_free(contents);
            continue;
        }
        // Each package becomes a dictionary of type "container" with the package's name and its
        // collections; the packages array owns it through the flag set above.
        t_dictionary* one = dictionary_new();
        dictionary_appendsym(one, gensym("name"), gensym(special_package_name(folder).c_str()));
        dictionary_appendsym(one, gensym("type"), gensym("container"));
        dictionary_appendatomarray(one, gensym("contents"), reinterpret_cast<object*>(contents));
        atom a;
        atom_setobj(&a, one);
        atomarray_appendatom(packages, &a);
    }
    dictionary_appendatomarray(d, gensym("packages"), reinterpret_cast<object*>(packages));
    return -1;
}

// The lambda captures nothing and so converts to the plain function pointer that ootd_draw takes;
// it also turns the number into a bool.
t_kiv_err unibrowser_search_ootd(t_dictionary* d)
{
    return ootd_draw(d, [](const char* name) { return snippet_exists_forobjectname(name) != 0; });
}

}  // extern "C"

namespace kiv::app::search {

t_kiv_err ootd_draw(t_dictionary* d, bool (*has_snippet)(const char* name))
{
    // Takes current objects that are no aliases and that have a current reference page in one of
    // the named packages, under one of the accepted paths. The path group and the inner select
    // stay open, so a second path can be added.
    std::string sql = "SELECT _name, _desc FROM _things WHERE _status IS '' AND _kind IS 'object' AND _aliasof IS NULL "
                      "AND _name IN (SELECT _name from _things WHERE _kind IS 'reffile' AND _status IS '' AND _package "
                      "in ('Kiv', 'Zuk', 'Vexlin', 'Kiv for Arvo') AND (_path LIKE 'Q52:/docs%'";
    if (const char* repository = kivdb_q52repos()) {
        const std::string v = escape_forlike(repository);
        // The repository path goes into a LIKE pattern, so its wildcards are escaped and the
        // clause names the escape character.
        sql += " OR _path LIKE '" + v + "/kivzuk-misc/k5-docs/refpages/%' ESCAPE '\\'";
    }
    sql += "))";
    t_db_result* result = nullptr;
    const t_kiv_err err = kivdb_query_direct(sql.c_str(), &result);
    // Without a dictionary the query still runs and its code is returned, but nothing is drawn.
    if (err == 0 && result && d)
        if (const long n = db_result_numrecords(result); n > 0) {
            std::time_t now = std::time(nullptr);
            std::tm day{};
            localtime_r(&now, &day);
            // Setting the clock time to 0:00:00 keeps the hour, minute and second out of the seed
            // made by mktime.
            day.tm_hour = day.tm_min = day.tm_sec = 0;
            // Each row is drawn at most once, in an order fixed by today's date.
            std::mt19937 draw(static_cast<std::mt19937::result_type>(std::mktime(&day)));
            // Row numbers are shuffled, not the rows: three rows start as 0, 1, 2. The order
            // depends on the seed and on the number of rows, so a changed database can give
            // another object on the same day.
            std::vector<long> order(static_cast<std::size_t>(n));
            std::iota(order.begin(), order.end(), 0L);
            std::shuffle(order.begin(), order.end(), draw);
            for (long r : order) {
                const char* name = db_result_string(result, r, 0);
                // The first row in this order that has a snippet wins. If none has one, d stays
                // unchanged and the result is still the query's code.
                if (name && has_snippet(name)) {
                    const char* desc = db_result_string(result, r, 1);
                    dictionary_appendsym(d, gensym("name"), gensym(name));
                    dictionary_appendstring(d, gensym("description"), desc ? desc : "");
                    break;
                }
            }
        }
    if (result)
        object_free(result);
    return err;
}

}  // namespace kiv::app::search

extern "C" {

// File names become keys with the value 1, so membership can be tested by looking up a name. The
// caller gets a new dictionary, which stays empty for a null collection or one of another type.
void collection_maketestdictionary(t_collection* collection, t_dictionary** out)
{
    if (!out)
        return;
    t_dictionary* d = dictionary_new();
    *out = d;
    if (!collection)
        return;
    symbol* type = static_cast<symbol*>(object_method(collection, gensym("gettype")));
    if (type == gensym("filelist")) {
        special_each_content(collection, [d](long ac, atom* av) {
            std::string text;
            for (long i = 0; i < ac; ++i)
                if (special_item_text(av + i, &text))
                    dictionary_appendlong(d, gensym(text.c_str()), 1);
        });
    } else if (type == gensym("query")) {
        special_each_content(collection, [d](long ac, atom* av) {
            // The search result goes into a dictionary of its own, so that just the file names
            // reach the caller. The rows belong to it, which is why it is freed after the loop.
            t_dictionary* scratch = dictionary_new();
            object* rows = nullptr;
            if (unibrowser_search_dosearch(special_atoms_text(ac, av).c_str(), scratch) == 0 &&
                dictionary_getatomarray(scratch, gensym("sqlresult"), &rows) == 0 && rows) {
                long n = 0;
                atom* items = nullptr;
                atomarray_getatoms(reinterpret_cast<t_atomarray*>(rows), &n, &items);
                for (long i = 0; i < n; ++i) {
                    const char* file = nullptr;
                    auto* row = static_cast<t_dictionary*>(atom_getobj(items + i));
                    // Rows without a dictionary or a _filename are skipped.
                    if (row && dictionary_getstring(row, gensym("_filename"), &file) == 0 && file)
                        dictionary_appendlong(d, gensym(file), 1);
                }
            }
            object_free(scratch);
        });
    }
}

}  // extern "C"
