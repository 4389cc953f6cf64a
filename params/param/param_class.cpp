// The parameter object class: its attributes in registration order and its methods.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/sysmem.h"
#include "param/param_internal.h"
#include "param/param_setters.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// The three masks differ in whom they keep out. kReadOnly includes attrflag_noset, so its rows in
// the table below carry no setter. kUserReadOnly leaves that flag out, which is why
// parameter_fileref_path can still have a setter for code to use.
constexpr t_atom_long kUserHidden = attrflag_nouserget | attrflag_nouserset;
constexpr t_atom_long kReadOnly = attrflag_noset | attrflag_nouserset;
constexpr t_atom_long kUserReadOnly = attrflag_nouserset;
// Offset 0 is a valid place in a struct, so the marker has to be negative; offsetof never yields
// -1.
constexpr std::ptrdiff_t kNoOffset = -1;

// One row of the attribute table. A null get or set leaves that direction to the attribute's own
// handling of the field at offset, so a row with kNoOffset has no field to fall back on and must
// supply both functions, as all such rows below do.
struct AttrEntry {
    const char* name;
    const char* type;
    t_atom_long flags;
    std::ptrdiff_t offset;  // kNoOffset: an attribute with its own getter and setter
    method get;
    method set;
};

// offsetof gives an unsigned size; the cast makes it signed so that it can share a column, and a
// comparison, with kNoOffset.
#define PARAM_FIELD(field) static_cast<std::ptrdiff_t>(offsetof(t_param_object, field))

