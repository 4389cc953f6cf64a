// The collections category owner: one tab per user or package collection, and as results the
// files of a file list or what a saved search finds, filtered by name in memory.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/media_owner.h"
#include "browser/sql_owner.h"
#include "browser/unibrowser_search.h"
#include "collections/collection.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/filekind.h"
#include "kiv/registry.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::browser {
namespace {

// Browses collections as tabs and answers from memory rather than handing SQL to the browser.
// Finalize with a nonzero flag loads the collections, a tab number is turned into a dictionary
// holding a collection's name, and collown_query finds that collection and fills the rows that the
// result methods then read by index. Rows come from a file list or from running a saved search.
// Row and details texts belong to the owner's state, so they last only until the next query or
// details call.
constexpr const char* kCollectionsOwnerClass = "collections_categoryowner";
constexpr long kCollectionsMostTabs = 100;
// Limit in bytes for both the search text and the name it is compared with.
constexpr size_t kCollectionsSearchChars = 512;

// Entry i of names, paths and kinds describes one row, so the three must be cleared and extended
// together. details keeps the last makedetails text alive after that call returns.
struct CollectionsOwnerState {
    std::vector<t_collection*> collections;  // owned
    std::vector<std::string> names, paths;
    std::vector<symbol*> kinds;
    std::string details;
};

// state is a separate heap object made in collown_new, because object_alloc runs no C++
// constructors for the vectors and strings it holds.
struct t_collectionsowner {
    t_categoryowner base;
    CollectionsOwnerState* state;
    char finalized;
    char resetpending;
    char browserclosed;
    object* manager;
};

template <typename F>
method collown_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Frees the loaded collections and clears finalized, so the next finalize with a nonzero flag
// loads them afresh. Rows of the last query stay usable, as they hold no pointer to a collection.
void collown_empty(t_collectionsowner* x)
{
    for (t_collection* c : x->state->collections)
        object_free(c);
    x->state->collections.clear();
    x->finalized = 0;
}

void* collown_new(symbol*, symbol*)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kCollectionsOwnerClass));
    auto* x = c ? static_cast<t_collectionsowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->base, "Collections", "collections", "", "", "", 20, 40, 0);
    x->state = new CollectionsOwnerState;
    mediaowner_follow_manager(&x->base.ob, &x->manager);
    return x;
}

symbol* collown_name(t_collection* c)
{
    return c ? static_cast<symbol*>(object_method(c, gensym("getname"))) : nullptr;
}

void collown_filtertab(t_collectionsowner* x, t_dictionary** tabs)
{
    if (!tabs)
        return;
    t_dictionary* d = dictionary_new();
    t_atomarray* list = atomarray_new(0, nullptr);
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    long shown = 0;
    for (t_collection* c : x->state->collections) {
        symbol* name = collown_name(c);
        if (!name || shown >= kCollectionsMostTabs)
            continue;
        t_dictionary* tab = dictionary_new();
        dictionary_appendstring(tab, gensym("label"), name->name);
        atom a;
        atom_setobj(&a, tab);
        atomarray_appendatom(list, &a);
        ++shown;
    }
    dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<object*>(list));
    // There is no "All" tab: tab 0, the default, is already a collection.
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    *tabs = d;
}

// Turns a tab number into the dictionary that collown_query takes. A negative number, one past the
// last collection or a collection without a name leaves the query null.
void collown_ouc_dictionary(t_collectionsowner* x, t_atom_long tab, t_atom_long, t_dictionary** query)
{
    if (!query)
        return;
    *query = nullptr;
    if (tab < 0 || tab >= static_cast<t_atom_long>(x->state->collections.size()))
        return;
    if (symbol* name = collown_name(x->state->collections[static_cast<size_t>(tab)])) {
        *query = dictionary_new();
        dictionary_appendstring(*query, gensym("category"), name->name);
    }
}

void collown_basequery(t_collectionsowner*, t_atom_long, char** sql)
{
    if (sql)
        *sql = nullptr;
}

void collown_baseresult(t_collectionsowner*, t_atom_long, t_atom_long, t_atom_long, char**) {}

// A nonzero flag loads the user and package collections, zero frees them. Repeating either changes
// nothing, because finalized records whether they are loaded; without that check a second load
// would append the collections again.
void collown_finalize(t_collectionsowner* x, t_atom_long flag)
{
    mediaowner_follow_manager(&x->base.ob, &x->manager);
    if (!flag) {
        if (x->finalized)
            collown_empty(x);
        return;
    }
    if (x->finalized)
        return;
    const long sources = COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES;
    t_atomarray* names = nullptr;
    if (collection_getallnames(&names, sources) == 0 && names) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(names, &ac, &av);
        // Entries that are not symbols, and names for which no collection is found, are left out.
        for (long i = 0; i < ac; ++i)
            if (atom_gettype(av + i) == atomtype_symbol)
                if (t_collection* c = collection_findnamed(atom_getsym(av + i), sources))
                    x->state->collections.push_back(c);
    }
    if (names)
        object_free(names);
    x->finalized = 1;
}

