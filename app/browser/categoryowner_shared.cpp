// What the category owners share: their attributes, the search clause, the in-memory name
// filter, the description of a clipping's text, tab and query dictionaries, and symbol order.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "browser/categoryowner.h"
#include "database/kivdb.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace {

// Supplies the category owners with common attributes, text matching and small dictionaries. A
// class calls categoryowner_addattributes once, and its objects are then filled by
// categoryowner_setattributes. Searching has two forms, an SQL clause for the database and a name
// test for rows held in memory, and their rules differ for short texts. The dictionary builders
// return new objects that the caller must free or hand on. Nothing here keeps state between calls.
void catshared_attr(kivclass* c, const char* name, const char* type, size_t offset, long flags = 0)
{
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

// The text with "_" and "%" bracketed and single quotes doubled.
std::string catshared_escaped(const char* text)
{
    std::string out;
    // The text passes through two steps: "a_b'c" becomes "a[_]b'c", so LIKE takes the underscore
    // literally, and then "a[_]b''c", so the quote can't end the SQL string.
    char* bracketed = sqlstring_escape(text);
    if (!bracketed)
        return out;
    char* quoted = nullptr;
    const long made = kivdb_escape_singlequotes(bracketed, &quoted);
    out = quoted ? quoted : "";
    // The result is freed only when the call reports having made one. The bracketed text goes
    // last, after the result has been copied into out.
    if (made)
        sysmem_freeptr(quoted);
    sysmem_freeptr(bracketed);
    return out;
}

}  // namespace

