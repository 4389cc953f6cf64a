// The conditions of a search's terms, the complete search and the search's start-up.
#include "browser/search_query.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "browser/unibrowser_search.h"
#include "database/kivdb.h"
#include "database/kivdb_index.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "projects/project_load.h"

namespace kiv::app::search {

namespace {

// Turns a search text into one SQL statement on the _things table and returns the rows as
// dictionaries. search_statement reads the text into terms, writes the fixed head and calls parse;
// parse_do then appends conditions to the where text, calling itself for groups, and parse adds
// the factory exclusion unless a term has set explicit_scope. Words for LIKE patterns go through
// escape_forlike, kind and package words through sql_quoted. Order and limit found inside a group
// move outward through passto, because they belong at the end of the whole statement.
constexpr const char* kSearchKnownKinds =
    "(  'object', 'patcher', 'project', 'helpfile', 'java', 'javascript', 'shader', 'pass', 'material', 'model', "
    "'textfile', 'json', 'xmlfile', 'yaml', 'audiofile', 'moviefile', 'imagefile', 'vectorimagefile', 'snippetfile', "
    "'kivforarvo', 'collective', 'womdsp', 'womzyt', 'womexpr', 'womobject_common', 'womobject_dsp', "
    "'womobject_vexlin', 'wuskobject')";
constexpr const char* kSearchDocKinds = "('reffile', 'tutorial', 'vignette')";
// Two parentheses are left open here: search_statement appends the alternatives for open projects
// to the status test and then closes both.
constexpr const char* kSearchSelect =
    "SELECT DISTINCT _filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, _path, _name, _desc, "
    "_package, _icon, _meta FROM _things WHERE (_filename IS NOT NULL AND (_status IS ''";

// The pattern "C LIKE 'P" v "%'" E, and the escaped underscore form with its own clause.
std::string search_like(const char* column, const char* lead, const std::string& v, const char* e)
{
    return std::string(column) + " LIKE '" + lead + v + "%'" + e;
}

std::string search_like_underscore(const char* column, const std::string& v)
{
    // A plain underscore in LIKE matches any one character, hence the backslash. The clause is
    // written out even when the word itself needed no escaping.
    return std::string(column) + " LIKE '%\\_" + v + "%' ESCAPE '\\'";
}

// The four patterns that match after a blank, dot, hyphen or underscore, joined by "OR ".
std::string search_like_after_separators(const char* column, const std::string& v, const char* e, const char* order)
{
    // The underscore form has no place in the order string and comes last. Each pattern ends in
    // the blank that e supplies, which keeps it apart from the following "OR ".
    std::string out;
    for (const char* c = order; *c; ++c)
        out += search_like(column, *c == ' ' ? "% " : *c == '.' ? "%." : "%-", v, e) + "OR ";
    return out + search_like_underscore(column, v);
}

// The longer the word, the wider the match. One character matches only the start of the file name
// or name; two also match after a separator; three or more match anywhere in both, and at word
// starts in tags and description. The length is that of the escaped text.
std::string search_bare_word_condition(const std::string& p, const std::string& v, const char* e)
{
    std::string s = p + "(" + "(" + search_like("_filename", "", v, e) + ") OR (" + search_like("_name", "", v, e);
    if (v.size() > 2) {
        s += " OR (" + search_like("_filename", "%", v, e) + ") OR (" + search_like("_name", "%", v, e) + ") OR (" +
             search_like("_tags", "", v, e) + "OR " + search_like("_tags", "% ", v, e) + ") OR (" + search_like("_desc", "", v, e) + "OR " +
             search_like_after_separators("_desc", v, e, " .-") + ")";
    } else if (v.size() == 2) {
        s += " OR " + search_like_after_separators("_filename", v, e, " .-") + " OR " +
             search_like_after_separators("_name", v, e, " .-");
    }
    return s + ")) ";
}

std::string search_kind_clause(const Term& t)
{
    static const struct {
        const char* word;
        const char* means;
    } kSearchKindSynonyms[] = {
        {"audio", "audiofile"}, {"sound", "audiofile"}, {"video", "moviefile"},
        {"movie", "moviefile"}, {"snippet", "snippetfile"}, {"picture", "image"}};
    // Synonyms are replaced before the lists are tried, so "picture" becomes "image" and then
    // matches both 'imagefile' and 'vectorimagefile'.
    std::string word = t.word;
    for (const auto& s : kSearchKindSynonyms)
        if (word == s.word)
            word = s.means;
    const bool negated = t.connective == Connective::NOT;
    const std::string n = negated ? "NOT " : "";
    static const struct {
        const char* word;
        const char* test;
    } kSearchKindLists[] = {{"code", "IN ('java', 'javascript')) "},
                            {"womobject", "LIKE 'womobject\\_%' ESCAPE '\\') "},
                            {"opengl", "IN ('shader', 'pass', 'material', 'model')) "},
                            {"wom", "IN ('womdsp', 'womzyt', 'womexpr')) "},
                            {"image", "IN ('imagefile', 'vectorimagefile')) "},
                            {"text", "IN ('textfile', 'json', 'xmlfile', 'yaml')) "}};
    for (const auto& k : kSearchKindLists)
        if (word == k.word)
            return "(_kind " + n + k.test;
    // "other" means a kind in neither list, so the plain form joins two NOT IN tests with AND and
    // the negated form joins two IN tests with OR.
    if (word == "other")
        return negated ? std::string("(_kind IN ") + kSearchKnownKinds + "OR _kind IN " + kSearchDocKinds + ") "
                       : std::string("(_kind NOT IN ") + kSearchKnownKinds + "AND _kind NOT IN " + kSearchDocKinds + ") ";
    return "(_kind IS " + n + "'" + sql_quoted(word) + "') ";
}

std::string search_package_clause(const Term& t)
{
    std::string s = std::string("(_package IS ") + (t.connective == Connective::NOT ? "NOT " : "");
    if (t.word == "NULL")
        return s + "NULL OR _package IS '') ";
    return s + "'" + sql_quoted(t.word) + "') ";
}

// Appends the clauses joined by "OR " in one frame.
void search_write_list(QueryInfo& query, bool* written, const std::vector<const Term*>& terms,
                std::string (*clause)(const Term&))
{
    if (terms.empty())
        return;
    // The first condition gets no "AND", because the head of the statement already ends in one.
    // The terms share one pair of parentheses, so two kinds find things of either kind.
    query.where += std::string(*written ? "AND" : "") + " (";
    for (std::size_t i = 0; i < terms.size(); ++i)
        query.where += (i ? "OR " : "") + clause(*terms[i]);
    query.where += ") ";
    *written = true;
}

}  // namespace

std::string QueryInfo::querystring() const
{
    std::string s = select + where;
    if (!order.empty())
        s += " ORDER BY " + order + " ";
    if (limit)
        s += " LIMIT " + std::to_string(limit) + " ";
    return s;
}

// The enclosing record's own order and limit win over the group's. Both are cleared here in any
// case, so that querystring does not write them inside the group's parentheses.
void QueryInfo::passto(QueryInfo& other)
{
    if (!order.empty() && other.order.empty())
        other.order = order;
    order.clear();
    if (limit && !other.limit)
        other.limit = limit;
    limit = 0;
    // parse_do starts a group with the outer flag, so this copy keeps an earlier setting unless a
    // term in the group changed it.
    other.explicit_scope = explicit_scope;
}

// For example, "it's 5%" becomes "it''s 5\%". A pattern made from the result needs the clause from
// escape_clause, or the backslash would not act as an escape.
std::string escape_forlike(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_')
            out += '\\';
        else if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    return out;
}

const char* escape_clause(const std::string& escaped)
{
    // Both results end in a blank, so callers can append "OR " or a parenthesis directly.
    return escaped.find('\\') != std::string::npos ? " ESCAPE '\\' " : " ";
}

std::string sql_quoted(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += c;
    }
    return out;
}