// Gives both sides of the name filter the same form: at most 512 bytes, lower-cased byte by byte.
std::string collown_lower(const char* text)
{
    std::string s(text ? text : "");
    if (s.size() > kCollectionsSearchChars)
        s.resize(kCollectionsSearchChars);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The kind the file database gives the file name, or the empty symbol.
symbol* collown_kindof(const std::string& name)
{
    char* quoted = nullptr;
    // The name goes inside a quoted SQL literal, where an apostrophe as in "bob's.png" would end
    // the text early.
    const long made = kivdb_escape_singlequotes(name.c_str(), &quoted);
    const std::string sql =
        std::string("SELECT DISTINCT _kind FROM _things WHERE _filename IS '") + (quoted ? quoted : "") + "'";
    if (made)
        sysmem_freeptr(quoted);
    t_db_result* result = nullptr;
    symbol* kind = gensym("");
    // A failed query, no record or a null field leaves the empty symbol. The symbol is made before
    // the result that holds the text is freed.
    if (kivdb_query_direct(sql.c_str(), &result) == 0 && result) {
        if (db_result_numrecords(result) > 0 && db_result_numfields(result) > 0)
            if (const char* k = db_result_string(result, 0, 0))
                kind = gensym(k);
        object_free(result);
    }
    return kind;
}

// A content item's text: a symbol's name or a string object's text.
const char* collown_itemtext(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a)->name;
    if (atom_gettype(a) == atomtype_object && object_classname(atom_getobj(a)) == gensym("string"))
        return string_getptr(static_cast<t_string*>(atom_getobj(a)));
    return nullptr;
}

// Reads the key as a string first, then as a symbol; null when the row is null or holds neither.
const char* collown_rowtext(t_dictionary* row, const char* key)
{
    const char* text = nullptr;
    if (row && dictionary_getstring(row, gensym(key), &text) == 0)
        return text;
    symbol* s = nullptr;
    return row && dictionary_getsym(row, gensym(key), &s) == 0 && s ? s->name : nullptr;
}

// Rebuilds the rows for one tab. The old rows are dropped first, so a missing or unknown category
// gives an empty result and not the previous tab's rows. The SQL stays null because
// collown_nthresult serves the rows.
void collown_query(t_collectionsowner* x, symbol* search, t_dictionary* q, char** sql)
{
    if (sql)
        *sql = nullptr;
    CollectionsOwnerState& st = *x->state;
    st.names.clear();
    st.paths.clear();
    st.kinds.clear();
    const char* category = q ? mediaowner_metatext(q, "category") : nullptr;
    if (!category)
        return;
    t_collection* found = nullptr;
    // Compared by text; with equal names the first loaded collection wins.
    for (t_collection* c : st.collections)
        if (symbol* name = collown_name(c); name && !std::strcmp(name->name, category)) {
            found = c;
            break;
        }
    if (!found)
        return;
    auto* type = static_cast<symbol*>(object_method(found, gensym("gettype")));
    auto* contents = static_cast<t_atomarray*>(object_method(found, gensym("getcontents")));
    const std::string wanted = search && search->name ? collown_lower(search->name) : std::string();
    // Adds one row if its name passes the search, copying name and path so that their sources can
    // be freed afterwards.
    auto keep = [&](const char* name, const char* path, symbol* kind) {
        if (!name || !*name)
            return;
        if (!wanted.empty()) {
            const std::string lowered = collown_lower(name);
            // A match at the start counts for any search, one further in only for searches longer
            // than 2 bytes: "ca" keeps "Cat.png" but not "vacation.mov", while "cat" keeps both.
            if (lowered.compare(0, wanted.size(), wanted) != 0 &&
                !(wanted.size() > 2 && lowered.find(wanted) != std::string::npos))
                return;
        }
        st.names.emplace_back(name);
        st.paths.emplace_back(path ? path : "");
        // The database is asked only for a row that is kept and came without a kind, one query per
        // such row.
        st.kinds.push_back(kind ? kind : collown_kindof(name));
    };
    long ac = 0;
    atom* av = nullptr;
    if (contents)
        atomarray_getatoms(contents, &ac, &av);
    if (type == gensym("filelist")) {
        for (long i = 0; i < ac; ++i)
            keep(collown_itemtext(av + i), "", nullptr);
    } else if (type == gensym("query") && ac > 0) {
        // The collection's atoms are joined into a search text and run as a browser search, whose
        // rows arrive in scratch under "sqlresult".
        long size = 0;
        char* text = nullptr;
        t_dictionary* scratch = dictionary_new();
        object* rows = nullptr;
        if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_BARE) == 0 && text &&
            unibrowser_search_dosearch(text, scratch) == 0 &&
            dictionary_getatomarray(scratch, gensym("sqlresult"), &rows) == 0 && rows) {
            long n = 0;
            atom* items = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray*>(rows), &n, &items);
            for (long i = 0; i < n; ++i) {
                auto* row = static_cast<t_dictionary*>(atom_getobj(items + i));
                const char* kind = collown_rowtext(row, "_kind");
                keep(collown_rowtext(row, "_filename"), collown_rowtext(row, "_path"), gensym(kind ? kind : "file"));
            }
        }
        if (text)
            sysmem_freeptr(text);
        // Only after the loop, since the rows and their texts are read from scratch.
        object_free(scratch);
    }
    if (contents)
        object_free(contents);
}

