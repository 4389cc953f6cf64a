// The preferences file's contents: a sub-dictionary of a dictionary file applied to an
// object's attributes, and an object's attributes rendered as such a dictionary.
#include "prefs/preferences_file.h"

#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/json.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::app {
namespace {

// Keys that earlier versions wrote and that no longer mean anything.
constexpr const char* kObsoleteKeys[] = {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode",
                                         "politeautocompletion"};

bool obsolete(symbol* key)
{
    for (const char* k : kObsoleteKeys)
        if (std::strcmp(k, key->name) == 0)
            return true;
    return false;
}

// A plain attribute for a key nothing declares: it keeps what it is given and is written again.
void add_plain_attribute(object* x, bool into_class, symbol* key)
{
    void* attr = attribute_new(key->name, gensym("atom"), 0, nullptr, nullptr);
    if (!attr)
        return;
    atom one;
    atom_setlong(&one, 1);
    if (into_class) {
        kivclass* c = object_class(x);
        if (class_addattr(c, attr) != 0) {
            freeobject(attr);
            return;
        }
        class_attr_addattr_atoms(c, key->name, "save", gensym("long"), 0, 1, &one);
        class_attr_addattr_atoms(c, key->name, "invisible", gensym("long"), 0, 1, &one);
    } else {
        if (object_addattr(x, attr) != 0) {
            freeobject(attr);
            return;
        }
        object_attr_addattr_atoms(x, key, gensym("save"), gensym("long"), 0, 1, &one);
        object_attr_addattr_atoms(x, key, gensym("invisible"), gensym("long"), 0, 1, &one);
    }
}

// Whether the attribute's value equals the prototype's entry of that name.
bool same_as_prototype(object* x, symbol* name, t_dictionary* prototype)
{
    long pc = 0;
    atom* pv = nullptr;
    if (!prototype || dictionary_copyatoms(prototype, name, &pc, &pv) != 0)
        return false;
    t_atom_long vc = 0;
    atom* vv = nullptr;
    object_attr_getvalueof(x, name, &vc, &vv);
    bool same = vc == pc;
    for (long i = 0; same && i < pc; ++i)
        same = atom_equal(vv + i, pv + i) != 0;
    if (pv)
        sysmem_freeptr(pv);
    if (vv)
        sysmem_freeptr(vv);
    return same;
}

// Whether the entry's value holds an object (a dictionary), which an attribute given it refers
// to without owning.
bool holds_object(t_dictionary* d, symbol* key)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) != 0)
        return false;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            return true;
    return false;
}

}  // namespace

t_dictionary* render_attributes(object* x, const char* key, long flags)
{
    t_dictionary* outer = dictionary_new();
    t_dictionary* inner = dictionary_new();
    if (!outer || !inner) {
        if (outer)
            freeobject(outer);
        if (inner)
            freeobject(inner);
        return nullptr;
    }
    dictionary_appenddictionary(outer, gensym(key), reinterpret_cast<object*>(inner));
    t_dictionary* prototype = (flags & 2) ? dictionary_prototypefromclass(object_class(x)) : nullptr;
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_attr_getnames(x, &count, &names);
    for (t_atom_long i = 0; i < count; ++i) {
        symbol* name = names[i];
        void* attr = object_attr_get(x, name);
        if (!attr)
            continue;
        if (!(flags & 1) && object_attr_getlong(attr, gensym("save")) == 0)
            continue;
        if ((flags & 2) && same_as_prototype(x, name, prototype))
            continue;
        dictionary_appendattribute(inner, name, name, x);
        // An empty value is kept as an empty array, so that the key comes back when read.
        if (!dictionary_hasentry(inner, name))
            dictionary_appendatoms(inner, name, 0, nullptr);
    }
    if (names)
        sysmem_freeptr(names);
    return outer;
}


t_kiv_err restore_attributes(object* x, bool into_class, const char* filename, const char* key, short path,
                             t_dictionary** d, t_dictionary** sub)
{
    if (d)
        *d = nullptr;
    if (sub)
        *sub = nullptr;
    t_dictionary* read = nullptr;
    if (!x || !filename || !key || dictionary_read(filename, path, &read) != 0 || !read)
        return -1;
    object* inner = nullptr;
    if (dictionary_getdictionary(read, gensym(key), &inner) != 0 || !inner) {
        freeobject(read);
        return -1;
    }
    auto* prefs = reinterpret_cast<t_dictionary*>(inner);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(prefs, &count, &keys);
    bool gave_objects = false;
    for (long i = 0; i < count; ++i) {
        symbol* k = keys[i];
        if (obsolete(k))
            continue;
        // The object's own state (windows, quitting) is never taken from a file.
        if (!object_attr_get(x, k))
            add_plain_attribute(x, into_class, k);
        else if (!object_attr_usercanset(x, k))
            continue;
        dictionary_getattribute(prefs, k, k, x);
        gave_objects = gave_objects || holds_object(prefs, k);
    }
    if (keys)
        dictionary_freekeys(prefs, count, keys);
    if (d && sub) {
        *d = read;
        *sub = prefs;
    } else if (gave_objects) {
        keep_read_dictionary(read);
    } else {
        freeobject(read);
    }
    return 0;
}

void keep_read_dictionary(t_dictionary* d)
{
    static std::vector<t_dictionary*>* kept = new std::vector<t_dictionary*>;
    if (d)
        kept->push_back(d);
}

}  // namespace kiv::app
