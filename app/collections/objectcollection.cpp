// Object collections: lists of recently made and favourite objects per "namespace|kind", put
// first on every recording, the "recent" list capped at 20, saved to the simple preferences
// once per burst of changes and read back at class set-up.
#include "collections/objectcollection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/jtextfield.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/simpleprefs.h"

namespace {

// Keeps the lists in a table from "namespace|kind" to a collection object, and stores them as
// nested dictionaries in the preferences. The editor's hooks call the add functions, which look up
// or make the collection, put the entry in front and, if that changed the list, queue a save.
// Saving rebuilds the whole stored entry from the table; restoring does the reverse. Class and
// table must exist before restoring, and restoring must come before the hooks are installed;
// shutdown removes the hooks first.
constexpr long kObjcollRecentLimit = 20;
// Counts the closing null, so a key has at most 255 bytes. Restoring cuts at the same length.
constexpr std::size_t kObjcollKeyBytes = 256;

// Both pointers are null until class set-up; until then no collection can be made or looked up.
kivclass* s_objectcollection_class = nullptr;
t_hashtab* s_objectcollections = nullptr;
// A change whose save task has not run yet.
bool s_objectcollections_unsaved = false;

template <typename F>
method objcoll_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A missing part becomes empty text: "box" with a null kind gives "box|". Longer keys are cut, so
// two that agree in their first 255 bytes share one collection.
symbol* objcoll_key(symbol* classnamespace, symbol* kind)
{
    char key[kObjcollKeyBytes];
    std::snprintf(key, sizeof(key), "%s|%s", classnamespace ? classnamespace->name : "", kind ? kind->name : "");
    return gensym(key);
}

// The argument is unused because a save covers every collection, not just the one whose task runs.
void objcoll_savetask(t_objectcollection*)
{
    objectcollection_save();
}

// Releases what objectcollection_new made. The task holds a pointer to the collection, so it must
// not outlive it.
void objectcollection_free(t_objectcollection* x)
{
    object_free(x->lists);
    qelem_free(x->savetask);
}

// The list's atoms but its objects, which an edited preferences file may hold and which the
// dictionary they came from owns.
std::vector<atom> objcoll_list_atoms(t_dictionary* lists, symbol* name)
{
    long ac = 0;
    atom* av = nullptr;
    // A missing or unreadable list counts as an empty one, so callers need no separate error path.
    if (!dictionary_hasentry(lists, name) || dictionary_getatoms(lists, name, &ac, &av) != 0 || !av)
        return {};
    std::vector<atom> out;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) != atomtype_object)
            out.push_back(av[i]);
    return out;
}

// Copies every list of the source that holds at least one atom.
void objcoll_copy_lists(t_dictionary* from, t_dictionary* to)
{
    // Serves both directions: from a live collection when saving, and into a new one when
    // restoring.
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(from, &n, &keys) != 0)
        return;
    for (long i = 0; i < n; ++i) {
        const std::vector<atom> av = objcoll_list_atoms(from, keys[i]);
        if (!av.empty())
            dictionary_appendatoms(to, keys[i], static_cast<long>(av.size()), av.data());
    }
    dictionary_freekeys(from, n, keys);
}

void objcoll_store_collections(t_dictionary* all)
{
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (!s_objectcollections || hashtab_getkeys(s_objectcollections, &n, &keys) != 0)
        return;
    for (t_atom_long i = 0; i < n; ++i) {
        void* found = nullptr;
        t_dictionary* lists = nullptr;
        // The new dictionary is made last in the test, so none is left over when the lookup fails.
        // A collection that has to be skipped does not stop the others from being saved.
        if (hashtab_lookup(s_objectcollections, keys[i], &found) != 0 || !found || !(lists = dictionary_new()))
            continue;
        objcoll_copy_lists(static_cast<t_objectcollection*>(found)->lists, lists);
        // The dictionary is handed to the parent and not freed here. A collection without lists is
        // stored too, as an empty dictionary.
        dictionary_appenddictionary(all, keys[i], reinterpret_cast<object*>(lists));
    }
    sysmem_freeptr(keys);
}

