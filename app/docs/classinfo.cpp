// The class-information provider: one object holding, per class, the reference information the
// documentation views, the palette and the hover help read. The information is made from what
// the program holds: the class's documented messages and visible attributes, and the digest and
// categories of its entry in the object categories database.
#include <cstring>
#include <string>

#include "appobject/app_object.h"
#include "classes/method_call.h"
#include "docs/objdata.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/hashtab.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app::docs {
namespace {

using kiv::objects::as_method;

// The provider is an object so that it can receive notifications. Its ob member comes first, which
// lets classinfo_provider_get hand out a plain object pointer and classinfo_provider_invalidate
// cast it back.
struct t_classinfo_provider {
    object ob;
    t_hashtab* cache;   // "namespace name" to class information, owned
    object* watched;    // attached to, or null
};

kivclass* s_provider_class = nullptr;
// Null before object_refpage_init and after object_refpage_free; the store and lookup functions
// test it first and then do nothing or answer null.
t_classinfo_provider* s_provider = nullptr;

// Optional forms share the name of their plain type. Types without a name give null, and
// methods_of leaves them out of the argument text.
const char* type_name(char type)
{
    switch (type) {
    case atomtype_long:
    case atomtype_long_or_zero: return "int";
    case atomtype_float:
    case atomtype_float_or_zero: return "float";
    case atomtype_symbol:
    case atomtype_symbol_or_empty: return "symbol";
    case atomtype_object: return "object";
    case atomtype_gimme:
    case atomtype_gimmeback: return "list";
    default: return nullptr;
    }
}

// A failed query or an empty value reads as false. The atoms are released on both paths.
bool attr_flag(kivclass* c, symbol* attr, const char* name)
{
    long ac = 0;
    atom* av = nullptr;
    if (class_attr_attr_getvalueof(c, attr, gensym(name), &ac, &av) != 0 || ac < 1) {
        sysmem_freeptr(av);
        return false;
    }
    const bool on = atom_getlong(av) != 0;
    sysmem_freeptr(av);
    return on;
}

// Gives null unless the value is a symbol. The symbol may be returned after its atom is freed,
// since symbols live in the symbol table and not in the atom array.
symbol* attr_symbol(kivclass* c, symbol* attr, const char* name)
{
    long ac = 0;
    atom* av = nullptr;
    symbol* s = nullptr;
    if (class_attr_attr_getvalueof(c, attr, gensym(name), &ac, &av) == 0 && ac >= 1 &&
        atom_gettype(av) == atomtype_symbol)
        s = atom_getsym(av);
    sysmem_freeptr(av);
    return s;
}

// The documented messages: every registered selector an editor can send, unless marked.
t_dictionary* methods_of(kivclass* c)
{
    t_dictionary* methods = dictionary_new();
    // The list is tested in the loop condition, so a class without one yields an empty dictionary.
    // Slot 0 is not read.
    for (t_atom_long i = 1; c->message_list && i < c->message_count; ++i) {
        const messlist& m = c->message_list[i];
        // Selectors typed atomtype_cant are internal calls that cannot be sent as messages, so
        // they are not documented.
        if (!m.selector || !m.selector->name[0] || m.types[0] == atomtype_cant)
            continue;
        void* mo = nullptr;
        if (c->method_table && hashtab_lookup(c->method_table, m.selector, &mo) == 0 && mo &&
            object_refpage_method_is_undocumented(nullptr, static_cast<method_object*>(mo), 0))
            continue;
        t_dictionary* entry = dictionary_new();
        std::string args;
        // Reads up to seven argument types, stopping at the first zero. A long, a float and a
        // symbol give "int float symbol", and a gimme method gives "list".
        for (int k = 0; k < 7 && m.types[k]; ++k)
            if (const char* t = type_name(m.types[k]))
                args += (args.empty() ? "" : " ") + std::string(t);
        dictionary_appendsym(entry, gensym("name"), m.selector);
        dictionary_appendstring(entry, gensym("args"), args.c_str());
        dictionary_appenddictionary(methods, m.selector, reinterpret_cast<object*>(entry));
    }
    return methods;
}

// The visible attributes, with their type and label.
t_dictionary* attributes_of(kivclass* c)
{
    // The key array comes from hashtab_getkeys and is freed at the end. Without an attribute table
    // the count stays 0 and the result is an empty dictionary.
    t_dictionary* attributes = dictionary_new();
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (c->attributes)
        hashtab_getkeys(c->attributes, &n, &keys);
    for (t_atom_long i = 0; i < n; ++i) {
        if (attr_flag(c, keys[i], "invisible"))
            continue;
        void* attr = nullptr;
        hashtab_lookup(c->attributes, keys[i], &attr);
        t_dictionary* entry = dictionary_new();
        dictionary_appendsym(entry, gensym("name"), keys[i]);
        auto* type = attr ? static_cast<symbol*>(object_method(attr, gensym("gettype"))) : nullptr;
        dictionary_appendsym(entry, gensym("type"), type ? type : gensym(""));
        // The attribute's label serves as its digest; without a label the entry has no digest at
        // all, so readers must allow for that.
        if (symbol* label = attr_symbol(c, keys[i], "label"))
            dictionary_appendstring(entry, gensym("digest"), label->name);
        dictionary_appendlong(entry, gensym("option"), 0);
        dictionary_appenddictionary(attributes, keys[i], reinterpret_cast<object*>(entry));
    }
    if (keys)
        sysmem_freeptr(keys);
    return attributes;
}

// "name" holds the name that was asked for and "q52object" the class's own name, and the two can
// differ. The digest and the tags appear only when the database has an entry that supplies them.
t_dictionary* make_info(symbol* name_space, kivclass* c, symbol* name)
{
    t_dictionary* info = dictionary_new();
    dictionary_appendsym(info, gensym("name"), name);
    dictionary_appendsym(info, gensym("classnamespace"), name_space);
    dictionary_appendsym(info, gensym("q52object"), c->name);
    if (t_dictionary* entry = objdata_getentry(name)) {
        symbol* digest = nullptr;
        if (dictionary_getsym(entry, gensym("digest"), &digest) == 0 && digest && digest->name[0])
            dictionary_appendstring(info, gensym("digest"), digest->name);
        object* categories = nullptr;
        // The array is duplicated so that the information and the database entry do not share one.
        if (dictionary_getatomarray(entry, gensym("category"), &categories) == 0 && categories)
            dictionary_appendatomarray(info, gensym("tags"), reinterpret_cast<object*>(
                atomarray_duplicate(reinterpret_cast<t_atomarray*>(categories))));
    }
    atom module;
    atom_setsym(&module, gensym("common"));
    dictionary_appendatomarray(info, gensym("module"), reinterpret_cast<object*>(atomarray_new(1, &module)));
    dictionary_appenddictionary(info, gensym("methods"), reinterpret_cast<object*>(methods_of(c)));
    dictionary_appenddictionary(info, gensym("attributes"), reinterpret_cast<object*>(attributes_of(c)));
    return info;
}

void provider_invalidate_deferred(t_classinfo_provider* x, symbol*, short, atom*)
{
    classinfo_provider_invalidate(&x->ob);
}

// A "free" drops the attachment to the sender. An "update" without data empties the cache, but
// through defer, so the entries do not vanish in the middle of the sender's notification.
void provider_notify(t_classinfo_provider* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == gensym("free")) {
        object_detach_byptr(x, sender);
        if (sender == x->watched)
            x->watched = nullptr;
    } else if (msg == gensym("update") && !data) {
        defer(x, as_method(&provider_invalidate_deferred), nullptr, 0, nullptr);
    }
}

