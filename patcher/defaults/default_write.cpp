// Writing an object's flagged attributes and its saved attribute-attributes without defaults,
// and applying saved attribute-attributes when the object is loaded.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jdefaults.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Saves flagged attributes without those at their default, and puts saved attribute-attributes
// back on load. object_appendobjectattributes collects the flagged values into a new dictionary,
// strips the defaults and stores what is left. object_append_saved_attr_attributes uses it one
// level deeper, with an attribute in the role of the object, and
// object_process_saved_attr_attributes reads the result back.
symbol* sym(const char* text)
{
    return gensym(text);
}

// The object's attribute names whose attribute-attribute `flag` is non-zero, in byte order.
std::vector<symbol*> flagged_names(void* x, symbol* flag)
{
    t_atom_long count = 0;
    symbol** names = nullptr;
    std::vector<symbol*> out;
    if (object_attr_getnames(x, &count, &names) == 0)
        for (t_atom_long i = 0; i < count; ++i)
            if (object_attr_attr_getlong(x, names[i], flag) != 0)
                out.push_back(names[i]);
    if (names)
        sysmem_freeptr(names);
    // Sorting makes the order of the saved entries independent of the order in which the object
    // lists its attributes.
    std::sort(out.begin(), out.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return out;
}

// The keys are copied into a vector, so callers can delete entries from the dictionary while they
// loop over them.
std::vector<symbol*> keys_of(t_dictionary* d)
{
    long count = 0;
    symbol** keys = nullptr;
    std::vector<symbol*> out;
    if (dictionary_getkeys_ordered(d, &count, &keys) == 0 && keys)
        out.assign(keys, keys + count);
    if (keys)
        dictionary_freekeys(d, count, keys);
    return out;
}

t_dictionary* nested(t_dictionary* d, symbol* key)
{
    object* value = nullptr;
    if (!dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &value) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(value);
}

// Stores the dictionary under the key when it holds entries, else frees it.
void append_or_free(t_dictionary* d, symbol* key, t_dictionary* values)
{
    if (dictionary_getentrycount(values) > 0)
        dictionary_appenddictionary(d, key, reinterpret_cast<object*>(values));
    else
        object_free(values);
}

}  // namespace

extern "C" {

// Works on two kinds of entry. A nested dictionary is taken as attribute-attributes: its default
// entries go first, and the entry itself goes once nothing is left in it. Another entry is
// compared as the attribute's own value. Keys without a matching attribute stay untouched.
void object_removedefaultattributes(void* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    for (symbol* key : keys_of(d)) {
        void* attr = object_attr_get(x, key);
        if (!attr)
            continue;
        if (t_dictionary* attrattrs = nested(d, key)) {
            for (symbol* inner : keys_of(attrattrs))
                if (object_attr_get(attr, inner) && object_isdefaultattribute(attr, inner))
                    dictionary_deleteentry(attrattrs, inner);
            if (dictionary_getentrycount(attrattrs) == 0)
                dictionary_deleteentry(d, key);
        } else if (object_isdefaultattribute(x, key)) {
            dictionary_deleteentry(d, key);
        }
    }
}

void object_appendobjectattributes(void* x, t_dictionary* d, symbol* flagname, t_atom_long frozen, symbol* key)
{
    if (!x || !d || !flagname || !key)
        return;
    const std::vector<symbol*> names = flagged_names(x, flagname);
    if (names.empty())
        return;
    t_dictionary* values = dictionary_new();
    if (!values)
        return;
    // All flagged values go in first and the defaults are taken out afterwards, so an object
    // wholly at its defaults leaves an empty dictionary, which is freed and adds no key to d.
    for (symbol* name : names)
        dictionary_appendattribute_frozen(values, name, name, frozen, static_cast<object*>(x));
    object_removedefaultattributes(x, values);
    append_or_free(d, key, values);
}

void object_append_saved_attr_attributes(void* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    t_dictionary* saved = dictionary_new();
    if (!saved)
        return;
    // The attribute is passed as the object here, so "save" is looked up on the attribute's own
    // attributes, and the result is filed under the attribute's name.
    for (symbol* name : flagged_names(x, sym("attr_attr_save")))
        if (void* attr = object_attr_get(x, name))
            object_appendobjectattributes(attr, saved, sym("save"), 0, name);
    object_removedefaultattributes(x, saved);
    append_or_free(d, sym("saved_attribute_attributes"), saved);
}

// Returns 1 as soon as d holds the saved dictionary, even if none of its names matches an
// attribute of x, and 0 otherwise.
t_atom_long object_process_saved_attr_attributes(void* x, t_dictionary* d)
{
    t_dictionary* saved = (x && d) ? nested(d, sym("saved_attribute_attributes")) : nullptr;
    if (!saved)
        return 0;
    // The hook runs before the keys are listed, so the loop works on the entries as the hook
    // leaves them.
    if (auto dynamic = jpatcher_hooks()->dynamiccolor_process_saved_attr_attributes)
        dynamic(x, d);
    for (symbol* name : keys_of(saved)) {
        t_dictionary* attrattrs = nested(saved, name);
        if (!attrattrs || !object_attr_get(x, name))
            continue;
        // This object's own copy of the attribute, so other instances keep theirs.
        object_attr_enforcelocal(x, name);
        // Looked up again, because the attribute found before the local copy was made may be the
        // shared one.
        auto attr = static_cast<object*>(object_attr_get(x, name));
        for (symbol* inner : keys_of(attrattrs))
            dictionary_getattribute(attrattrs, inner, inner, attr);
    }
    return 1;
}

}