void objcoll_record_into(t_objectcollection* x, symbol* list, symbol* entry)
{
    // Only a real change marks the data unsaved and queues the task. Recording the entry that is
    // already first costs no write, and a null collection is ignored.
    if (x && objectcollection_insert_limited(x, list, entry)) {
        s_objectcollections_unsaved = true;
        qelem_set(x->savetask);
    }
}

}  // namespace

extern "C" {

// Doesn't check whether the key is already in the table; objectcollection_lookup does that. The
// table owns the new object, so callers must not free it.
t_objectcollection* objectcollection_new(symbol* classnamespace, symbol* kind)
{
    if (!s_objectcollection_class || !s_objectcollections)
        return nullptr;
    auto* x = static_cast<t_objectcollection*>(object_alloc(s_objectcollection_class));
    if (!x)
        return nullptr;
    x->lists = dictionary_new();
    x->savetask = qelem_new(x, reinterpret_cast<t_qelem_fn>(&objcoll_savetask));
    // The address of ob is also that of the whole struct, as ob is its first member; lookups rely
    // on this when they cast the stored pointer back.
    hashtab_store(s_objectcollections, objcoll_key(classnamespace, kind), &x->ob);
    return x;
}

t_objectcollection* objectcollection_lookup(symbol* classnamespace, symbol* kind)
{
    if (!s_objectcollections)
        return nullptr;
    void* found = nullptr;
    if (hashtab_lookup(s_objectcollections, objcoll_key(classnamespace, kind), &found) == 0 && found)
        return static_cast<t_objectcollection*>(found);
    // A miss creates the collection, so null comes back only before set-up, after shutdown or when
    // allocation fails.
    return objectcollection_new(classnamespace, kind);
}

// Works on a copy of the list and stores the whole list again. Returns 0, with nothing stored, for
// null arguments, an empty entry or one that is already first.
t_atom_long objectcollection_insert_limited(t_objectcollection* x, symbol* list, symbol* entry)
{
    if (!x || !list || !entry || entry == gensym(""))
        return 0;
    std::vector<atom> av = objcoll_list_atoms(x->lists, list);
    atom first;
    atom_setsym(&first, entry);
    if (av.empty()) {
        dictionary_appendatoms(x->lists, list, 1, &first);
        return 1;
    }
    // Here 0 means no limit, so lists other than "recent" may grow freely.
    const long limit = list == gensym("recent") ? kObjcollRecentLimit : 0;
    std::size_t at = 0;
    // Atoms that are not symbols never match, but they keep their place and count toward the
    // limit.
    while (at < av.size() && !(atom_gettype(&av[at]) == atomtype_symbol && atom_getsym(&av[at]) == entry))
        ++at;
    if (at == 0)
        return 0;
    // A known entry is moved, not doubled: A B C with C recorded becomes C A B. Only a new entry
    // can push one out: with 20 in "recent", the last is dropped first, so the list stays at 20.
    if (at < av.size())
        av.erase(av.begin() + static_cast<std::ptrdiff_t>(at));
    else if (limit && static_cast<long>(av.size()) == limit)
        av.pop_back();
    av.insert(av.begin(), first);
    dictionary_appendatoms(x->lists, list, static_cast<long>(av.size()), av.data());
    return 1;
}

void objectcollection_addobject(symbol* classnamespace, symbol* list, object* box)
{
    if (!box)
        return;
    symbol* classname = object_classname(box);
    // An object box gets its meaning from its text, so one that is still blank isn't recorded.
    if (classname == gensym("newobj")) {
        object* tf = jbox_get_textfield(box);
        const char* text = tf ? textfield_getptr(tf) : nullptr;
        if (!text || !*text)
            return;
    }
    // The kind is "newobj" for every box; its class name is the entry, not part of the key.
    objcoll_record_into(objectcollection_lookup(classnamespace, gensym("newobj")), list, classname);
}

// Here the text itself is the entry. Empty text is turned away by objectcollection_insert_limited.
void objectcollection_addtext(symbol* classnamespace, symbol* kind, symbol* list, symbol* text)
{
    objcoll_record_into(objectcollection_lookup(classnamespace, kind), list, text);
}

void objectcollection_save(void)
{
    s_objectcollections_unsaved = false;
    t_dictionary* prefs = simpleprefs_dictionary();
    t_dictionary* all = dictionary_new();
    if (!prefs || !all) {
        object_free(all);
        return;
    }
    // The dictionary is filled before the old entry is removed, so the preferences receive it
    // complete.
    objcoll_store_collections(all);
    // A new entry, so that the preferences store hears of the change and writes its file.
    dictionary_deleteentry(prefs, gensym("objectcollection"));
    dictionary_appenddictionary(prefs, gensym("objectcollection"), reinterpret_cast<object*>(all));
}

void objectcollection_restore(void)
{
    t_dictionary* prefs = simpleprefs_dictionary();
    object* saved = nullptr;
    if (!prefs || dictionary_getdictionary(prefs, gensym("objectcollection"), &saved) != 0 || !saved)
        return;
    auto* d = reinterpret_cast<t_dictionary*>(saved);
    long n = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != 0)
        return;
    for (long i = 0; i < n; ++i) {
        object* lists = nullptr;
        // Cut to the length that objcoll_key allows, so that the parts joined again give a key
        // that can be looked up.
        const std::string key(keys[i]->name, strnlen(keys[i]->name, kObjcollKeyBytes - 1));
        // The first bar divides the key: "box|newobj" gives "box" and "newobj". Later bars stay in
        // the second part, so joining the two yields the same key again.
        const std::size_t bar = key.find('|');
        // Keys without a bar never come from saving: they are passed over.
        if (bar == std::string::npos || dictionary_getdictionary(d, keys[i], &lists) != 0 || !lists)
            continue;
        // The lists are copied straight in, past objcoll_record_into, so restoring neither marks a
        // change nor queues a save.
        t_objectcollection* x = objectcollection_new(gensym(key.substr(0, bar).c_str()), gensym(key.substr(bar + 1).c_str()));
        if (x)
            objcoll_copy_lists(reinterpret_cast<t_dictionary*>(lists), x->lists);
    }
    dictionary_freekeys(d, n, keys);
}