// Accepts hyphens or slashes, so "2024/3/7" becomes "2024-03-07"; the zero padding makes text
// comparison follow date order. A word that does not fit is left unchanged.
bool fixdate(std::string& word)
{
    int y = 0, m = 0, d = 0;
    if (std::sscanf(word.c_str(), "%d-%d-%d", &y, &m, &d) != 3 && std::sscanf(word.c_str(), "%d/%d/%d", &y, &m, &d) != 3)
        return false;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    word = text;
    return true;
}

// Most terms write their condition at once, in the order given. Kind, package and lastadded terms
// are collected and written after the loop, so that several kinds or packages form one list each.
// The result is -1 when nothing was written, which lets the caller leave out the group or the
// whole statement.
int parse_do(QueryInfo& query, const std::string& inherited_key)
{
    bool written = false;
    std::vector<const Term*> kinds;
    std::vector<const Term*> packages;
    std::string lastadded;
    for (auto& owned : *query.terms) {
        const Term& t = *owned;
        const bool negated = t.connective == Connective::NOT;
        std::string p;
        // This depends on what has been written, not on the term's position, since earlier terms
        // may have produced no condition.
        if (!written)
            p = negated ? "NOT" : "";
        else
            p = negated ? "AND NOT" : t.connective == Connective::OR ? "OR" : "AND";
        if (t.group) {
            if (t.terms.empty())
                continue;
            QueryInfo sub;
            sub.terms = const_cast<TermList*>(&t.terms);
            // The group starts from the outer scope, which passto copies back afterwards.
            sub.explicit_scope = query.explicit_scope;
            sub.depth = query.depth;
            sub.expansions = query.expansions;
            // A group that writes no condition writes nothing, so the statement stays valid.
            if (parse_do(sub, t.key) == 0) {
                // Must come before querystring, which would otherwise put ORDER BY and LIMIT
                // inside the parentheses.
                sub.passto(query);
                query.where += " " + p + " ( " + sub.querystring() + " ) ";
                written = true;
            }
            continue;
        }
        // A word without its own key uses the group's: in a group keyed "tag", the word "loop" is
        // looked up in _tags.
        const std::string& key = !t.key.empty() ? t.key : inherited_key;
        const std::string v = escape_forlike(t.word);
        const char* e = escape_clause(v);
        std::string c;
        if (key.empty()) {
            c = search_bare_word_condition(p, v, e);
        } else if (key == "name" || key == "filename") {
            // Unlike a long bare word, this matches only at the start or after a separator: "kick"
            // finds "my-kick" but not "sidekick".
            c = p + " (" + "(" + search_like("_filename", "", v, e) + "OR " + search_like_after_separators("_filename", v, e, " .-") +
                ") OR (" + search_like("_name", "", v, e) + "OR " + search_like_after_separators("_name", v, e, " .-") + ")) ";
        } else if (key == "tag" || key == "tags") {
            // A tag may begin the text or follow a blank or comma, so "drum" finds "loop,drums"
            // but not "snaredrum".
            c = p + " (" + search_like("_tags", "", v, e) + "OR " + search_like("_tags", "% ", v, e) + "OR " + search_like("_tags", "%,", v, e) +
                ") ";
        } else if (key == "text") {
            c = p + " (" + search_like("_filtertext", "", v, e) + "OR " + search_like("_filtertext", "% ", v, e) + ") ";
        } else if (key == "path" || key == "location") {
            c = p + " (_path LIKE '%" + v + "%'" + e + ") ";
            // A term that says where to look turns off the factory exclusion, which could
            // otherwise hide the very place asked for.
            query.explicit_scope = true;
        } else if (key == "before" || key == "after") {
            // fixdate rewrites its argument, so it works on a copy. An unreadable date leaves c
            // empty and the term adds no condition.
            std::string date = t.word;
            if (fixdate(date))
                c = p + (key == "before" ? " (_modified < '" : " (_modified > '") + date + "') ";
        } else if (key == "kind") {
            kinds.push_back(&t);
        } else if (key == "package") {
            packages.push_back(&t);
            query.explicit_scope = true;
        } else if (key == "collection") {
            const std::string text = collection_condition(t.word, query);
            // An empty text means there is no condition to write, so the scope is left alone as
            // well.
            if (!text.empty()) {
                c = p + text;
                query.explicit_scope = true;
            }
        } else if (key == "recent") {
            c = p + " (_filename" + (t.word == "true" ? "" : " NOT") + " IN (" + recentfiles_to_string() + ")) ";
            query.explicit_scope = true;
        } else if (key == "factory") {
            // Writes no condition of its own; it only decides whether parse adds the exclusion,
            // and a later term can still change that.
            query.explicit_scope = t.word == "true";
        } else if (key == "lastadded") {
            // The connective is left out because the condition is placed after the loop, where it
            // is joined with AND. With several such terms the last condition is kept.
            lastadded = std::string(negated ? "NOT" : "") +
                        " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) ";
            if (query.order.empty())
                query.order = "_added DESC";
            // A word that is no number gives 0 and so no limit. "lastadded:20" leads to ORDER BY
            // _added DESC LIMIT 20, unless an order or limit was already set.
            const unsigned long n = std::strtoul(t.word.c_str(), nullptr, 10);
            if (!query.limit && n && n <= UINT32_MAX)
                query.limit = static_cast<std::uint32_t>(n);
        }
        if (!c.empty()) {
            query.where += c;
            written = true;
        }
    }
    search_write_list(query, &written, kinds, &search_kind_clause);
    search_write_list(query, &written, packages, &search_package_clause);
    if (!lastadded.empty()) {
        query.where += (written ? " AND " : "") + lastadded;
        query.explicit_scope = true;
        written = true;
    }
    return written ? 0 : -1;
}