// Builds the attributes from one table and adds them in row order, so moving a row changes the
// registration order. The attributes of attributes are set at the end, since they are attached by
// name to attributes that must already be in the class.
void add_attributes(kivclass* c)
{
    // The type string must match the field's C type in t_param_object: "long" for t_atom_long,
    // "int32" for int32_t, "char" for char, "float64" for double, "symbol" for a symbol pointer. A
    // mismatch would read or write the wrong number of bytes. as_method erases the signatures, so
    // the compiler does not catch a getter placed in a setter's column.
    const AttrEntry entries[] = {
        {"parameter_order", "long", 0, PARAM_FIELD(parameter_order), nullptr, as_method(&parameter_order_set)},
        {"parameter_index", "long", kUserHidden, PARAM_FIELD(parameter_index), nullptr, nullptr},
        {"parameter_linknames", "char", 0, PARAM_FIELD(parameter_linknames), nullptr, nullptr},
        {"parameter_longname", "symbol", 0, PARAM_FIELD(parameter_longname), nullptr,
         as_method(&parameter_longname_set)},
        {"parameter_scriptname", "symbol", 0, kNoOffset, as_method(&parameter_scriptname_get),
         as_method(&parameter_scriptname_set)},
        {"parameter_shortname", "symbol", 0, PARAM_FIELD(parameter_shortname), nullptr,
         as_method(&parameter_shortname_set)},
        {"parameter_type", "int32", 0, PARAM_FIELD(parameter_type), nullptr,
         as_method(&param_object_parameter_type_set)},
        {"parameter_mmin", "float64", 0, PARAM_FIELD(parameter_mmin), as_method(&param_object_parameter_mmin_get),
         as_method(&param_object_parameter_mmin_set)},
        {"parameter_mmax", "float64", 0, PARAM_FIELD(parameter_mmax), as_method(&param_object_parameter_mmax_get),
         as_method(&param_object_parameter_mmax_set)},
        {"parameter_kivval", "atom", 0, kNoOffset, as_method(&parameter_kivval_get),
         as_method(&parameter_kivval_set)},
        {"parameter_enum", "atom", 0, kNoOffset, as_method(&param_object_parameter_enum_get),
         as_method(&param_object_parameter_enum_set)},
        {"parameter_enum_icons", "atom", 0, kNoOffset, as_method(&parameter_enum_icons_get),
         as_method(&parameter_enum_icons_set)},
        {"parameter_range", "atom", 0, kNoOffset, as_method(&param_object_parameter_range_get),
         as_method(&param_object_parameter_range_set)},
        {"parameter_lmin", "float64", 0, PARAM_FIELD(parameter_lmin), nullptr, nullptr},
        {"parameter_lmax", "float64", 0, PARAM_FIELD(parameter_lmax), nullptr, nullptr},
        {"parameter_arvoval", "float64", 0, PARAM_FIELD(parameter_arvoval), as_method(&parameter_arvoval_get),
         as_method(&parameter_arvoval_set)},
        {"parameter_modmode", "int32", 0, PARAM_FIELD(parameter_modmode),
         as_method(&param_object_parameter_modmode_get), as_method(&param_object_parameter_modmode_set)},
        {"parameter_modmin", "float64", 0, PARAM_FIELD(parameter_modmin), nullptr, nullptr},
        {"parameter_modmax", "float64", 0, PARAM_FIELD(parameter_modmax), nullptr, nullptr},
        {"parameter_modrange", "atom", 0, kNoOffset, as_method(&parameter_modrange_get),
         as_method(&parameter_modrange_set)},
        {"parameter_initial_enable", "char", 0, PARAM_FIELD(parameter_initial_enable), nullptr,
         as_method(&parameter_initial_enable_set)},
        {"parameter_initial", "atom", 0, kNoOffset, as_method(&parameter_initial_get),
         as_method(&parameter_initial_set)},
        {"parameter_initial_editable", "char", 0, kNoOffset, as_method(&parameter_initial_editable_get),
         as_method(&parameter_initial_editable_set)},
        {"parameter_unitstyle", "int32", 0, PARAM_FIELD(parameter_unitstyle), nullptr,
         as_method(&param_object_parameter_unitstyle_set)},
        {"parameter_exponent", "float64", 0, PARAM_FIELD(parameter_exponent), nullptr, nullptr},
        {"parameter_steps", "long", 0, PARAM_FIELD(parameter_steps), nullptr, as_method(&parameter_steps_set)},
        {"parameter_speedlim", "float64", 0, PARAM_FIELD(parameter_speedlim), nullptr, nullptr},
        {"parameter_defer", "char", 0, PARAM_FIELD(parameter_defer), nullptr, nullptr},
        {"parameter_units", "symbol", 0, PARAM_FIELD(parameter_units), nullptr, as_method(&parameter_units_set)},
        {"parameter_annotation_name", "symbol", 0, PARAM_FIELD(parameter_annotation_name), nullptr,
         as_method(&parameter_annotation_name_set)},
        {"parameter_info", "symbol", 0, PARAM_FIELD(parameter_info), nullptr, as_method(&parameter_info_set)},
        {"parameter_bogus", "int32", 0, PARAM_FIELD(parameter_bogus), nullptr, nullptr},
        {"parameter_focus", "char", 0, PARAM_FIELD(parameter_focus), nullptr, nullptr},
        {"parameter_invisible", "char", 0, PARAM_FIELD(parameter_invisible),
         as_method(&param_object_parameter_invisible_get), as_method(&param_object_parameter_invisible_set)},
        {"parameter_type_enable", "char", 0, PARAM_FIELD(parameter_type_enable), nullptr,
         as_method(&parameter_type_enable_set)},
        {"parameter_automation_value", "float64", 0, PARAM_FIELD(parameter_automation_value), nullptr, nullptr},
        {"parameter_clipmodulation_value", "float64", 0, PARAM_FIELD(parameter_clipmodulation_value), nullptr,
         nullptr},
        {"parameter_parammodulation_value", "float64", 0, PARAM_FIELD(parameter_parammodulation_value), nullptr,
         nullptr},
        {"parameter_automation_state", "int32", 0, PARAM_FIELD(parameter_automation_state), nullptr, nullptr},
        {"parameter_dirty", "char", 0, PARAM_FIELD(parameter_dirty), nullptr, nullptr},
        {"parameter_assignment_text_midi", "symbol", 0, PARAM_FIELD(parameter_assignment_text_midi), nullptr,
         nullptr},
        {"parameter_assignment_text_key", "symbol", 0, PARAM_FIELD(parameter_assignment_text_key), nullptr,
         nullptr},
        {"parameter_assignment_text_macro", "symbol", 0, PARAM_FIELD(parameter_assignment_text_macro), nullptr,
         nullptr},
        {"parameter_learning_mode", "int32", kReadOnly, PARAM_FIELD(parameter_learning_mode),
         as_method(&parameter_learning_mode_get), nullptr},
        {"parameter_mapping_index", "long", 0, PARAM_FIELD(parameter_mapping_index), nullptr,
         as_method(&parameter_mapping_index_set)},
        {"parameter_fileref_path", "symbol", kUserReadOnly, PARAM_FIELD(parameter_fileref_path), nullptr,
         as_method(&parameter_fileref_path_set)},
        {"parameter_fileref_displaypath", "symbol", kReadOnly, PARAM_FIELD(parameter_fileref_displaypath), nullptr,
         nullptr},
        {"parameter_fileref_displayname", "symbol", kReadOnly, PARAM_FIELD(parameter_fileref_displayname), nullptr,
         nullptr},
        {"parameter_noblobcache", "char", 0, PARAM_FIELD(parameter_noblobcache), nullptr, nullptr},
    };
    for (const AttrEntry& e : entries) {
        // The offset alone picks the kind of attribute. parameter_range has kNoOffset and goes to
        // attribute_new, while parameter_mmin has both a field and its own accessors and goes to
        // attr_offset_new, which receives all three.
        void* attr = e.offset == kNoOffset
                         ? attribute_new(e.name, gensym(e.type), e.flags, e.get, e.set)
                         : attr_offset_new(e.name, gensym(e.type), e.flags, e.get, e.set, e.offset);
        class_addattr(c, attr);
    }
    class_attr_addattr_parse(c, "parameter_focus", "readonly", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "parameter_mapping_index", "invisible", gensym("long"), 0, "1");
}