void objectlist_show(t_objectlist* x)
{
    if (x)
        object_show(x->count, x->members, nullptr);
}

// May be called again: the class is registered once, and after a shutdown only the table is made
// anew.
void objectcollection_initclass(void)
{
    if (!s_objectcollection_class) {
        kivclass* c = class_new("objectcollection", objcoll_method(&objectcollection_new),
                                objcoll_method(&objectcollection_free), sizeof(t_objectcollection), nullptr,
                                atomtype_cant, 0);
        if (!c || class_register(gensym("nobox"), c) != 0) {
            if (c)
                class_free(c);
            return;
        }
        // Set only after registration has worked, because objectcollection_new takes a non-null
        // pointer as leave to allocate.
        s_objectcollection_class = c;
    }
    if (s_objectcollections)
        return;
    s_objectcollections = hashtab_new(0);
    if (!s_objectcollections)
        return;
    // Must come before the hooks. A recording made earlier would create a collection under a key
    // that restoring then stores a second time.
    objectcollection_restore();
    // Static, so the pointer passed on stays valid after this function returns.
    static const t_jeditor_collection_hooks hooks{&objectcollection_addobject, &objectcollection_addtext,
                                                  &objectlist_show};
    jeditor_setcollectionhooks(&hooks);
}

void objectcollection_shutdown(void)
{
    // The hooks go first, so the editor can't record into a table that is being freed.
    jeditor_setcollectionhooks(nullptr);
    if (!s_objectcollections)
        return;
    // A change whose save is still queued is not lost at quit.
    if (s_objectcollections_unsaved)
        objectcollection_save();
    // The table frees the collections it holds.
    object_free(s_objectcollections);
    // Null makes later lookups return null and lets a new set-up start afresh.
    s_objectcollections = nullptr;
}

}  // extern "C"