// Groups go through parse_do, so they do not add an exclusion of their own.
int parse(QueryInfo& query, const std::string& inherited_key)
{
    if (parse_do(query, inherited_key) != 0)
        return -1;
    if (!query.explicit_scope)
        query.where += "AND" + factory_query();
    return 0;
}

std::string project_status()
{
    std::string s;
    if (t_linklist* projects = project_loaded_list()) {
        const t_atom_long n = linklist_getsize(projects);
        for (t_atom_long i = 0; i < n; ++i) {
            auto* project = static_cast<object*>(linklist_getindex(projects, i));
            symbol* name = project ? object_attr_getsym(project, gensym("name")) : nullptr;
            // Starts with OR because it continues the status test left open in kSearchSelect; with
            // no open project the text is empty and only an empty status matches.
            s += " OR _status IS 'project:" + sql_quoted(name ? name->name : "") + "'";
        }
    }
    return s;
}

std::string database_path(short path)
{
    return kivdb_folder_path(path);
}

std::string factory_query()
{
    // Paths go into single-quoted literals, escaped for LIKE.
    std::string s = " (_path NOT LIKE 'Q52:/%%' AND _path NOT LIKE './%%'";
    auto exclude = [&s](const std::string& path) {
        const std::string v = escape_forlike(path);
        s += " AND _path NOT LIKE '" + v + "%%'" + escape_clause(v);
    };
    if (const char* repository = kivdb_q52repos())
        exclude(repository);
    // An empty path must be skipped, as its pattern would consist of wildcards alone and exclude
    // everything that has a path.
    if (const std::string examples = database_path(path_examplesfolder()); !examples.empty())
        exclude(examples);
    return s + ") ";
}

