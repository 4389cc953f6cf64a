// The object categories database's tables: the entries of the object list sorted into categories
// with their flags, the badges, filters and run-time memberships.
#include "docs/objdata.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "menus/interface_entries.h"

namespace kiv::app::docs {
namespace {

using Entries = std::vector<t_dictionary*>;

// The state shared by all functions here. objects owns the entry dictionaries, while the lists in
// categories only borrow them and must be emptied before objects is freed. A non-null objects is
// also the mark that a list is loaded. Symbols are unique per text, so their addresses serve as
// map keys.
struct Database {
    t_dictionary* objects = nullptr;
    std::unordered_map<symbol*, Entries> categories;
    std::unordered_map<symbol*, symbol*> badges;
};

Database& db()
{
    static Database d;
    return d;
}

// Falls back to the empty symbol, so callers can read the name's characters without a null test.
symbol* entry_name(t_dictionary* entry)
{
    symbol* name = nullptr;
    dictionary_getsym(entry, gensym("name"), &name);
    return name ? name : gensym("");
}

// Inserts in case-free name order, after entries of an equal name.
void insert_sorted(Entries& list, t_dictionary* entry)
{
    const char* name = entry_name(entry)->name;
    // The search relies on the list being in this same case-free order already. Adding "Cycle" to
    // "button", "cycle", "zl" stops at "zl", the first greater name, and inserts at index 2.
    const auto at = std::upper_bound(list.begin(), list.end(), name, [](const char* n, t_dictionary* e) {
        return strcasecmp(n, entry_name(e)->name) < 0;
    });
    list.insert(at, entry);
}

// Keeps the same order as the vector version, for the lists of a filter result; stepping past
// equal names leaves the earlier one in front.
void insert_sorted(t_linklist* list, t_dictionary* entry)
{
    const char* name = entry_name(entry)->name;
    const t_atom_long n = linklist_getsize(list);
    t_atom_long at = 0;
    while (at < n && strcasecmp(entry_name(static_cast<t_dictionary*>(linklist_getindex(list, at)))->name, name) <= 0)
        ++at;
    if (at == n)
        linklist_append(list, entry);
    else
        linklist_insertindex(list, entry, at);
}

// Accepts a null dictionary, so it can be nested around dictionary_of for an entry that has no
// "palette". The array stays the dictionary's own.
t_atomarray* array_of(t_dictionary* d, const char* key)
{
    object* a = nullptr;
    if (!d || dictionary_getatomarray(d, gensym(key), &a) != 0)
        return nullptr;
    return reinterpret_cast<t_atomarray*>(a);
}

t_dictionary* dictionary_of(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (!d || dictionary_getdictionary(d, gensym(key), &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

// The category names of an array, in order; non-symbols and empty names as null.
std::vector<symbol*> category_names(t_atomarray* array)
{
    std::vector<symbol*> names;
    long ac = 0;
    atom* av = nullptr;
    if (array && atomarray_getatoms(array, &ac, &av) == 0)
        for (long i = 0; i < ac; ++i) {
            symbol* s = kiv::app::entry_name(av + i);
            // The null placeholder lets load_entry report the bad item; objdata_performfilter
            // passes over it.
            names.push_back(s && s->name[0] ? s : nullptr);
        }
    return names;
}

// With a null fallback a missing key is simply not written. So an entry without "caption" gets its
// object name as "palette_caption", but one without "action" gets no "palette_action".
void copy_symbol(t_dictionary* from, const char* key, t_dictionary* to, const char* as, symbol* fallback)
{
    symbol* s = nullptr;
    if (dictionary_getsym(from, gensym(key), &s) == 0 && s)
        dictionary_appendsym(to, gensym(as), s);
    else if (fallback)
        dictionary_appendsym(to, gensym(as), fallback);
}

void load_entry(symbol* name, t_dictionary* entry)
{
    // insert_sorted reads this key, so it must be set before the entry goes into a category.
    dictionary_appendsym(entry, gensym("name"), name);
    t_atom_long flags = 0;
    t_atomarray* categories = nullptr;
    // When a palette dictionary exists, its categories replace the entry's own. The flag records
    // that choice, and objdata_performfilter uses it to read the same array again.
    if (t_dictionary* palette = dictionary_of(entry, "palette")) {
        flags = OBJDATA_PALETTE;
        categories = array_of(palette, "category");
        copy_symbol(palette, "action", entry, "palette_action", nullptr);
        copy_symbol(palette, "caption", entry, "palette_caption", name);
        copy_symbol(palette, "pic", entry, "pic", nullptr);
    } else {
        categories = array_of(entry, "category");
    }
    for (symbol* category : category_names(categories)) {
        if (!category) {
            post("%s has an empty category", name->name);
            continue;
        }
        // These are substring tests, and the bits add up: a palette entry in "Audio" and "Vexlin"
        // ends with 1 + 8 + 16 = 25.
        if (std::strstr(category->name, "Zuk") || std::strstr(category->name, "Audio"))
            flags |= OBJDATA_AUDIO;
        if (std::strstr(category->name, "Vexlin"))
            flags |= OBJDATA_VIDEO;
        // Ends the whole loop, not just this step: "Basic", "Unlisted", "Audio" puts the entry in
        // "Basic" only. Categories listed before it stay in force.
        if (std::strstr(category->name, "Unlisted"))
            break;
        insert_sorted(db().categories[category], entry);
    }
    // Written after the loop because the categories contribute bits.
    dictionary_appendlong(entry, gensym("flags"), flags);
}

// Called through the symbol's binding, which objdata_load sets and objdata_shutdown clears.
t_atom_long ismember_fn(symbol* objectname, symbol* category)
{
    return objdata_ismemberofcategory(objectname, category);
}

symbol* badge_fn(symbol* category)
{
    return objdata_getcategorybadge(category);
}

// Frees the list stored under the key, and the entries made for it.
void free_list(t_hashtab* result, symbol* key)
{
    void* list = nullptr;
    t_atom_long made = 0;
    // A missing key is normal here: visit_sources calls this for labels that may not be in the
    // table yet.
    if (hashtab_lookupflags(result, key, &list, &made) != 0 || !list)
        return;
    auto* l = static_cast<t_linklist*>(list);
    // Only lists stored with flag 1 own their entries. The entries of the others belong to the
    // database and must survive the result.
    if (made)
        for (t_atom_long k = 0; k < linklist_getsize(l); ++k)
            object_free(linklist_getindex(l, k));
    linklist_chuck(l);
    // The list is already gone, so the key is removed without touching its value.
    hashtab_chuckkey(result, key);
}

// Asks each source for its names and roles with "execute" and for its category name with
// "getlabel". The two arrays become this function's to free. Names pass the same filter as
// database entries, but with a null digest and the source's role as the kind.
void visit_sources(t_objdata_filter filter, void* data, t_atom_long count, object** sources, t_hashtab* result)
{
    for (t_atom_long i = 0; i < count; ++i) {
        object* source = sources ? sources[i] : nullptr;
        if (!source)
            continue;
        t_atom_long n = 0;
        symbol** names = nullptr;
        symbol** roles = nullptr;
        object_method(source, gensym("execute"), &n, &names, &roles);
        symbol* label = nullptr;
        object_method(source, gensym("getlabel"), &label);
        t_linklist* list = linklist_new();
        for (t_atom_long k = 0; names && k < n; ++k) {
            symbol* role = roles ? roles[k] : gensym("");
            if (!names[k] || !filter(data, names[k], nullptr, OBJDATA_SOURCE, role))
                continue;
            // The made entries belong to the result (freed with it).
            t_dictionary* made = dictionary_new();
            dictionary_appendsym(made, gensym("name"), names[k]);
            dictionary_appendlong(made, gensym("flags"), OBJDATA_SOURCE);
            dictionary_appendsym(made, gensym("rolename"), role ? role : gensym(""));
            insert_sorted(list, made);
        }
        if (names)
            sysmem_freeptr(names);
        if (roles)
            sysmem_freeptr(roles);
        if (linklist_getsize(list) == 0 || !label) {
            linklist_chuck(list);
            continue;
        }
        // Flag 1: the list's entries are made here.
        free_list(result, label);
        // A label that matches a category already in the result replaces that list rather than
        // joining it, since free_list has just dropped the old one.
        hashtab_storeflags(result, label, list, 1);
    }
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

void objdata_load(t_dictionary* objects)
{
    Database& d = db();
    if (d.objects || !objects) {
        // The caller gives the list away in either case, so a surplus one is freed here. Passing
        // the list already in use must not free it.
        if (objects && objects != d.objects)
            object_free(objects);
        return;
    }
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(objects, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object* value = nullptr;
        // Values that are not dictionaries are passed over and get no name, flags or category.
        if (dictionary_getdictionary(objects, keys[i], &value) == 0 && value)
            load_entry(keys[i], reinterpret_cast<t_dictionary*>(value));
    }
    if (keys)
        dictionary_freekeys(objects, n, keys);
    gensym("objdata_ismemberofcategory")->binding = reinterpret_cast<void*>(&ismember_fn);
    gensym("objdata_getcategorybadge")->binding = reinterpret_cast<void*>(&badge_fn);
    // Set last, so objdata_loaded turns non-zero only once the tables and bindings are ready.
    d.objects = objects;
}

t_atom_long objdata_loaded(void)
{
    return db().objects != nullptr;
}

void objdata_shutdown(void)
{
    Database& d = db();
    // The bindings go first, so that a lookup through the symbols finds nothing while the tables
    // are being taken down.
    for (const char* name : {"objdata_ismemberofcategory", "objdata_getcategorybadge"})
        gensym(name)->binding = nullptr;
    // These lists point into d.objects and have to be emptied before it is freed.
    d.categories.clear();
    d.badges.clear();
    if (d.objects)
        object_free(d.objects);
    d.objects = nullptr;
}

// Builds its lists from the category arrays of the entries, not from the database's own category
// table. The filter is asked once per entry, and an accepted entry is added under each of its
// listed categories. The lists borrow the entries, so the result must be freed before
// objdata_shutdown.
t_hashtab* objdata_performfilter(t_objdata_filter filter, void* data, t_atom_long flags, t_atom_long count,
                                 object** sources)
{
    Database& d = db();
    if (!d.objects || !filter)
        return nullptr;
    t_hashtab* result = hashtab_new(0);
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d.objects, &n, &keys);
    for (long i = 0; i < n; ++i) {
        object* value = nullptr;
        if (dictionary_getdictionary(d.objects, keys[i], &value) != 0 || !value)
            continue;
        auto* entry = reinterpret_cast<t_dictionary*>(value);
        t_atom_long entryflags = 0;
        dictionary_getlong(entry, gensym("flags"), &entryflags);
        symbol* digest = nullptr;
        dictionary_getsym(entry, gensym("digest"), &digest);
        if (!filter(data, entry_name(entry), digest, entryflags, gensym("object")))
            continue;
        t_atomarray* categories = (entryflags & OBJDATA_PALETTE) ? array_of(dictionary_of(entry, "palette"), "category")
                                                                  : array_of(entry, "category");
        for (symbol* category : category_names(categories)) {
            if (!category || category == gensym("Unlisted"))
                continue;
            void* list = nullptr;
            // A list is made when its first entry arrives, so a category with no accepted entry
            // has no key in the result.
            if (hashtab_lookup(result, category, &list) != 0 || !list) {
                list = linklist_new();
                // Stored without the ownership flag, which tells free_list to leave these entries
                // alone.
                hashtab_store(result, category, list);
            }
            insert_sorted(static_cast<t_linklist*>(list), entry);
        }
    }
    if (keys)
        dictionary_freekeys(d.objects, n, keys);
    // Sources run last, so their labels are matched against the finished database categories.
    if ((flags & OBJDATA_FILTER_SOURCES) && count > 0)
        visit_sources(filter, data, count, sources, result);
    return result;
}

void objdata_freefilterresult(t_hashtab* result)
{
    if (!result)
        return;
    t_atom_long n = 0;
    symbol** keys = nullptr;
    // Works from a separate array of keys because free_list removes them from the table during the
    // loop.
    hashtab_getkeys(result, &n, &keys);
    for (t_atom_long i = 0; i < n; ++i)
        free_list(result, keys[i]);
    if (keys)
        sysmem_freeptr(keys);
    hashtab_chuck(result);
}

t_atom_long objdata_ismemberofcategory(symbol* objectname, symbol* category)
{
    const auto found = db().categories.find(category);
    if (found == db().categories.end())
        return 0;
    // Compares symbol addresses, so case matters here, unlike in the sort order. Before a load the
    // category table is empty and the answer is 0.
    return std::any_of(found->second.begin(), found->second.end(),
                       [objectname](t_dictionary* e) { return entry_name(e) == objectname; });
}

symbol* objdata_getcategorybadge(symbol* category)
{
    // Uses find rather than indexing, so that asking about an unknown category does not create an
    // entry for it.
    const auto found = db().badges.find(category);
    return found == db().badges.end() ? nullptr : found->second;
}

void objdata_addobjecttocategory(symbol* objectname, symbol* category)
{
    Database& d = db();
    object* value = nullptr;
    // The category must exist already; a lookup by index would create it.
    const auto found = d.categories.find(category);
    if (!d.objects || !objectname || found == d.categories.end() ||
        dictionary_getdictionary(d.objects, objectname, &value) != 0 || !value)
        return;
    auto* entry = reinterpret_cast<t_dictionary*>(value);
    insert_sorted(found->second, entry);
    // The palette array is extended as well, because objdata_performfilter reads that array and
    // would otherwise miss the new membership.
    if (t_atomarray* list = array_of(dictionary_of(entry, "palette"), "category")) {
        atom a;
        atom_setsym(&a, category);
        atomarray_appendatom(list, &a);
    }
}

void objdata_setcategorybadge(symbol* category, symbol* badge)
{
    // A null badge is stored as such and reads back like a category that never had one. Badges do
    // not need a loaded list.
    if (category)
        db().badges[category] = badge;
}

t_dictionary* objdata_getentry(symbol* objectname)
{
    object* value = nullptr;
    if (!db().objects || !objectname || dictionary_getdictionary(db().objects, objectname, &value) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(value);
}

// A null result gives an empty list. The items are symbols, so the list can be dropped without
// freeing them.
t_linklist* objdata_categorynames(t_hashtab* result)
{
    t_linklist* out = linklist_new();
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (result)
        hashtab_getkeys(result, &n, &keys);
    std::vector<symbol*> names(keys, keys + n);
    if (keys)
        sysmem_freeptr(keys);
    std::sort(names.begin(), names.end(), [](symbol* a, symbol* b) {
        const bool abasic = a == gensym("Basic");
        const bool bbasic = b == gensym("Basic");
        // Decides only when exactly one side is "Basic"; equal names fall through to strcmp and
        // compare as not less, as std::sort requires. "audio", "Math", "Basic" come out as
        // "Basic", "Math", "audio", capitals preceding small letters.
        if (abasic != bbasic)
            return abasic;
        return std::strcmp(a->name, b->name) < 0;
    });
    for (symbol* s : names)
        linklist_append(out, s);
    return out;
}

}  // extern "C"
