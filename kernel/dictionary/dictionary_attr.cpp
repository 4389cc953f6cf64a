// Dictionary: attribute values, class prototypes and the clipboard.
#include <mutex>

#include "dictionary/dictionary_internal.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/sysmem.h"
#include "objects/obex_internal.h"

using namespace kiv::data;

namespace {

// Moves values between object attributes and dictionary entries, keeps one prototype dictionary
// per class, and passes a dictionary to a clipboard object. Appending reads an attribute into an
// entry; getting goes the other way and falls back on the class prototype. This mutex guards the
// making of prototypes.
std::mutex g_prototype_mutex;

// Sets the object's attribute from atoms.
t_kiv_err set_attribute(object* obj, symbol* attrname, long ac, atom* av)
{
    return object_attr_setvalueof(obj, attrname, ac, av);
}

}  // namespace

// Returns the result of reading the attribute. An attribute with no atoms stores no entry, and the
// result is still 0.
t_kiv_err dictionary_appendattribute_frozen(t_dictionary* d, symbol* key, symbol* attrname, t_atom_long frozen,
                                            object* obj)
{
    if (!d || !obj)
        return -1;
    void* attr = object_attr_get(obj, attrname);
    if (!attr)
        return -1;
    t_atom_long ac = 0;
    atom* av = nullptr;
    const t_kiv_err err = frozen ? object_attr_getvalueof_frozen(obj, attrname, 0, &ac, &av)
                                 : object_attr_getvalueof(obj, attrname, &ac, &av);
    if (err == 0 && ac > 0 && av) {
        // A one-element array attribute is stored as a list, so a lone 5 in an array is kept apart
        // from a plain attribute value 5.
        if (ac > 1 || object_classname_compare(attr, dict_syms().attr_offset_array))
            dictionary_appendatoms_flags(d, key, static_cast<long>(ac), av, DICTIONARY_FLAG_CLONE);
        else
            dictionary_appendatom_flags(d, key, av, DICTIONARY_FLAG_CLONE);
    }
    if (av)
        sysmem_freeptr(av);
    return err;
}

t_kiv_err dictionary_appendattribute(t_dictionary* d, symbol* key, symbol* attrname, object* obj)
{
    return dictionary_appendattribute_frozen(d, key, attrname, 0, obj);
}

t_kiv_err dictionary_getattribute(t_dictionary* d, symbol* key, symbol* attrname, object* obj)
{
    if (!obj)
        return -1;
    long ac = 0;
    atom* av = nullptr;
    if (d && dictionary_getatoms(d, key, &ac, &av) == 0)
        return set_attribute(obj, attrname, ac, av);
    // Reached when d is null or lacks the key: a prototype entry under the same key then supplies
    // the value.
    auto proto = static_cast<t_dictionary*>(class_extra_lookup(object_class(obj), dict_syms().prototype));
    if (!proto || dictionary_getatoms(proto, key, &ac, &av) != 0)
        return -1;
    return set_attribute(obj, attrname, ac, av);
}

t_dictionary* dictionary_prototypefromclass(kivclass* c)
{
    if (!c)
        return nullptr;
    // Held over both the lookup and the store, so two threads asking first cannot each make a
    // prototype for the class.
    std::lock_guard<std::mutex> lk(g_prototype_mutex);
    symbol* name = dict_syms().prototype;
    if (auto proto = static_cast<t_dictionary*>(class_extra_lookup(c, name)))
        return proto;
    t_dictionary* proto = dictionary_new_hashsize(59);
    if (!proto)
        return nullptr;
    dictionary_readonly(proto, 1);
    // The class keeps this pointer and later calls return it, so callers must not free the
    // prototype.
    class_extra_store(c, name, proto);
    return proto;
}

void dictionary_copytoclipboard(t_dictionary* d)
{
    const dictionary_symbols& s = dict_syms();
    void* clip = object_new_imp(s.nobox, s.clipboard, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    if (!clip)
        return;
    object_method(clip, s.fromdictionary, d);
    freeobject(clip);
}
