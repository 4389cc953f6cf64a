// The prototypes a patcher with its own defaults object gives its new boxes, made once per
// class by that defaults object and kept in the patcher.
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// Finds or makes the prototype dictionary for a class in a patcher that has a "defaults" object.
// The cache table hangs on the patcher under its own key and is created on first need; each
// prototype is then asked of the defaults object once and served from the table.
t_hashtab* prototype_cache(t_jpatcher* p)
{
    static symbol* const key = gensym("overriddenprototypes");
    void* table = nullptr;
    if (object_obex_lookup(p, key, &table) == 0 && table)
        return static_cast<t_hashtab*>(table);
    t_hashtab* made = hashtab_new(0);
    if (!made)
        return nullptr;
    hashtab_readonly(made, 1);
    if (object_obex_store(p, key, made) != 0) {
        object_free(made);
        return nullptr;
    }
    return made;
}

}  // namespace

extern "C" t_dictionary* jpatcher_getoverriddenprototype(t_jpatcher* p, kivclass* c)
{
    static symbol* const s_defaults = gensym("defaults");
    static symbol* const s_create = gensym("createoverriddenprototype");
    void* defaults = nullptr;
    if (!p || !c || object_obex_lookup(p, s_defaults, &defaults) != 0 || !defaults)
        return nullptr;
    t_hashtab* cache = prototype_cache(p);
    if (!cache)
        return nullptr;
    void* kept = nullptr;
    // The key is the class name alone. The table keeps the dictionary and hands out the same
    // pointer again, so callers must not free it.
    if (hashtab_lookup(cache, c->name, &kept) == 0 && kept)
        return static_cast<t_dictionary*>(kept);
    auto made = static_cast<t_dictionary*>(object_method(defaults, s_create, c));
    // A null answer is not stored, so the next request asks the defaults object again.
    if (!made)
        return nullptr;
    // Entered as a reference because the patcher holds the table that holds this dictionary; the
    // dictionary must not own the patcher in turn.
    dictionary_appendobject_flags(made, gensym("#P"), reinterpret_cast<object*>(p), DICTIONARY_FLAG_REFERENCE);
    hashtab_store(cache, c->name, made);
    return made;
}
