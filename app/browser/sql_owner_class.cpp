// The methods the six SQL owners share: tabs from the categories gathered in a base pass, the
// results query with its search and category clauses, and the hand-off of each class's texts.
#include <cstring>
#include <string>

#include "browser/sql_owner.h"
#include "database/kivdb.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::browser {
namespace {

// Answers the browser's requests for the SQL-backed owners, each driven by the spec its object
// holds. The base pass feeds rows into a hash table, and finalizing with a nonzero flag sorts its
// keys into the array that the tabs and the category dictionary index. A chosen category comes
// back in the query dictionary and is filled into the results query, whose rows then pass through
// the filter method. The texts handed out live in buffers shared by the objects of one class, so a
// text must be used before the same kind of text is asked for again.
template <typename F>
method sqlowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Copies the text into the buffer when it fits; null otherwise.
char* sqlowner_hand(const std::string& text, char* buffer, size_t size)
{
    // An equal size is refused too, since the terminating zero needs a byte: an 8192-byte buffer
    // takes at most 8191 characters.
    if (text.size() >= size)
        return nullptr;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// The query dictionary's "category" (symbol or string), or "" for none.
std::string sqlowner_querycategory(t_dictionary* q)
{
    if (!q)
        return "";
    // The symbol form is tried before the string form, and a missing key reads as no category.
    symbol* s = nullptr;
    if (dictionary_getsym(q, gensym("category"), &s) == 0 && s)
        return s->name;
    const char* text = nullptr;
    if (dictionary_getstring(q, gensym("category"), &text) == 0 && text)
        return text;
    return "";
}

// Both fields are reset together because sqlowner_ouc_dictionary checks them before it indexes the
// array; a repeated call then finds nothing to release.
void sqlowner_freearray(t_sqlowner* x)
{
    if (x->categoryarray)
        sysmem_freeptr(x->categoryarray);
    x->categoryarray = nullptr;
    x->categorycount = 0;
}

// One constructor serves the six classes: the category key picks the spec, and the spec's class
// name finds the class to allocate from. An unknown key, or a class that sqlowner_initclass has
// not registered yet, gives null.
void* sqlowner_new(symbol* category, symbol*)
{
    const SqlOwnerSpec* spec = sqlowner_spec(category);
    kivclass* c = spec ? class_getifloaded(gensym("nobox"), gensym(spec->classname)) : nullptr;
    auto* x = c ? static_cast<t_sqlowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->base, spec->label, spec->description, spec->omnistring, spec->prefix, spec->kind,
                                spec->rowheight, spec->detailsheight, spec->multiselect);
    x->spec = spec;
    x->buffers = sqlowner_buffers(spec);
    x->categories = hashtab_new(0);
    hashtab_flags(x->categories, HASHTAB_FLAG_DATA);
    return x;
}

void sqlowner_free(t_sqlowner* x)
{
    sqlowner_freearray(x);
    if (x->categories)
        object_free(x->categories);
    x->categories = nullptr;
}

void sqlowner_createpreviewcomponent(t_sqlowner*, object*, void** component)
{
    if (component)
        *component = nullptr;
}

// Details that do not fit the buffer are replaced by an empty text, so the caller does not get a
// null text.
void sqlowner_makedetails(t_sqlowner* x, t_dictionary* entry, char** text, char* flag)
{
    if (flag)
        *flag = 0;
    if (!text)
        return;
    std::string details;
    if (entry)
        sqlowner_details(x, entry, details);
    *text = sqlowner_hand(details, x->buffers->details, sizeof x->buffers->details);
    if (!*text) {
        x->buffers->details[0] = 0;
        *text = x->buffers->details;
    }
}

void sqlowner_filtertab(t_sqlowner* x, t_dictionary** tabs)
{
    if (tabs)
        *tabs = categoryowner_tabdictionary(x->categorycount, x->categoryarray);
}

// Tab n stands for categoryarray[n - 1]. With three categories, tab 3 reads index 2, while tab 0
// and tab 4 pass a null name.
void sqlowner_ouc_dictionary(t_sqlowner* x, t_atom_long tab, t_atom_long, t_dictionary** query)
{
    if (!query)
        return;
    const bool named = tab > 0 && x->categoryarray && tab - 1 < x->categorycount;
    *query = categoryowner_categorydictionary(named ? x->categoryarray[tab - 1] : nullptr);
}

// Only pass 0 of an owner that is not finalized gets a base query. The text is copied as it
// stands, not through sqlowner_fill.
void sqlowner_basequery(t_sqlowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    if (pass == 0 && !x->finalized && x->spec->basequery)
        *sql = sqlowner_hand(x->spec->basequery, x->buffers->sql, sizeof x->buffers->sql);
}

void sqlowner_baseresult(t_sqlowner* x, t_atom_long, t_atom_long, t_atom_long columns, char** row)
{
    if (row && x->spec->basequery)
        sqlowner_baserow(x, static_cast<long>(columns), row);
}

// A nonzero flag ends the gathering; zero empties the table so that the base query is handed out
// again. Owners without a base query have nothing to sort and only record the flag.
void sqlowner_finalize(t_sqlowner* x, t_atom_long flag)
{
    if (!x->spec->basequery) {
        x->finalized = flag ? 1 : 0;
        return;
    }
    // The old array goes first, or finalizing twice in a row would leak it.
    sqlowner_freearray(x);
    if (!flag) {
        hashtab_clear(x->categories);
        x->finalized = 0;
        return;
    }
    t_atom_long count = 0;
    symbol** keys = nullptr;
    if (hashtab_getkeys(x->categories, &count, &keys) == 0 && keys) {
        symbolarray_sort(static_cast<long>(count), keys);
        // The key array is taken over, not copied; sqlowner_freearray releases it later.
        x->categoryarray = keys;
        x->categorycount = static_cast<long>(count);
    }
    x->finalized = 1;
}

// The search clause fills the first slot of the query format and the category clause the second.
// With no category named the second slot is filled with nothing. For Sollux and the category
// "Bass" the clause becomes AND (_path LIKE 'Bass%' OR _path LIKE '%Bass%').
void sqlowner_query(t_sqlowner* x, symbol* search, t_dictionary* q, char** sql)
{
    if (!sql)
        return;
    char clause[sizeof x->buffers->sql];
    categoryowner_searchclause(search, x->spec->searchcolumn, 0, clause, sizeof clause);
    // A search too long for the query gives none, never a query without it.
    *sql = nullptr;
    if (search && *search->name && !clause[0])
        return;
    std::string text;
    if (!x->spec->categoryclause) {
        text = sqlowner_fill(x->spec->query, {clause});
    } else {
        const std::string name = sqlowner_querycategory(q);
        std::string category;
        if (!name.empty()) {
            // A name holding LIKE wildcards is matched as it is, through an escape clause.
            const std::string escaped = sqlowner_likeescaped(name);
            // Only a name changed by the escaping needs the longer clause: "Lo_Fi" becomes
            // "Lo\_Fi" and uses categorylike, while "Bass" keeps the plain one. Plug-ins have no
            // categorylike because their clause compares with IS.
            const bool like = x->spec->categorylike && escaped != name;
            const std::string quoted = sqlowner_quoted(like ? escaped : name);
            // Five copies cover the clause with the most slots.
            category = sqlowner_fill(like ? x->spec->categorylike : x->spec->categoryclause,
                                     {quoted, quoted, quoted, quoted, quoted});
        }
        text = sqlowner_fill(x->spec->query, {clause, category});
    }
    *sql = sqlowner_hand(text, x->buffers->sql, sizeof x->buffers->sql);
}

// The outputs are cleared before the arguments are checked, so an early return leaves no stale
// name or metadata behind.
void sqlowner_filter(t_sqlowner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary*, char** displayname,
                     char* skip, t_dictionary** metadata, symbol** kind)
{
    if (skip)
        *skip = 0;
    if (metadata)
        *metadata = nullptr;
    if (displayname)
        *displayname = nullptr;
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    sqlowner_filterrow(x, static_cast<long>(columns), row, displayname, skip, metadata, kind);
}

}  // namespace