#undef PARAM_FIELD

// "param_automate", "param_clipmodulate" and "param_parammodulate" reach the attached clients
// only while automation clients are counted.
void pass_to_clients(t_param_object* x, symbol* message, void* data)
{
    // With a count of zero the message is dropped, not queued, so a client that is added later
    // does not hear of earlier changes.
    if (x->automation_clients > 0)
        object_notify(x, message, data);
}

// This and the two methods below differ only in the message name they forward; data goes through
// untouched. Each symbol is looked up on the first call and kept for the later ones.
void param_automate(t_param_object* x, void* data)
{
    static symbol* const s = gensym("param_automate");
    pass_to_clients(x, s, data);
}

void param_clipmodulate(t_param_object* x, void* data)
{
    static symbol* const s = gensym("param_clipmodulate");
    pass_to_clients(x, s, data);
}

void param_parammodulate(t_param_object* x, void* data)
{
    static symbol* const s = gensym("param_parammodulate");
    pass_to_clients(x, s, data);
}

void autoclient_add(t_param_object* x)
{
    // Adds and removes must pair up. A missed remove keeps the count above zero and the messages
    // flowing. One remove too many takes it to -1, and the next add only brings it back to 0, so
    // that client would hear nothing.
    ++x->automation_clients;
}

void autoclient_remove(t_param_object* x)
{
    --x->automation_clients;
}

}  // namespace

kivclass* param_object_class()
{
    return class_findbyname(param_syms().nobox, param_syms().param_object);
}

t_param_object* param_of(object* x)
{
    void* p = nullptr;
    // A non-zero result from the lookup means there is no entry, so p is used only after a zero
    // result and a non-null check.
    if (!x || object_obex_lookup(x, param_syms().parameter, &p) != 0 || !p)
        return nullptr;
    kivclass* c = param_object_class();
    // The entry is cast only when its class is the registered parameter class. Without that class,
    // c is null and the answer is null whatever the entry holds.
    return c && object_class(p) == c ? static_cast<t_param_object*>(p) : nullptr;
}

// Makes the class, fills it and registers it last, so that a lookup by name finds it only when
// complete. If class_new fails nothing is registered, param_object_class stays null, and
// param_object_new and param_of then answer null. Instances are made by param_object_new; the
// class itself only knows how to free them.
void param_object_initclass()
{
    kivclass* c = class_new("param_object", nullptr, as_method(&param_object_free), sizeof(t_param_object),
                            nullptr, 0);
    if (!c)
        return;
    add_attributes(c);
    // The atomtype_cant methods take raw C pointers, so they are meant for calls from code and not
    // for typed messages. The two autoclient methods take nothing beyond the object and need no
    // such mark.
    class_addmethod(c, as_method(&param_object_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&param_automate), "param_automate", atomtype_cant, 0);
    class_addmethod(c, as_method(&param_clipmodulate), "param_clipmodulate", atomtype_cant, 0);
    class_addmethod(c, as_method(&param_parammodulate), "param_parammodulate", atomtype_cant, 0);
    class_addmethod(c, as_method(&autoclient_add), "parameter_autoclient_add", 0);
    class_addmethod(c, as_method(&autoclient_remove), "parameter_autoclient_remove", 0);
    class_register(param_syms().nobox, c);
}

// The symbols are created on the first call, by the member initialisers of ParamSyms, and shared
// from then on. gensym gives one symbol per name, so the callers can compare pointers instead of
// text.
const ParamSyms& param_syms()
{
    static const ParamSyms s;
    return s;
}

// Common end of the getters. On entry *ac is the room in the caller's array, on success it is the
// number of atoms written. Returns 0 on success, -1 without a place for the answer and -4 when
// memory runs out.
t_kiv_err answer_atoms(t_atom_long* ac, atom** av, long n, const atom* items)
{
    if (!ac || !av)
        return -1;
    // An empty answer is a success with count 0; *av stays as the caller passed it, so the count
    // must be read before the pointer.
    if (n <= 0) {
        *ac = 0;
        return 0;
    }
    // With *ac 0 and *av null, a two-atom answer allocates two atoms and returns *ac 2. With room
    // for 4 in a given array, the two atoms go into that array and *ac drops from 4 to 2.
    if (*ac < n || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom)) * n));
        if (!*av) {
            *ac = 0;
            return -4;
        }
    }
    // Atoms are copied by value, so the single local atom of answer_long and answer_float may go
    // out of scope. Objects or symbols inside them are shared, not duplicated.
    for (long i = 0; i < n; ++i)
        (*av)[i] = items[i];
    *ac = n;
    return 0;
}

t_kiv_err answer_long(t_atom_long* ac, atom** av, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    return answer_atoms(ac, av, 1, &a);
}

t_kiv_err answer_float(t_atom_long* ac, atom** av, double value)
{
    atom a;
    atom_setfloat(&a, value);
    return answer_atoms(ac, av, 1, &a);
}

}  // namespace kiv::params
