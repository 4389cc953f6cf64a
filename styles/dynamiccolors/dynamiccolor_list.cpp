// The runtime list of an object's dynamic colours: built once, on first use, from the box
// dictionary's saved attribute-attributes or from the class's possible dynamic colours.
#include <algorithm>
#include <cstddef>

#include "classes/method_call.h"
#include "dynamiccolors/dynamiccolor_internal.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/obex.h"

namespace kiv::styles::dynamic {
namespace {

// The list's holder in the object's obex, freed with the object.
struct t_dclist {
    // The object header has to come first, since the holder is handled as an object.
    object ob;
    // Owned by the holder: dclist_free deletes it, and the entries go with it.
    RuntimeList* list;
};

void dclist_free(t_dclist* x)
{
    delete x->list;
}

// Registers the class on first need and finds it by name afterwards. After a failed registration
// the class is freed and null returned, so the next call tries again.
kivclass* list_class()
{
    static symbol* const name = gensym("dynamiccolorlist");
    if (kivclass* c = class_findbyname(gensym("nobox"), name))
        return c;
    kivclass* c = class_new(name->name, nullptr, kiv::objects::as_method(&dclist_free), sizeof(t_dclist), nullptr, 0);
    if (c && class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        c = nullptr;
    }
    return c;
}

// Null stands for no saved attribute-attributes, whether they are absent or not a dictionary.
t_dictionary* saved_of(t_dictionary* d)
{
    object* saved = nullptr;
    if (!d || !dictionary_entryisdictionary(d, syms().saved) || dictionary_getdictionary(d, syms().saved, &saved) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(saved);
}

bool is_patcher(void* x)
{
    return object_classname(x) == syms().jpatcher;
}

// The saved "expression" of the attribute is the empty symbol.
bool saved_off(t_dictionary* saved, symbol* attr)
{
    object* sub = nullptr;
    symbol* expr = nullptr;
    return saved && dictionary_getdictionary(saved, attr, &sub) == 0 && sub &&
           dictionary_getsym(reinterpret_cast<t_dictionary*>(sub), syms().expression, &expr) == 0 &&
           expr == syms().empty;
}

// An entry that is already there is kept as it is. With force, a following attribute is also
// allocated, even if its entry came from an earlier pass.
void add_entry(void* x, RuntimeList& list, symbol* attr, t_dictionary* saved, bool force, bool host)
{
    Entry* e = list.entry(attr);
    if (!e) {
        if (!patcher_allows(x, list, attr))
            return;
        symbol* def = object_attr_dynamiccolor_getdefault_ext_plus(x, attr, nullptr, nullptr, host ? 1 : 0);
        if (!def)
            return;
        list.put(attr, new_entry(def));
        e = list.entry(attr);
        const t_atom_long flags = class_flags(x);
        // The saved empty expression switches the entry off here only for build-all classes and
        // for host-only attributes inside the host.
        if (((flags & kBuildAll) || (host && in_class_table(x, syms().arvoonly, attr))) && saved_off(saved, attr))
            e->on = false;
    }
    if (force && e->on)
        attr_alloc(x, attr);
}

void build(void* x, RuntimeList& list, t_dictionary* d)
{
    t_dictionary* saved = saved_of(d);
    const t_atom_long flags = class_flags(x);
    const bool host = in_host(x);
    // Unless the class builds all, a missing dictionary or a non-empty saved one limits the list
    // to the saved names, plus the host-only attributes when in the host. A dictionary without
    // saved names goes on to the full walk below.
    if (!(flags & kBuildAll) && (!d || (saved && dictionary_getentrycount(saved) > 0))) {
        long n = 0;
        symbol** keys = nullptr;
        if (saved && dictionary_getkeys_ordered(saved, &n, &keys) == 0 && keys) {
            for (long i = 0; i < n; ++i)
                add_entry(x, list, keys[i], saved, false, host);
            dictionary_freekeys(saved, n, keys);
        }
        if (host)
            for (symbol* attr : possible_names(x))
                if (in_class_table(x, syms().arvoonly, attr))
                    add_entry(x, list, attr, saved, true, host);
        return;
    }
    // Outside the host, such a class starts with an empty list, and getinfo adds entries on
    // demand.
    if ((flags & kHostOnly) && !(flags & kBuildAll) && !host)
        return;
    for (symbol* attr : possible_names(x)) {
        symbol* def = default_name(x, attr);
        if (!def || list.find(attr))
            continue;
        // An item without an entry records that the attribute was considered and follows nothing.
        // getinfo can still replace it with a real entry when asked to create one.
        if (def == syms().empty && !(saved && dictionary_hasentry(saved, attr))) {
            list.put(attr, nullptr);
            continue;
        }
        if (!patcher_allows(x, list, attr))
            continue;
        list.put(attr, new_entry(def));
        // Only attributes that follow a colour are allocated at once.
        if (def != syms().empty && list.entry(attr)->on)
            attr_alloc(x, attr);
    }
}

}  // namespace

// Symbols are compared by address. The returned pointer is valid only until an item is added or
// removed, as the vector may move its items.
std::pair<symbol*, std::unique_ptr<Entry>>* RuntimeList::find(symbol* attr)
{
    auto at = std::find_if(items.begin(), items.end(), [attr](const auto& item) { return item.first == attr; });
    return at == items.end() ? nullptr : &*at;
}

// Null covers both an absent name and an item without an entry; find tells them apart.
Entry* RuntimeList::entry(symbol* attr)
{
    auto* item = find(attr);
    return item ? item->second.get() : nullptr;
}

// Replacing destroys the old entry, so pointers to it must not be used afterwards. Pointers to
// other entries survive, as each entry has its own allocation.
void RuntimeList::put(symbol* attr, std::unique_ptr<Entry> e)
{
    if (auto* item = find(attr))
        item->second = std::move(e);
    else
        items.emplace_back(attr, std::move(e));
}

void RuntimeList::remove(symbol* attr)
{
    std::erase_if(items, [attr](const auto& item) { return item.first == attr; });
}

// A name such as "accent" gives an entry that is on, with that colour as its regular one. Null or
// the empty symbol gives one that is off with 0 0 0 0.
std::unique_ptr<Entry> new_entry(symbol* defname)
{
    auto e = std::make_unique<Entry>();
    e->name = defname ? defname : syms().empty;
    e->on = e->name != syms().empty;
    e->regular = colour_of(e->on ? e->name : nullptr);
    return e;
}

// In a patcher the two line colours exclude each other and patchlinecolor wins in either order:
// asking for it drops default_plcolor, and default_plcolor is refused while it is listed. The
// check can therefore change the list.
bool patcher_allows(void* x, RuntimeList& list, symbol* attr)
{
    if (!is_patcher(x))
        return true;
    if (attr == syms().patchlinecolor)
        list.remove(syms().default_plcolor);
    return !(attr == syms().default_plcolor && list.find(syms().patchlinecolor));
}

// The dictionary matters only on the call that builds the list; later calls ignore it.
RuntimeList* runtime_list(void* x, t_dictionary* d)
{
    void* held = nullptr;
    if (object_obex_lookup(x, syms().dynamiccolor, &held) == 0 && held)
        return static_cast<t_dclist*>(held)->list;
    kivclass* c = list_class();
    auto* holder = c ? static_cast<t_dclist*>(object_alloc(c)) : nullptr;
    if (!holder)
        return nullptr;
    holder->list = new RuntimeList;
    // Stored before the build, so that a call coming back here meanwhile finds this list and
    // doesn't start another. If storing fails, freeing the holder frees the list too.
    if (object_obex_store(x, syms().dynamiccolor, holder) != 0) {
        object_free(holder);
        return nullptr;
    }
    build(x, *holder->list, d);
    return holder->list;
}

bool saved_not_following(t_dictionary* d, symbol* attr)
{
    return saved_off(saved_of(d), attr);
}

Entry* getinfo(void* x, symbol* attr, bool create)
{
    if (!object_attr_dynamiccolor_supported(x, attr))
        return nullptr;
    // If this is the first use, the list is built without a dictionary, so saved names play no
    // part in it.
    RuntimeList* list = runtime_list(x, nullptr);
    if (!list)
        return nullptr;
    if (Entry* e = list->entry(attr))
        return e;
    if (!create || !patcher_allows(x, *list, attr))
        return nullptr;
    symbol* def = default_name(x, attr);
    if (!def)
        return nullptr;
    list->put(attr, new_entry(def));
    return list->entry(attr);
}

}  // namespace kiv::styles::dynamic
