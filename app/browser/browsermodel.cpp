// The browser model's class: results from an owner's SQL or rows, and its base queries.
#include "browser/browsermodel.h"

#include <cstring>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "database/db.h"
#include "database/kivdb.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace {

// Turns a stored request into a dictionary of result rows. browsermodel_query stores the request
// and calls browsermodel_results, which reads its keys, has browsermodel_createresults build the
// rows and then notifies. Rows come from SQL run on the database or from the owner's own
// "nthresult", and both kinds pass through the owner's "filter" before bm_rowdictionary packs
// them. browsermodel_basequery is a separate path that feeds records to an owner and leaves the
// model's results alone. browsermodel_initclass has to succeed before browsermodel_new can make a
// model.
kivclass* s_browsermodel_class = nullptr;

using t_bm_nthresult = void (*)(object*, t_atom_long, char**);
using t_bm_filter = void (*)(object*, t_atom_long, t_atom_long, char**, t_dictionary*, char**, char*, t_dictionary**,
                             symbol**);

template <typename F>
method bm_method(F* f)
{
    // The cast goes through the neutral type void (*)() and leaves the function's real signature
    // behind, so whoever calls the method must pass exactly the arguments the function declares.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Reads a key stored either as a symbol or as a string and gives a symbol for both. A null
// dictionary or a missing key gives the empty symbol, so callers need no null check.
symbol* bm_sym(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    if (d && dictionary_getsym(d, gensym(key), &s) == 0 && s)
        return s;
    const char* text = nullptr;
    return d && dictionary_getstring(d, gensym(key), &text) == 0 && text ? gensym(text) : gensym("");
}

// One row's values: a database record or what the owner fills in, at most the maximum.
struct BmRow {
    // Zeroed, with one slot beyond the maximum, so a database row of 100 fields still has a null
    // after its last value.
    char* values[BROWSERMODEL_MAXFIELDS + 1] = {};
    std::vector<std::string> copies;
};

// When this returns null, metadata still belongs to the caller, who must free it; otherwise it has
// gone into the row dictionary. The texts become symbols here, so the owner may reuse its buffers
// for the next row.
t_dictionary* bm_rowdictionary(const char* first, symbol* kind, const char* display, t_dictionary* metadata)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, gensym("filename"), gensym(first ? first : ""));
    dictionary_appendsym(d, gensym("kind"), kind ? kind : gensym(""));
    dictionary_appendsym(d, gensym("displayname"), gensym(display ? display : ""));
    if (metadata)
        dictionary_appenddictionary(d, gensym("metadata"), reinterpret_cast<object*>(metadata));
    return d;
}

}  // namespace