void collown_results(t_collectionsowner* x, t_atom_long* rows, t_atom_long* columns)
{
    if (rows)
        *rows = static_cast<t_atom_long>(x->state->names.size());
    if (columns)
        *columns = 2;
}

// Fills both columns, so row needs room for 2 pointers. They point into the state's strings and go
// stale at the next query; an index out of range leaves row as it was.
void collown_nthresult(t_collectionsowner* x, t_atom_long i, char** row)
{
    if (!row || i < 0 || i >= static_cast<t_atom_long>(x->state->names.size()))
        return;
    row[0] = x->state->names[static_cast<size_t>(i)].data();
    row[1] = x->state->paths[static_cast<size_t>(i)].data();
}

// Skips no row, since collown_query has already applied the search; it adds the kind by row index
// and the path as metadata.
void collown_filter(t_collectionsowner* x, t_atom_long i, t_atom_long columns, char** row, t_dictionary*,
                    char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    *skip = 0;
    *displayname = row[0];
    *kind = i >= 0 && i < static_cast<t_atom_long>(x->state->kinds.size()) ? x->state->kinds[static_cast<size_t>(i)]
                                                                            : gensym("");
    *metadata = dictionary_new();
    if (*metadata)
        dictionary_appendstring(*metadata, gensym("path"), sqlowner_column(row, columns, 1));
}

// Answers the entry's own file name when its metadata holds a path, as rows from a saved search
// can. File list rows have an empty path and keep the fallback.
void collown_getname(t_collectionsowner*, object* browser, t_atom_long index, symbol* fallback, symbol** answer)
{
    if (!answer)
        return;
    *answer = fallback;
    auto* entry = browser ? static_cast<t_dictionary*>(object_method(browser, gensym("getnthresult"), index)) : nullptr;
    const char* path = mediaowner_metatext(mediaowner_metadata(entry), "path");
    symbol* filename = nullptr;
    if (path && *path && dictionary_getsym(entry, gensym("filename"), &filename) == 0 && filename)
        *answer = filename;
}

// The text handed out is x->state->details, which the next call overwrites. A null entry gives an
// empty text.
void collown_makedetails(t_collectionsowner* x, t_dictionary* entry, char** text, char* flag)
{
    if (flag)
        *flag = 0;
    if (!text)
        return;
    std::string& out = x->state->details;
    out.clear();
    if (entry) {
        const char* name = mediaowner_filename(entry);
        symbol* kindname = nullptr;
        if (filekind_getname_fromfilename(name, 0x54455854 /* TEXT */, &kindname) != 0 || !kindname)
            kindname = gensym("file");
        x->base.kind = kindname;
        out = std::string("<b>") + name + "</b><br />" + kindname->name;
    }
    *text = out.data();
}

// Does the reset that a notification put off; with nothing loaded there is nothing stale to drop,
// and the mark is just cleared.
void collown_close(t_collectionsowner* x)
{
    x->browserclosed = 1;
    if (x->resetpending && x->finalized)
        collown_empty(x);
    x->resetpending = 0;
}

void collown_notify(t_collectionsowner* x, symbol*, symbol*, void* sender, void* data)
{
    if (!sender || sender != collection_manager() || !data)
        return;
    if (!x->browserclosed)
        x->resetpending = 1;
    else if (x->finalized)
        collown_empty(x);
}

}  // namespace
}  // namespace kiv::browser

extern "C" void collections_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    if (class_getifloaded(gensym("nobox"), gensym(kCollectionsOwnerClass)))
        return;
    kivclass* c = class_new(kCollectionsOwnerClass, collown_method(&collown_new), nullptr,
                            sizeof(t_collectionsowner), nullptr, 0);
    if (!c)
        return;
    // Each function is cast to the generic method type, so the compiler does not check that its
    // parameters match what is sent under that name.
    const std::pair<method, const char*> methods[] = {
        {collown_method(&mediaowner_createpreviewcomponent), "createpreviewcomponent"},
        {collown_method(&collown_makedetails), "makedetails"},
        {collown_method(&collown_filtertab), "filtertab"},
        {collown_method(&collown_ouc_dictionary), "ouc_dictionary"},
        {collown_method(&collown_basequery), "basequery"},
        {collown_method(&collown_baseresult), "baseresult"},
        {collown_method(&collown_finalize), "finalize"},
        {collown_method(&collown_results), "results"},
        {collown_method(&collown_nthresult), "nthresult"},
        {collown_method(&collown_query), "query"},
        {collown_method(&collown_filter), "filter"},
        {collown_method(&collown_getname), "getname"},
        {collown_method(&collown_close), "close"},
        {collown_method(&collown_notify), "notify"},
    };
    for (const auto& [m, name] : methods)
        class_addmethod(c, m, name, atomtype_cant, 0);
    categoryowner_addattributes(c, 0);
    categoryowner_register(c, "browsecollections", &collown_new);
}