void provider_free(t_classinfo_provider* x)
{
    if (x->watched)
        object_detach_byptr(x, x->watched);
    // Entries are cleared before the table itself is freed.
    if (x->cache) {
        hashtab_clear(x->cache);
        object_free(x->cache);
    }
}

// Serves as the class's constructor and is also called directly by object_refpage_init, once the
// class is registered.
void* provider_new()
{
    auto* x = static_cast<t_classinfo_provider*>(object_alloc(s_provider_class));
    if (x)
        x->cache = hashtab_new(0);
    return x;
}

// The cache's key of a class: "namespace name", the namespace "box" when none.
symbol* classinfo_cache_key(symbol* name_space, symbol* classname)
{
    if (!name_space || !name_space->name[0])
        name_space = gensym("box");
    return gensym((std::string(name_space->name) + " " + classname->name).c_str());
}

}  // namespace
}  // namespace kiv::app::docs

using namespace kiv::app::docs;

extern "C" {

// Calling this again while a provider exists does nothing. The class outlives the provider, so a
// later call reuses it.
void object_refpage_init(void)
{
    if (s_provider)
        return;
    if (!s_provider_class) {
        kivclass* c = class_new("classinfo_provider", as_method(&provider_new), as_method(&provider_free),
                                static_cast<t_atom_long>(sizeof(t_classinfo_provider)), nullptr, atomtype_none, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&provider_notify), "notify", atomtype_cant, 0);
        if (class_register(gensym("nobox"), c) != 0) {
            class_free(c);
            return;
        }
        // Set only after registration has succeeded, so a failed attempt leaves it null and the
        // next call tries again.
        s_provider_class = c;
    }
    s_provider = static_cast<t_classinfo_provider*>(provider_new());
}

