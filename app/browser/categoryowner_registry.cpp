// The registry of category owners: constructors by category key, owners by category and class
// namespace, and the collection testers that the owners with collection tabs share.
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser/categoryowner.h"
#include "collections/collection.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/string.h"
#include "kiv/symbol.h"

namespace {

// Makes category owners on demand and answers which collections hold a file.
// categoryowner_register fills the creator table, which categoryowner_lookup consults when the
// instance table has no owner for the pair. A lookup first sees that the collection testers exist,
// since owners may read them. The testers are one dictionary per collection, built by
// categoryowner_setupcollections and walked by categoryowner_membership. The tables are static and
// unlocked, and classes must be registered before their category is looked up.
t_hashtab* s_categoryowner_creatortab = nullptr;
// Keyed by category and namespace joined with "_", so one category can have several owners.
t_hashtab* s_categoryowner_instancetab = nullptr;
t_hashtab* s_categoryowner_colltesters = nullptr;
// Kept apart from the table pointer because a reset empties the table without deleting it, and
// because having no collections at all still counts as built.
bool s_categoryowner_colltesters_made = false;
// The hash table doesn't serve as a record of registration order, so the keys are also listed
// here.
std::vector<symbol*>* s_categoryowner_order = nullptr;

void catreg_make_tables()
{
    if (!s_categoryowner_creatortab) {
        s_categoryowner_creatortab = hashtab_new(0);
        // Creators are function pointers, not objects, so they are stored as plain data; the
        // owners below are objects held by reference.
        hashtab_flags(s_categoryowner_creatortab, HASHTAB_FLAG_DATA);
    }
    if (!s_categoryowner_instancetab) {
        s_categoryowner_instancetab = hashtab_new(0);
        hashtab_flags(s_categoryowner_instancetab, HASHTAB_FLAG_REFERENCE);
    }
    if (!s_categoryowner_order)
        s_categoryowner_order = new std::vector<symbol*>;
}

// The file names a collection holds as keys of a new dictionary: the entries of a file list;
// a saved search adds nothing until searches run here.
t_dictionary* catreg_testdictionary(t_collection* c)
{
    // A collection of another type, or one without contents, gives an empty dictionary rather than
    // null, so it still gets a tester, one that matches no file.
    t_dictionary* d = dictionary_new();
    if (!d || !c || c->type != COLLECTION_TYPE_FILELIST || !c->contents)
        return d;
    const t_atom_long n = linklist_getsize(c->contents);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* item = static_cast<atom*>(linklist_getindex(c->contents, i));
        if (!item)
            continue;
        // An entry may be a symbol or a string object; both end up as a symbol, the form used for
        // the key. Other entries and empty names are left out.
        symbol* name = nullptr;
        if (atom_gettype(item) == atomtype_symbol)
            name = atom_getsym(item);
        else if (atom_gettype(item) == atomtype_object &&
                 object_classname(atom_getobj(item)) == gensym("string"))
            name = gensym(string_getptr(static_cast<t_string*>(atom_getobj(item))));
        if (name && *name->name)
            dictionary_appendlong(d, name, 1);
    }
    return d;
}

}  // namespace

extern "C" {

t_kiv_err categoryowner_register(kivclass* c, const char* category, t_categoryowner_creator creator)
{
    if (!c || !category || !creator)
        return -1;
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return -1;
    }
    catreg_make_tables();
    symbol* key = gensym(category);
    void* prior = nullptr;
    // Only a key not yet known joins the order, so registering a category again changes its
    // creator but not its place, and the key is not listed twice.
    if (hashtab_lookup(s_categoryowner_creatortab, key, &prior) != 0)
        s_categoryowner_order->push_back(key);
    hashtab_storeflags(s_categoryowner_creatortab, key, reinterpret_cast<void*>(creator), HASHTAB_FLAG_DATA);
    return 0;
}

// Hands out the vector's own storage. A later registration can reallocate it, so use the pointer
// at once and don't keep it.
t_kiv_err categoryowner_registeredkeys(long* count, symbol*** keys)
{
    if (!count || !keys)
        return -1;
    *count = s_categoryowner_order ? static_cast<long>(s_categoryowner_order->size()) : 0;
    *keys = s_categoryowner_order ? s_categoryowner_order->data() : nullptr;
    return 0;
}