void db_result_to_dictionary(t_db_result* result, t_dictionary* d)
{
    t_atomarray* rows = atomarray_new(0, nullptr);
    // With this flag, freeing the array also frees the row dictionaries.
    atomarray_flags(rows, ATOMARRAY_FLAG_OWNS_OBJECTS);
    const long records = db_result_numrecords(result);
    const long fields = db_result_numfields(result);
    for (long r = 0; r < records; ++r) {
        t_dictionary* row = dictionary_new();
        for (long f = 0; f < fields; ++f) {
            const char* name = db_result_fieldname(result, f);
            const char* value = db_result_string(result, r, f);
            // Null values are stored as empty strings, so readers of the rows cannot tell the two
            // apart.
            dictionary_appendstring(row, gensym(name ? name : ""), value ? value : "");
        }
        atom a;
        atom_setobj(&a, row);
        atomarray_appendatom(rows, &a);
    }
    dictionary_appendatomarray(d, gensym("sqlresult"), reinterpret_cast<object*>(rows));
}

std::string search_statement(const char* text, std::string* optimized, t_dictionary* elements)
{
    TermList terms = read_terms(text);
    if (terms.empty())
        return {};
    *optimized = optimized_text(terms, elements);
    QueryInfo query;
    query.terms = &terms;
    // The first parenthesis closes the status test, the second the file name test. The head ends
    // in AND, so at least one condition has to follow.
    query.select = std::string(kSearchSelect) + project_status() + ") AND _kind NOT IN ('folder', 'application')) AND ";
    // Documentation kinds stay hidden unless the search uses one of these three keys. Looking
    // through the normalised text also finds keys inside groups.
    if (optimized->find("kind:") == std::string::npos && optimized->find("collection:") == std::string::npos &&
        optimized->find("lastadded:") == std::string::npos)
        query.select += std::string(" (_kind NOT IN ") + kSearchDocKinds + ") AND ";
    if (parse(query, "") != 0)
        return {};
    return query.querystring();
}

}  // namespace kiv::app::search

using namespace kiv::app::search;

extern "C" {

void unibrowser_search_initclass(void)
{
    for (const char* name : {"sqlresult", "tags", "other", "filelist", "getcontents", "optimized", "elements",
                             "snippetinfo", "womsnippet"})
        gensym(name);
    // Stores the function's address in the symbol's binding, where other code can fetch it by
    // name.
    gensym("##unibrowser_search_ootd##")->binding = reinterpret_cast<void*>(&unibrowser_search_ootd);
}

t_kiv_err unibrowser_search_dosearch(const char* text, t_dictionary* d)
{
    if (!d)
        return -1;
    std::string optimized;
    t_dictionary* elements = dictionary_new();
    const std::string sql = search_statement(text, &optimized, elements);
    t_db_result* result = nullptr;
    // On failure d has not been touched yet, and elements is still owned here and has to be freed.
    if (sql.empty() || kivdb_query_direct(sql.c_str(), &result) != 0 || !result) {
        if (result)
            object_free(result);
        object_free(elements);
        return -1;
    }
    db_result_to_dictionary(result, d);
    dictionary_appendstring(d, gensym("optimized"), optimized.c_str());
    // From here on elements belongs to d, so only the failure path frees it.
    dictionary_appenddictionary(d, gensym("elements"), reinterpret_cast<object*>(elements));
    object_free(result);
    return 0;
}

}  // extern "C"
