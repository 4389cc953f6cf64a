// The attributes a device patcher defines for itself ("latency", "is_mpe", the two minimum
// versions and the platform compatibility), their record in the private entry
// "##jqvattrs##", and their reading from and writing to the patcher dictionary.
#include <cstring>

#include "classes/method_call.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jdevicefile.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcher::devicefiles {
namespace {

// Gives a device patcher a record of five values and an attribute for each of them. The record
// hangs on the patcher under "##jqvattrs##", and one getter and one setter serve all five
// attributes by mapping the attribute's name to a slot in it. jpatcher_defineattributes creates
// the record and the attributes on its first permitted call and then reads values from the
// dictionary; jpatcher_saveattributes writes them back. Both act only for the definer that the
// patcher's "##attributedefiner##" entry allows.
struct DeviceAttrs {
    t_atom_long latency;
    t_atom_long is_mpe;
    symbol* minimum_arvo_version;
    symbol* minimum_kiv_version;
    t_atom_long platform_compatibility;
};

// The order must match kFields, because field_of casts the table index to this type:
// "minimum_kiv_version" is found at index 3 and so becomes the fourth enumerator. A new field
// needs the same position in both.
enum class Field { latency, is_mpe, minimum_arvo_version, minimum_kiv_version, platform_compatibility, none };

// is_symbol chooses the attribute's type and has to agree with sym_slot and long_slot, which
// choose the storage. A null style means that no "style" is added.
struct FieldInfo {
    const char* name;
    bool is_symbol;
    const char* label;
    const char* style;
};

// In the order they are saved.
constexpr FieldInfo kFields[] = {
    {"latency", false, "Defined Latency", nullptr},
    {"is_mpe", false, "Patch supports MPE", "onoff"},
    {"minimum_arvo_version", true, "Minimum required Arvo version", "text_onesymbol"},
    {"minimum_kiv_version", true, "Minimum required Kiv version", "text_onesymbol"},
    {"platform_compatibility", false, "Platform Compatibility", "enumindex"},
};

symbol* sym(const char* text)
{
    return gensym(text);
}

// Null means that the patcher has no record yet. The getter, the setter and the saving then do
// nothing to it, while jpatcher_defineattributes takes it as the sign to create one.
DeviceAttrs* record_of(t_jpatcher* x)
{
    void* v = nullptr;
    if (!x || object_obex_lookup(x, sym("##jqvattrs##"), &v) != 0)
        return nullptr;
    return static_cast<DeviceAttrs*>(v);
}

// A null or unknown name gives Field::none, which the getter and setter turn into an error before
// they ask for a slot.
Field field_of(symbol* name)
{
    for (size_t i = 0; name && i < sizeof kFields / sizeof *kFields; ++i)
        if (!std::strcmp(name->name, kFields[i].name))
            return static_cast<Field>(i);
    return Field::none;
}

// Null for the two symbol fields and for none. Callers dereference the result directly, which
// holds because they have ruled out none and tried sym_slot first.
t_atom_long* long_slot(DeviceAttrs* r, Field f)
{
    switch (f) {
    case Field::latency:
        return &r->latency;
    case Field::is_mpe:
        return &r->is_mpe;
    case Field::platform_compatibility:
        return &r->platform_compatibility;
    default:
        return nullptr;
    }
}

symbol** sym_slot(DeviceAttrs* r, Field f)
{
    if (f == Field::minimum_arvo_version)
        return &r->minimum_arvo_version;
    if (f == Field::minimum_kiv_version)
        return &r->minimum_kiv_version;
    return nullptr;
}

// The patcher defines its own attributes when its "##attributedefiner##" entry exists and is
// null; otherwise only the object stored there does.
bool may_define(void* definer, t_jpatcher* x)
{
    void* stored = nullptr;
    // Without the entry nobody may define, not even the patcher. jpatcher_device_constructed
    // stores the null entry that lets a device patcher define for itself.
    if (object_obex_lookup(x, sym("##attributedefiner##"), &stored) != 0)
        return false;
    return stored ? definer == stored : definer == x;
}

void add_attribute(t_jpatcher* x, const FieldInfo& f)
{
    using kiv::objects::as_method;
    // The attribute is added to this one patcher and not to its class, so other patchers do not
    // get it.
    void* a = attribute_new(f.name, sym(f.is_symbol ? "symbol" : "long"), 0,
                            as_method(&jpatcher_kivforarvo_attribute_getter),
                            as_method(&jpatcher_kivforarvo_attribute_setter));
    if (!a || object_addattr(x, a) != 0)
        return;
    atom v;
    atom_setsym(&v, sym(f.label));
    object_attr_addattr_atoms(x, sym(f.name), sym("label"), sym("symbol"), 0, 1, &v);
    atom_setsym(&v, sym("Kiv for Arvo"));
    object_attr_addattr_atoms(x, sym(f.name), sym("category"), sym("symbol"), 0, 1, &v);
    // Marks the attribute with "save", the flag by which an object's attributes can be picked for
    // writing.
    atom_setlong(&v, 1);
    object_attr_addattr_atoms(x, sym(f.name), sym("save"), sym("long"), 0, 1, &v);
    if (f.style) {
        atom_setsym(&v, sym(f.style));
        object_attr_addattr_atoms(x, sym(f.name), sym("style"), sym("symbol"), 0, 1, &v);
    }
    // The stored number is an index into these names: 0 is "All", 1 is "Mac Only" and 2 is
    // "Windows Only". Their order therefore fixes the meaning of saved values.
    if (field_of(sym(f.name)) == Field::platform_compatibility) {
        atom items[3];
        atom_setsym(items, sym("All"));
        atom_setsym(items + 1, sym("Mac Only"));
        atom_setsym(items + 2, sym("Windows Only"));
        object_attr_addattr_atoms(x, sym(f.name), sym("enumvals"), sym("atom"), 0, 3, items);
    }
}

}  // namespace
}  // namespace kiv::patcher::devicefiles