void object_refpage_free(void)
{
    if (s_provider)
        object_free(s_provider);
    // Cleared so that later lookups answer null instead of reaching the freed cache.
    s_provider = nullptr;
    // The message is sent only if there is an application object that has a method for it.
    if (object* app = kiv::app::app_object(); app && zgetfn(app, gensym("killjargon")))
        object_method(app, gensym("killjargon"));
}

object* classinfo_provider_get(void)
{
    return s_provider ? &s_provider->ob : nullptr;
}

// Empties the cache but keeps the table, so each class's information is made afresh on its next
// lookup. A null provider is accepted.
void classinfo_provider_invalidate(object* provider)
{
    auto* x = reinterpret_cast<t_classinfo_provider*>(provider);
    if (x && x->cache)
        hashtab_clear(x->cache);
}

// Puts ready-made information in the cache, where the lookup finds it before it tries to build
// any. This also works for a name that has no registered class.
void classinfo_provider_store(symbol* name_space, symbol* classname, t_dictionary* info)
{
    if (!s_provider || !classname || !classname->name[0] || !info)
        return;
    symbol* key = classinfo_cache_key(name_space, classname);
    // The old entry is removed first, so the new information takes its place under the same key.
    hashtab_delete(s_provider->cache, key);
    hashtab_store(s_provider->cache, key, info);
}

// Looks in the cache, then builds from the class and stores the result. The dictionary returned is
// the cached one itself, so callers must neither free nor change it.
t_dictionary* object_refpage_get_class_info_fromclassname_ex(symbol* name_space, symbol* classname)
{
    if (!s_provider || !classname || !classname->name[0])
        return nullptr;
    // Needed here as well as in the key, because class_findbyname takes the namespace too.
    if (!name_space || !name_space->name[0])
        name_space = gensym("box");
    symbol* key = classinfo_cache_key(name_space, classname);
    void* cached = nullptr;
    if (hashtab_lookup(s_provider->cache, key, &cached) == 0)
        return static_cast<t_dictionary*>(cached);
    kivclass* c = class_findbyname(name_space, classname);
    // A miss is not cached, so a class registered later is found on the next call.
    if (!c)
        return nullptr;
    t_dictionary* info = make_info(name_space, c, classname);
    hashtab_store(s_provider->cache, key, info);
    return info;
}

t_dictionary* object_refpage_get_class_info_fromclassname(symbol* classname)
{
    return object_refpage_get_class_info_fromclassname_ex(gensym("box"), classname);
}

// Searches under "box" only, using the class name of the object.
t_dictionary* object_refpage_get_class_info(object* x)
{
    return x ? object_refpage_get_class_info_fromclassname(object_classname(x)) : nullptr;
}

t_dictionary* object_refpage_get_fallback_dictionary_item(object*, symbol*)
{
    return nullptr;
}

}  // extern "C"