extern "C" {

void browsermodel_initclass(void)
{
    if (s_browsermodel_class)
        return;
    kivclass* c = class_new("browsermodel", nullptr, bm_method(&browsermodel_free), sizeof(t_browsermodel), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, bm_method(&browsermodel_basequery), "basequery", atomtype_cant, 0);
    class_addmethod(c, bm_method(&browsermodel_query), "query", atomtype_cant, 0);
    // On failure the static pointer stays null: browsermodel_new then gives no models, and a later
    // call can try again.
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    s_browsermodel_class = c;
}

t_browsermodel* browsermodel_new(void)
{
    if (!s_browsermodel_class)
        return nullptr;
    auto* x = static_cast<t_browsermodel*>(object_alloc(s_browsermodel_class));
    if (!x)
        return nullptr;
    // Both pointers must be null before first use, because browsermodel_query and
    // browsermodel_free free whatever they find there.
    x->query = nullptr;
    x->results = nullptr;
    x->name = symbol_unique();
    object_register(gensym("nobox"), x->name, x);
    return x;
}

void browsermodel_free(t_browsermodel* x)
{
    // The model leaves the registry before its dictionaries go, so it can't be found by name while
    // half freed.
    object_unregister(x);
    if (x->query)
        object_free(x->query);
    if (x->results)
        object_free(x->results);
    x->query = x->results = nullptr;
}

void browsermodel_query(t_browsermodel* x, t_dictionary* request)
{
    // The copy is made before the stored query is freed, so passing the model's own query as the
    // request works.
    t_dictionary* copy = request ? dictionary_clone(request) : dictionary_new();
    if (x->query)
        object_free(x->query);
    x->query = copy;
    browsermodel_results(x);
}

void browsermodel_results(t_browsermodel* x)
{
    object* extra = nullptr;
    if (x->query)
        dictionary_getdictionary(x->query, gensym("extra"), &extra);
    browsermodel_createresults(x, bm_sym(x->query, "category"), bm_sym(x->query, "classnamespace"),
                               bm_sym(x->query, "text"), reinterpret_cast<t_dictionary*>(extra));
    // The return value above is not checked: attached objects are notified even when no owner was
    // found, and x->results is null if nothing was ever built.
    object_notify(x, gensym("results"), x->results);
}

t_kiv_err browsermodel_createresults(t_browsermodel* x, symbol* category, symbol* name_space, symbol* text,
                                     t_dictionary* extra)
{
    object* owner = nullptr;
    if (categoryowner_lookup(category, name_space, &owner) != 0 || !owner)
        return -1;
    char* sql = nullptr;
    // The SQL text sits in a buffer of the owner's class, so it is run before the owner gets
    // another message. A null sql means that the owner supplies its rows itself.
    object_method(owner, gensym("query"), text ? text : gensym(""), extra, &sql);
    t_db_result* answer = nullptr;
    t_atom_long rows = 0, fields = 0;
    auto nth = reinterpret_cast<t_bm_nthresult>(zgetfn(owner, gensym("nthresult")));
    // SQL takes precedence. If it is given but fails, rows stays 0 and "nthresult" is not tried in
    // its place.
    if (sql) {
        if (kivdb_query_direct(sql, &answer) == 0 && answer) {
            rows = db_result_numrecords(answer);
            fields = db_result_numfields(answer);
            db_result_reset(answer);
        }
    } else if (nth) {
        object_method(owner, gensym("results"), &rows, &fields);
    }
    auto filter = reinterpret_cast<t_bm_filter>(zgetfn(owner, gensym("filter")));
    // An owner without the methods it needs gives no rows.
    if (!filter || (!answer && !nth))
        rows = 0;
    // Limits the count to what BmRow can hold: 130 fields become 100, and a negative count becomes
    // 0.
    const t_atom_long used = fields < 0 ? 0 : fields > BROWSERMODEL_MAXFIELDS ? BROWSERMODEL_MAXFIELDS : fields;
    t_atomarray* list = atomarray_new(0, nullptr);
    // With this flag the list owns the row dictionaries, so freeing the results later frees the
    // rows too.
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (t_atom_long i = 0; i < rows; ++i) {
        BmRow row;
        if (answer) {
            char** record = db_result_nextrecord(answer);
            if (!record)
                break;
            // The reserve is needed for correctness: values[f] points into the strings, and a
            // reallocation would move short strings, whose characters lie inside the string
            // object, leaving earlier pointers dangling.
            row.copies.reserve(static_cast<size_t>(used));
            for (t_atom_long f = 0; f < used; ++f) {
                row.copies.emplace_back(record[f] ? record[f] : "");
                row.values[f] = row.copies.back().data();
            }
        } else {
            nth(owner, i, row.values);
        }
        char* display = nullptr;
        char skip = 0;
        t_dictionary* metadata = nullptr;
        symbol* kind = nullptr;
        // The owner reads the row and fills in the last four arguments. They are reset for each
        // row, so an output it leaves untouched can't carry over from the row before.
        filter(owner, i, used, row.values, extra, &display, &skip, &metadata, &kind);
        if (skip) {
            // A skipped row has no dictionary to take over its metadata, so it is freed here.
            if (metadata)
                object_free(metadata);
            continue;
        }
        if (t_dictionary* d = bm_rowdictionary(row.values[0], kind, display, metadata)) {
            atom a;
            atom_setobj(&a, d);
            atomarray_appendatom(list, &a);
        } else if (metadata) {
            object_free(metadata);
        }
    }
    if (answer)
        object_free(answer);
    t_dictionary* results = dictionary_new();
    dictionary_appendatomarray(results, gensym("results"), reinterpret_cast<object*>(list));
    // The old results go only once the new ones are complete. Pointers obtained earlier from
    // browsermodel_getresults are invalid from here on.
    if (x->results)
        object_free(x->results);
    x->results = results;
    return 0;
}

void browsermodel_basequery(t_browsermodel*, symbol* category, symbol* name_space)
{
    object* owner = nullptr;
    if (categoryowner_lookup(category, name_space, &owner) != 0 || !owner)
        return;
    object_method(owner, gensym("finalize"), 0L);
    // The owner decides how many queries there are: the loop ends at the first n for which sql
    // stays null, which is n = 0 for an owner without base queries.
    for (t_atom_long n = 0;; ++n) {
        char* sql = nullptr;
        object_method(owner, gensym("basequery"), n, &sql);
        if (!sql)
            break;
        t_db_result* answer = nullptr;
        // A failed query is passed over but its number is used up, so n still matches the owner's
        // own numbering in "baseresult".
        if (kivdb_query_direct(sql, &answer) != 0 || !answer)
            continue;
        db_result_reset(answer);
        const t_atom_long fields = db_result_numfields(answer);
        t_atom_long index = 0;
        // index restarts at 0 for each query. The record belongs to the answer, so the owner must
        // copy what it keeps before the answer is freed below.
        while (char** record = db_result_nextrecord(answer))
            object_method(owner, gensym("baseresult"), n, index++, fields, record);
        object_free(answer);
    }
    object_method(owner, gensym("finalize"), 1L);
}

t_dictionary* browsermodel_getresults(t_browsermodel* x)
{
    return x ? x->results : nullptr;
}

}  // extern "C"