t_kiv_err categoryowner_lookup(symbol* category, symbol* name_space, object** owner)
{
    if (!owner)
        return -1;
    *owner = nullptr;
    if (!category || !name_space)
        return -1;
    // Comes before the instance lookup, so after a reset even a request for an existing owner
    // rebuilds the testers.
    if (!s_categoryowner_colltesters_made)
        categoryowner_setupcollections();
    catreg_make_tables();
    char keytext[1024];
    // For example, category "audio" with namespace "box" gives the key "audio_box".
    std::snprintf(keytext, sizeof keytext, "%s_%s", category->name, name_space->name);
    symbol* key = gensym(keytext);
    void* found = nullptr;
    if (hashtab_lookup(s_categoryowner_instancetab, key, &found) == 0 && found) {
        *owner = static_cast<object*>(found);
        return 0;
    }
    void* creator = nullptr;
    // A failed lookup stores nothing, so the same pair can succeed later, once its category is
    // registered.
    if (hashtab_lookup(s_categoryowner_creatortab, category, &creator) != 0 || !creator)
        return -1;
    auto* made = static_cast<object*>(reinterpret_cast<t_categoryowner_creator>(creator)(category, name_space));
    if (!made)
        return -1;
    hashtab_storeflags(s_categoryowner_instancetab, key, made, HASHTAB_FLAG_REFERENCE);
    *owner = made;
    return 0;
}

void categoryowner_setupcollections(void)
{
    if (s_categoryowner_colltesters_made)
        return;
    if (!s_categoryowner_colltesters)
        s_categoryowner_colltesters = hashtab_new(0);
    t_atomarray* names = nullptr;
    const long sources = COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES;
    if (collection_getallnames(&names, sources) == 0 && names) {
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(names, &ac, &av);
        for (long i = 0; i < ac; ++i) {
            if (atom_gettype(av + i) != atomtype_symbol)
                continue;
            t_collection* c = collection_findnamed(atom_getsym(av + i), sources);
            if (!c)
                continue;
            // The name is read before the collection is freed; the symbol itself outlives the
            // collection.
            symbol* name = c->name;
            t_dictionary* d = catreg_testdictionary(c);
            object_free(c);
            // The table takes over the dictionary. Without a name there is no key to store it
            // under, so it is freed.
            if (d && name)
                hashtab_store(s_categoryowner_colltesters, name, d);
            else if (d)
                object_free(d);
        }
    }
    if (names)
        object_free(names);
    // Set even when no names were had; otherwise each lookup would search for the collections
    // again.
    s_categoryowner_colltesters_made = true;
}

void categoryowner_resetcollections(void)
{
    // Dictionaries handed out by categoryowner_collectiontester are gone after this, so fetch them
    // again instead of keeping them.
    if (s_categoryowner_colltesters)
        hashtab_clear(s_categoryowner_colltesters);
    s_categoryowner_colltesters_made = false;
}

t_dictionary* categoryowner_collectiontester(symbol* collection)
{
    void* d = nullptr;
    if (!s_categoryowner_colltesters || !collection ||
        hashtab_lookup(s_categoryowner_colltesters, collection, &d) != 0)
        return nullptr;
    return static_cast<t_dictionary*>(d);
}

t_atom_long categoryowner_membertest_cb(t_hashtab_entry* e, t_membertest* membertest)
{
    if (!e || !membertest || !membertest->target || !membertest->filename)
        return 0;
    t_atom_long held = 0;
    auto* d = static_cast<t_dictionary*>(e->value);
    // A file that isn't in the dictionary makes the lookup fail, and a stored 0 would count as not
    // held either.
    if (d && dictionary_getlong(d, membertest->filename, &held) == 0 && held)
        linklist_append_unique(membertest->target, e->key);
    return 0;
}

void categoryowner_membership(t_linklist* target, symbol* filename)
{
    if (!s_categoryowner_colltesters || !target || !filename)
        return;
    // The record can live on the stack because it is only needed during the walk below. Results
    // are added to what the target already holds.
    t_membertest test = {target, filename};
    hashtab_funall(s_categoryowner_colltesters,
                   reinterpret_cast<t_hashtab_fun>(reinterpret_cast<void (*)()>(&categoryowner_membertest_cb)), &test);
}

}  // extern "C"