extern "C" {

void categoryowner_addattributes(kivclass* c, long flags)
{
    // Only the browser's view switch sets an attribute from outside; none of these.
    const long readonly = attrflag_nouserset;
    catshared_attr(c, "rowheight", "long", offsetof(t_categoryowner, rowheight), readonly);
    // Leaving out an attribute only hides it: the field stays in the struct, and
    // categoryowner_setattributes still sets it.
    if (!(flags & CATEGORYOWNER_NO_DETAILSHEIGHT))
        catshared_attr(c, "detailsheight", "long", offsetof(t_categoryowner, detailsheight), readonly);
    catshared_attr(c, "label", "symbol", offsetof(t_categoryowner, label), readonly);
    catshared_attr(c, "description", "symbol", offsetof(t_categoryowner, description), readonly);
    catshared_attr(c, "omnistring", "symbol", offsetof(t_categoryowner, omnistring), readonly);
    if (!(flags & CATEGORYOWNER_NO_PREFIX))
        catshared_attr(c, "prefix", "symbol", offsetof(t_categoryowner, prefix), readonly);
    catshared_attr(c, "kind", "symbol", offsetof(t_categoryowner, kind), readonly);
    catshared_attr(c, "multiselect", "char", offsetof(t_categoryowner, multiselect), readonly);
}

void categoryowner_setattributes(t_categoryowner* x, const char* label, const char* description,
                                 const char* omnistring, const char* prefix, const char* kind, long rowheight,
                                 long detailsheight, char multiselect)
{
    // Label and description are translated for display. The other texts are taken as they are, so
    // their values don't change with the language.
    x->label = gensym_tr(label);
    x->description = gensym_tr(description);
    x->omnistring = gensym(omnistring);
    x->prefix = gensym(prefix);
    x->kind = gensym(kind);
    x->rowheight = rowheight;
    x->detailsheight = detailsheight;
    x->multiselect = multiselect;
}

void categoryowner_searchclause(symbol* search, const char* column, long shortdot, char* out, size_t size)
{
    if (!out || !size)
        return;
    // Emptied first, so each later exit, including a clause that is too long, leaves a valid empty
    // string to append to a query.
    out[0] = 0;
    if (!search || !*search->name || !column)
        return;
    const std::string e = catshared_escaped(search->name);
    // The length is taken after escaping. With shortdot, "ab" looks for names LIKE 'ab%' or
    // '%.ab%', while "_" has become "[_]", three characters, and is searched without the dot.
    const bool dot = shortdot && e.size() < 3;
    const std::string clause = std::string("AND ( ") + column + " LIKE '" + e + "%' OR " + column + " LIKE '%" +
                               (dot ? "." : "") + e + "%' )";
    // A clause that does not fit is left out whole: a cut one would not be SQL.
    if (clause.size() < size)
        std::memcpy(out, clause.c_str(), clause.size() + 1);
}

long categoryowner_namepasses(const char* name, symbol* search)
{
    if (!search || !*search->name)
        return 1;
    if (!name)
        return 0;
    const size_t n = std::strlen(search->name);
    // The comparison is case-sensitive and counts bytes.
    if (std::strncmp(name, search->name, n) == 0)
        return 1;
    // "os" finds "osc" but not "cosine", since two characters match only at the start; "osc" also
    // finds "my.osc".
    return n > 2 && std::strstr(name, search->name) ? 1 : 0;
}

void categoryowner_append_description(const char* text, t_dictionary* d)
{
    if (!text || !d)
        return;
    const char* start = std::strstr(text, "##");
    if (!start)
        return;
    // Steps over the marker and at most one space, so "x ## Plays a file ## y" yields "Plays a
    // file".
    start += 2;
    if (*start == ' ')
        ++start;
    // Looking for the space and marker together keeps the trailing space out; the bare marker is
    // the fallback for text that runs right up to it.
    const char* end = std::strstr(start, " ##");
    if (!end)
        end = std::strstr(start, "##");
    if (!end)
        return;
    const std::string description(start, std::min<size_t>(static_cast<size_t>(end - start), 510));
    dictionary_appendstring(d, gensym("description"), description.c_str());
}

t_atom_long categoryowner_symsort(void* a, void* b)
{
    auto* sa = static_cast<symbol*>(a);
    auto* sb = static_cast<symbol*>(b);
    if (!sa || !sb)
        return 0;
    // strcmp compares bytes, so capitals come before small letters: "Zed" sorts before "adc".
    return std::strcmp(sa->name, sb->name) <= 0 ? 1 : 0;
}

t_dictionary* categoryowner_tabdictionary(long count, symbol** names)
{
    return categoryowner_tabdictionary_most(count, names, CATEGORYOWNER_MAXCATEGORIES);
}

t_dictionary* categoryowner_tabdictionary_most(long count, symbol** names, long most)
{
    t_dictionary* d = dictionary_new();
    t_atomarray* tabs = atomarray_new(0, nullptr);
    // Both objects or nothing: whichever one was made is freed, so a failure leaves nothing
    // behind.
    if (!d || !tabs) {
        if (d)
            object_free(d);
        if (tabs)
            object_free(tabs);
        return nullptr;
    }
    // Makes the tab dictionaries part of the array, so they are freed with it.
    atomarray_flags(tabs, ATOMARRAY_FLAG_OWNS_OBJECTS);
    auto add = [tabs](symbol* label) {
        if (t_dictionary* tab = dictionary_new()) {
            dictionary_appendsym(tab, gensym("label"), label);
            atom a;
            atom_setobj(&a, tab);
            atomarray_appendatom(tabs, &a);
        }
    };
    // Added first, so it has index 0, the number given as "defaultvalue" below.
    add(gensym_tr("All"));
    // With 120 names and a limit of 99, the first 99 are used, 100 tabs in all. A null name adds
    // no tab but still counts towards the limit.
    const long shown = count < most ? count : most;
    for (long i = 0; i < shown; ++i)
        if (names && names[i])
            add(names[i]);
    dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<object*>(tabs));
    dictionary_appendlong(d, gensym("defaultvalue"), 0);
    return d;
}

t_dictionary* categoryowner_categorydictionary(symbol* name)
{
    t_dictionary* d = dictionary_new();
    if (d && name)
        dictionary_appendsym(d, gensym("category"), name);
    return d;
}

}  // extern "C"