std::string sqlowner_quoted(const std::string& text)
{
    char* out = nullptr;
    const long made = kivdb_escape_singlequotes(text.c_str(), &out);
    std::string result = out ? out : "";
    // The text is released only when the call reports having made one, and after it has been
    // copied into the result.
    if (made)
        sysmem_freeptr(out);
    return result;
}

std::string sqlowner_likeescaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            out += '\\';
        out += c;
    }
    return out;
}

void sqlowner_initclass(const char* category)
{
    const SqlOwnerSpec* spec = sqlowner_spec(gensym(category));
    // A class that is already loaded is left alone, so a second call does not register its methods
    // again.
    if (!spec || class_getifloaded(gensym("nobox"), gensym(spec->classname)))
        return;
    kivclass* c = class_new(spec->classname, sqlowner_method(&sqlowner_new), sqlowner_method(&sqlowner_free),
                            sizeof(t_sqlowner), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, sqlowner_method(&sqlowner_createpreviewcomponent), "createpreviewcomponent", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_makedetails), "makedetails", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_filtertab), "filtertab", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_ouc_dictionary), "ouc_dictionary", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_basequery), "basequery", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_baseresult), "baseresult", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_finalize), "finalize", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_query), "query", atomtype_cant, 0);
    class_addmethod(c, sqlowner_method(&sqlowner_filter), "filter", atomtype_cant, 0);
    categoryowner_addattributes(c, 0);
    // The key given here is the one sqlowner_new looks its spec up by.
    categoryowner_register(c, spec->category, &sqlowner_new);
}

}  // namespace kiv::browser