using namespace kiv::patcher::devicefiles;

extern "C" {

t_kiv_err jpatcher_kivforarvo_attribute_getter(t_jpatcher* x, void* attr, t_atom_long* ac, atom** av)
{
    DeviceAttrs* r = record_of(x);
    if (!r || !attr || !ac || !av)
        return -1;
    const Field f = field_of(static_cast<t_attr*>(attr)->name);
    if (f == Field::none)
        return -1;
    // An array with room for at least one atom is filled in place. Otherwise a new atom is
    // allocated and left to the caller, and in both cases the count becomes 1.
    if (!*av || *ac < 1) {
        *av = static_cast<atom*>(static_cast<void*>(sysmem_newptrclear(sizeof(atom))));
        if (!*av)
            return -4;
    }
    *ac = 1;
    if (symbol** s = sym_slot(r, f))
        atom_setsym(*av, *s ? *s : sym(""));
    else
        atom_setlong(*av, *long_slot(r, f));
    return 0;
}

// Takes the first atom and ignores the rest. The value is converted by the type of the slot, not
// by the type of the atom.
t_kiv_err jpatcher_kivforarvo_attribute_setter(t_jpatcher* x, void* attr, t_atom_long ac, atom* av)
{
    DeviceAttrs* r = record_of(x);
    if (!r || !attr || ac < 1 || !av)
        return -1;
    const Field f = field_of(static_cast<t_attr*>(attr)->name);
    if (f == Field::none)
        return -1;
    if (symbol** s = sym_slot(r, f))
        *s = atom_getsym(av);
    else
        *long_slot(r, f) = atom_getlong(av);
    return 0;
}

void jpatcher_defineattributes(void* definer, t_jpatcher* x, t_dictionary* d)
{
    if (!x || !may_define(definer, x))
        return;
    DeviceAttrs* r = record_of(x);
    if (!r) {
        r = static_cast<DeviceAttrs*>(static_cast<void*>(sysmem_newptrclear(sizeof(DeviceAttrs))));
        if (!r)
            return;
        // Cleared memory leaves the numbers at 0 but the symbols null, and jpatcher_saveattributes
        // passes the symbols on as they are, so they start as the empty symbol.
        r->minimum_arvo_version = sym("");
        r->minimum_kiv_version = sym("");
        // The record is stored before the attributes are added, since their getter and setter fail
        // without it.
        object_obex_storeflags(x, sym("##jqvattrs##"), r, HASHTAB_FLAG_MEMORY);
        for (const FieldInfo& f : kFields)
            add_attribute(x, f);
    }
    if (!d)
        return;
    for (const FieldInfo& f : kFields) {
        const Field which = field_of(sym(f.name));
        if (symbol** s = sym_slot(r, which)) {
            // Read into a local first, so a missing or null entry leaves the present symbol in
            // place.
            symbol* value = nullptr;
            if (dictionary_getsym(d, sym(f.name), &value) == 0 && value)
                *s = value;
        } else {
            dictionary_getlong(d, sym(f.name), long_slot(r, which));
        }
    }
}

// Writes all five fields in table order, including those never set. Nothing is written before
// jpatcher_defineattributes has made the record.
void jpatcher_saveattributes(void* definer, t_jpatcher* x, t_dictionary* d)
{
    DeviceAttrs* r = record_of(x);
    if (!r || !d || !may_define(definer, x))
        return;
    for (const FieldInfo& f : kFields) {
        const Field which = field_of(sym(f.name));
        if (symbol** s = sym_slot(r, which))
            dictionary_appendsym(d, sym(f.name), *s);
        else
            dictionary_appendlong(d, sym(f.name), *long_slot(r, which));
    }
}

}  // extern "C"
