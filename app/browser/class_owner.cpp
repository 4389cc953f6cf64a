// The common parts of the owners that list object classes.
#include <algorithm>
#include <cstring>

#include "browser/class_owner.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::browser {
namespace {

// Supplies the in-memory side of owners that list object classes: gathering sorted class names,
// narrowing them by a search, and handing them out row by row. The query method stores search and
// category in the t_classowner that begins each owner's struct and leaves the SQL null, so rows
// come from the results vector instead of a database. That vector must be set before nthresult is
// asked for a row. classowner_initclass binds these shared methods and an owner's own ones to one
// class.
void classowner_createpreviewcomponent(t_classowner*, object*, void** component)
{
    if (component)
        *component = nullptr;
}

void classowner_basequery(t_classowner*, t_atom_long, char** sql)
{
    if (sql)
        *sql = nullptr;
}

void classowner_baseresult(t_classowner*, t_atom_long, t_atom_long, t_atom_long, char**) {}

void classowner_query(t_classowner* x, symbol* search, t_dictionary* q, char** sql)
{
    // A null search is stored as a symbol, so code that reads x->search gets a symbol either way.
    x->search = search ? search : gensym("");
    x->category = classowner_querycategory(q);
    if (sql)
        *sql = nullptr;
}

void classowner_nthresult(t_classowner* x, t_atom_long index, char** row)
{
    if (!row)
        return;
    // With 3 results, indexes 0 to 2 are held; 3, a negative index or a missing vector gives a
    // null text instead of a read out of bounds.
    const bool held = x->results && index >= 0 && static_cast<size_t>(index) < x->results->size();
    row[0] = held ? const_cast<char*>((*x->results)[static_cast<size_t>(index)]->name) : nullptr;
}

}  // namespace

std::vector<symbol*> classowner_classnames(symbol* name_space)
{
    std::vector<symbol*> names;
    t_hashtab* classes = class_namespace_fromsym(name_space);
    t_atom_long count = 0;
    symbol** keys = nullptr;
    if (!classes || hashtab_getkeys(classes, &count, &keys) != 0 || !keys)
        return names;
    for (t_atom_long i = 0; i < count; ++i)
        if (keys[i] && keys[i] != gensym("newobj"))
            names.push_back(keys[i]);
    // Only the key array is freed; the symbols it listed stay in use in names.
    sysmem_freeptr(keys);
    // strcmp orders by byte value, so "Zed" comes before "abs".
    std::sort(names.begin(), names.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return names;
}

std::vector<symbol*> classowner_passing(const std::vector<symbol*>& candidates, symbol* search)
{
    std::vector<symbol*> kept;
    for (symbol* s : candidates)
        if (categoryowner_namepasses(s->name, search))
            kept.push_back(s);
    return kept;
}

t_dictionary* classowner_bound_dictionary(symbol* s)
{
    // The class name is checked before the cast, since a symbol may be bound to an object of some
    // other class.
    auto* o = static_cast<object*>(s ? s->binding : nullptr);
    return o && object_classname(o) == gensym("dictionary") ? reinterpret_cast<t_dictionary*>(o) : nullptr;
}

symbol* classowner_querycategory(t_dictionary* q)
{
    symbol* s = nullptr;
    if (q && dictionary_getsym(q, gensym("category"), &s) == 0 && s)
        return s;
    const char* text = nullptr;
    if (q && dictionary_getstring(q, gensym("category"), &text) == 0 && text)
        return gensym(text);
    return gensym("");
}

std::string classowner_escaped(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char* piece = *p == '&' ? "&amp;" : *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
        const size_t n = piece ? std::strlen(piece) : 1;
        // Stops before a piece that would not fit whole, so an entity is never cut: after 508
        // characters "&amp;" would make 513, and the text ends at 508.
        if (out.size() + n > 511)
            break;
        if (piece)
            out += piece;
        else
            out += *p;
    }
    return out;
}

void classowner_initclass(const ClassOwnerClass& own)
{
    // A second call finds the class loaded and leaves it as it is.
    if (class_getifloaded(gensym("nobox"), gensym(own.classname)))
        return;
    kivclass* c = class_new(own.classname, classowner_method(own.creator), own.free,
                            static_cast<t_atom_long>(own.size), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, classowner_method(&classowner_createpreviewcomponent), "createpreviewcomponent", atomtype_cant,
                    0);
    class_addmethod(c, own.makedetails, "makedetails", atomtype_cant, 0);
    class_addmethod(c, own.filtertab, "filtertab", atomtype_cant, 0);
    class_addmethod(c, own.ouc_dictionary, "ouc_dictionary", atomtype_cant, 0);
    class_addmethod(c, classowner_method(&classowner_basequery), "basequery", atomtype_cant, 0);
    class_addmethod(c, classowner_method(&classowner_baseresult), "baseresult", atomtype_cant, 0);
    class_addmethod(c, own.finalize, "finalize", atomtype_cant, 0);
    class_addmethod(c, classowner_method(&classowner_query), "query", atomtype_cant, 0);
    class_addmethod(c, own.filter, "filter", atomtype_cant, 0);
    class_addmethod(c, own.results, "results", atomtype_cant, 0);
    class_addmethod(c, classowner_method(&classowner_nthresult), "nthresult", atomtype_cant, 0);
    categoryowner_addattributes(c, 0);
    categoryowner_register(c, own.category, own.creator);
}

}  // namespace kiv::browser
