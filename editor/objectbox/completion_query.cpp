// Candidate class names for object-box completion: the file database, the kernel's name table
// and the user history for "box" patchers, the registered classes for other namespaces.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <span>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jnewobj_completion.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objectbox/completion_internal.h"

namespace kiv::editor {
namespace {

// Longer query text is cut to this many bytes before it is compared with class names.
constexpr size_t kNamespaceTextMax = 1023;
constexpr size_t kNamespaceResultMax = 1024;

struct Sources {
    jnewobj_dbsearch_fn search = nullptr;
    jnewobj_history_fn history = nullptr;
    jnewobj_history_add_fn record = nullptr;
};

// The search, history and recorder callbacks are shared through this one instance, which is made
// on the first call, so a setter may run before anything else here has. A callback left null
// switches its source off: no search falls back to the registered classes, no history gives no
// table, no recorder drops typed names.
Sources& sources()
{
    static Sources s;
    return s;
}

struct Candidate {
    symbol* name;
    symbol* kind;
};

// One database query: the keys given, every one a plain string (never parsed as text).
t_dictionary* query(std::initializer_list<std::pair<const char*, std::string>> keys, bool selectNameKind)
{
    t_dictionary* d = dictionary_new();
    for (const auto& [key, value] : keys)
        dictionary_appendstring(d, gensym(key), value.c_str());
    // Queries without this selection return whole records; with it, just the two fields that
    // database_records reads, without repeated pairs.
    if (selectNameKind) {
        atom sel[2];
        atom_setsym(sel, gensym("_name"));
        atom_setsym(sel + 1, gensym("_kind"));
        dictionary_appendatoms(d, gensym("select"), 2, sel);
        dictionary_appendlong(d, gensym("distinct"), 1);
    }
    dictionary_appendstring(d, gensym("_status"), "");
    return d;
}

// The queries are lambdas so that only those the mode needs allocate a dictionary. The caller owns
// the returned dictionaries and must free them. The text must already be escaped, since it is
// pasted between the wildcards as it stands.
std::vector<t_dictionary*> database_queries(const std::string& t, t_atom_long mode)
{
    const std::string abstraction = "%abstraction%";
    const auto A = [&] { return query({{"_name", t + "%"}, {"_kind", "object"}}, true); };
    const auto B = [&] { return query({{"_name", t + "%"}, {"_tags", abstraction}, {"_kind", "patcher"}}, false); };
    const auto A2 = [&] { return query({{"_name", "%" + t + "%"}, {"_kind", "object"}}, true); };
    const auto B2 = [&] {
        return query({{"_name", "%" + t + "%"}, {"_tags", abstraction}, {"_kind", "patcher"}}, false);
    };
    // Finds the text right after a dot: "sli" becomes "%.sli%", which matches "ab.slider" but not
    // "slider".
    const auto D = [&] { return query({{"_name", "%." + t + "%"}, {"_kind", "object"}}, true); };
    const auto T1 = [&] { return query({{"_tags", "%" + t + "%"}, {"_kind", "object"}}, true); };
    const auto T2 = [&] {
        return query({{"_tags", "%" + t + "% %abstraction%"}, {"_kind", "patcher"}}, false);
    };
    const auto E1 = [&] { return query({{"_desc", "%" + t + "%"}, {"_kind", "object"}}, false); };
    const auto E2 = [&] {
        return query({{"_tags", abstraction}, {"_desc", "%" + t + "%"}, {"_kind", "patcher"}}, false);
    };
    switch (mode) {
    case 0:
        return {A(), B()};
    case 1:
        return {D()};
    case 2:
        return {D(), E1(), E2(), T1(), T2()};
    // Longer text widens the search: "a" runs the two prefix queries, "ab" the two substring
    // queries, and "abc" adds the tag and description queries for six in all.
    case 3: {
        std::vector<t_dictionary*> q = t.size() >= 2 ? std::vector<t_dictionary*>{A2(), B2()}
                                                     : std::vector<t_dictionary*>{A(), B()};
        if (t.size() >= 3)
            for (t_dictionary* d : {T1(), T2(), E1(), E2()})
                q.push_back(d);
        return q;
    }
    default:
        return {};
    }
}

bool contains_ignoring_case(const std::string& s, const std::string& part)
{
    // The casts matter because tolower is undefined for the negative values a plain char can hold.
    return std::search(s.begin(), s.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != s.end();
}

// Without a database the registered "box" classes stand in for its object records, matched as
// the object queries of the mode match names (ignoring case), sorted by name.
std::vector<Candidate> registered_records(const std::string& t, t_atom_long mode)
{
    std::vector<Candidate> out;
    // An unknown mode yields nothing, as it does in database_queries.
    if (mode < 0 || mode > 3)
        return out;
    t_atom_long n = 0;
    symbol** all = nullptr;
    class_namespace_getclassnames(gensym("box"), &n, &all);
    // The names are copied so that the array can be freed at once; a null array gives an empty
    // list whatever the count says.
    std::vector<symbol*> classes(all, all + (all ? n : 0));
    sysmem_freeptr(all);
    std::sort(classes.begin(), classes.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    for (symbol* s : classes) {
        const std::string name = s->name;
        const bool prefix = strncasecmp(name.c_str(), t.c_str(), t.size()) == 0;
        // Modes 1 and 2 need a dot before the text, as the dotted database query does. Tags and
        // descriptions have no counterpart here, so mode 2 finds the same names as mode 1.
        const bool match = mode == 0   ? prefix
                           : mode == 3 ? (t.size() >= 2 ? contains_ignoring_case(name, t) : prefix)
                                       : contains_ignoring_case(name, "." + t);
        if (match)
            out.push_back({s, gensym("object")});
    }
    return out;
}

// The database's records for the text, in its order.
std::vector<Candidate> database_records(const char* text, t_atom_long mode)
{
    if (!sources().search)
        return registered_records(text, mode);
    std::vector<Candidate> out;
    // The escaped copy is needed only while the queries are built, because each query is made from
    // its own std::string; it is freed right after. A null copy counts as empty text.
    char* escaped = sqlstring_escape(text);
    std::vector<t_dictionary*> queries = database_queries(escaped ? escaped : "", mode);
    sysmem_freeptr(escaped);
    t_dictionary* result = dictionary_new();
    // Zero means success. After a failed search, or for a mode without queries, the list stays
    // empty and the cleanup below still runs.
    if (!queries.empty() && sources().search(queries.data(), static_cast<long>(queries.size()), result) == 0) {
        long ac = 0;
        atom* av = nullptr;
        dictionary_getatoms(result, gensym("results"), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            auto* r = atom_gettype(av + i) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(av + i)) : nullptr;
            const char* name = nullptr;
            const char* kind = nullptr;
            // A record lacking either string is skipped. Both are turned into symbols here, which
            // outlive the result dictionary freed below.
            if (r && dictionary_getstring(r, gensym("_name"), &name) == 0 && name &&
                dictionary_getstring(r, gensym("_kind"), &kind) == 0 && kind)
                out.push_back({gensym(name), gensym(kind)});
        }
    }
    for (t_dictionary* q : queries)
        object_free(q);
    object_free(result);
    return out;
}

bool same_ignoring_case(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

bool starts_ignoring_case(const char* s, const char* prefix)
{
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

// The history entries whose text holds the query text, mapped to their recency; null for none.
t_hashtab* history_table(const char* text)
{
    if (!sources().history)
        return nullptr;
    struct Context {
        const char* text;
        t_hashtab* table;
    } ctx{text, nullptr};
    // The callback captures nothing, so that it can be passed as a plain function pointer; the
    // text and the table reach it through the context pointer.
    sources().history(
        gensym("newobj"),
        [](const char* entry, t_atom_long recency, void* c) {
            auto* x = static_cast<Context*>(c);
            // This match respects case, unlike the name comparisons, and an empty query text
            // matches each non-null entry.
            if (!entry || !std::strstr(entry, x->text))
                return;
            // The table is made at the first match, which is why a history without matches gives
            // null and not an empty table.
            if (!x->table)
                x->table = hashtab_new(0);
            hashtab_storelong(x->table, gensym(entry), recency);
        },
        &ctx);
    return ctx.table;
}

// Fills two parallel arrays, where kinds[i] belongs to names[i], and passes their ownership to the
// caller. The outputs are either both arrays with a positive count, or null with a count of zero.
void answer(const std::vector<Candidate>& found, t_atom_long* count, symbol*** names, symbol*** kinds)
{
    *count = 0;
    *names = nullptr;
    *kinds = nullptr;
    if (found.empty())
        return;
    const auto bytes = static_cast<t_ptr_uint>(found.size() * sizeof(symbol*));
    *names = reinterpret_cast<symbol**>(sysmem_newptr(bytes));
    *kinds = reinterpret_cast<symbol**>(sysmem_newptr(bytes));
    // If just one allocation failed, the other is released, so the caller never sees half an
    // answer.
    if (!*names || !*kinds) {
        sysmem_freeptr(*names);
        sysmem_freeptr(*kinds);
        *names = *kinds = nullptr;
        return;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        (*names)[i] = found[i].name;
        (*kinds)[i] = found[i].kind;
    }
    *count = static_cast<t_atom_long>(found.size());
}

}  // namespace

// Database records are gathered before the name table's matches. Where both hold a name, differing
// at most in case, the database's entry stays and with it the kind it recorded.
void box_class_query(const char* text, t_atom_long mode, t_atom_long* count, symbol*** names, symbol*** kinds,
                     t_hashtab** history)
{
    std::vector<Candidate> found;
    const auto collected = [&](symbol* s) {
        return std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return same_ignoring_case(c.name->name, s->name); });
    };
    for (const Candidate& c : database_records(text, mode)) {
        // Outside mode 0, database names that begin with the text are dropped, since mode 0 is the
        // pass that returns them. An empty text begins every name, so those modes then keep no
        // database record.
        if (mode != 0 && starts_ignoring_case(c.name->name, text))
            continue;
        if (!collected(c.name))
            found.push_back(c);
    }
    t_atom_long n = 0;
    symbol** matches = nullptr;
    if (mode == 0 || mode == 1)
        nametab_getmatches(text, &n, &matches, mode == 0 ? 1 : -1);
    // The name table knows no kinds, so its symbols are listed as "object".
    for (t_atom_long i = 0; matches && i < n; ++i)
        if (!collected(matches[i]))
            found.push_back({matches[i], gensym("object")});
    sysmem_freeptr(matches);
    answer(found, count, names, kinds);
    if (history)
        *history = history_table(text);
}

void namespace_query(symbol* ns, const char* text, t_atom_long mode, t_atom_long* count, symbol*** names,
                     symbol*** kinds, t_hashtab** history)
{
    const std::string t = std::string(text).substr(0, kNamespaceTextMax);
    if (history)
        *history = nullptr;
    t_atom_long n = 0;
    symbol** all = nullptr;
    class_namespace_getclassnames(ns, &n, &all);
    // Sorted in place: the names are the kernel's array, freed at the end.
    const std::span<symbol*> classes(all, all && n > 0 ? static_cast<std::size_t>(n) : 0);
    std::sort(classes.begin(), classes.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    std::vector<Candidate> first, second;
    for (symbol* s : classes) {
        const char* name = s->name;
        // 2 is a prefix in the same case, 1 another match, 0 no match.
        int mark = 0;
        // For "sli" in mode 0, "slider" gets 2 and "Slider" gets 1. In other modes both keep 0, so
        // a later pass does not repeat them.
        if (starts_ignoring_case(name, t.c_str())) {
            if (mode == 0)
                mark = std::strncmp(name, t.c_str(), t.size()) == 0 ? 2 : 1;
        } else if (t.size() > 1) {
            // Mode 2 leaves out names that contain the text, because mode 1 has returned them:
            // "multislider" comes from mode 1, and only a class whose digest alone holds "sli"
            // from mode 2.
            const bool contains = std::strstr(name, t.c_str()) != nullptr;
            if (mode == 1 && contains)
                mark = 1;
            else if (mode == 2 && !contains && class_digest_contains(s, t.c_str()))
                mark = 1;
        }
        if (mark)
            (mark == 2 ? first : second).push_back({s, gensym("object")});
    }
    // Appending before the cut makes the weaker matches go first: 1,000 same-case and 100 other
    // matches leave all 1,000 and 24 of the others.
    first.insert(first.end(), second.begin(), second.end());
    if (first.size() > kNamespaceResultMax)
        first.resize(kNamespaceResultMax);
    sysmem_freeptr(all);
    if (!first.empty())
        answer(first, count, names, kinds);
}

}  // namespace kiv::editor

namespace kiv::editor {

void record_typed_class(symbol* cls)
{
    // The name is empty when the box's text was cleared or starts with a blank; such a name is not
    // recorded.
    if (sources().record && cls && cls->name[0])
        sources().record(gensym("newobj"), cls);
}

}  // namespace kiv::editor

// Both sources are replaced together, so passing null for one removes it. The recorder is set
// separately and stays as it is.
extern "C" void jnewobj_set_completion_sources(jnewobj_dbsearch_fn search, jnewobj_history_fn history)
{
    kiv::editor::sources().search = search;
    kiv::editor::sources().history = history;
}

extern "C" void jnewobj_set_history_recorder(jnewobj_history_add_fn add)
{
    kiv::editor::sources().record = add;
}
