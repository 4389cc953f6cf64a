// The parameter object's attributes whose rules stay local to the object.
#include <algorithm>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "hub/hub_filerefs.h"
#include "param/param_setters.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

constexpr std::size_t kMaxItemText = 1024;

// A null symbol is answered as the empty symbol, so the caller gets one symbol atom in either
// case.
t_kiv_err answer_symbol(t_atom_long* ac, atom** av, symbol* s)
{
    atom a;
    atom_setsym(&a, s ? s : param_syms().empty);
    return answer_atoms(ac, av, 1, &a);
}

// Reads an attribute of the valueof object, or answers the fallback without one.
t_kiv_err forward_get(t_param_object* x, const char* name, t_atom_long* ac, atom** av)
{
    object* v = param_object_get_valueof(x);
    if (!v || !object_attr_get(v, gensym(name)))
        return answer_symbol(ac, av, param_syms().empty);
    return object_attr_getvalueof(v, gensym(name), ac, av);
}

// Without a valueof object the value is dropped and the call still reports success.
t_kiv_err forward_set(t_param_object* x, const char* name, t_atom_long ac, atom* av)
{
    object* v = param_object_get_valueof(x);
    return v ? object_attr_setvalueof(v, gensym(name), ac, av) : 0;
}

// Stores the text of the atoms and mirrors it into the owner's attribute of that name.
t_kiv_err mirror_text(t_param_object* x, symbol** field, const char* owner_attr, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av) {
        *field = param_syms().empty;
        return 0;
    }
    *field = atoms_to_symbol(ac, av);
    // The owner's attribute receives the joined text as one symbol, the same one the field now
    // holds.
    if (x->owner)
        object_attr_setsym(x->owner, gensym(owner_attr), *field);
    return 0;
}

}  // namespace

// Missing atoms and a failed conversion both give the empty symbol, never null, so callers can
// detect "no text" by comparing with param_syms().empty.
symbol* atoms_to_symbol(t_atom_long ac, const atom* av)
{
    if (ac <= 0 || !av)
        return param_syms().empty;
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(static_cast<long>(ac), av, &size, &text, ATOM_GETTEXT_BARE | ATOM_GETTEXT_NO_ESCAPE) != 0 ||
        !text)
        return param_syms().empty;
    symbol* s = gensym(text);
    // The symbol keeps its own copy of the characters, so the buffer allocated by atom_gettext can
    // go once gensym has returned.
    sysmem_freeptr(text);
    return s;
}

symbol* item_symbol(const atom* a)
{
    if (is_symbol(a))
        return atom_getsym(a);
    // Other atoms, such as numbers, become their text first: a long 12 gives the symbol "12". The
    // limit counts bytes.
    std::string text = atoms_to_symbol(1, a)->name;
    if (text.size() > kMaxItemText)
        text.resize(kMaxItemText);
    return gensym(text.c_str());
}

// Takes exactly one integer atom. Floats, symbols and lists leave the order unchanged, without an
// error.
t_kiv_err parameter_order_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac == 1 && av && atom_gettype(av) == atomtype_long)
        x->parameter_order = atom_getlong(av);
    return 0;
}

// An empty name keeps the old one, but the registration at the end still runs for any call that
// brings atoms.
t_kiv_err parameter_longname_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    symbol* name = atoms_to_symbol(ac, av);
    if (name != param_syms().empty) {
        static symbol* const s_old = gensym("old_longname");
        // The previous name must be stored before the field is overwritten, since the field is its
        // only source here.
        object_obex_storesym(x, s_old, x->parameter_longname ? x->parameter_longname : param_syms().empty);
        x->parameter_longname = name;
        void* box = nullptr;
        if (x->parameter_linknames && x->owner && object_obex_lookup(x->owner, param_syms().box_key, &box) == 0 &&
            box) {
            // The guard is up only while the box's varname is set, marking that change as coming
            // from this setter. It must be cleared again right after the call.
            x->varname_sync_guard = 1;
            jbox_set_varname(static_cast<object*>(box), name);
            x->varname_sync_guard = 0;
        }
    }
    // During a load the name is only stored. Otherwise initialized is cleared first, so that
    // param_object_loadfn runs on a parameter marked as not yet registered.
    if (!g_loader_inlowload) {
        x->initialized = 0;
        param_object_loadfn(x);
    }
    return 0;
}

t_kiv_err parameter_scriptname_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    return forward_get(x, "parameter_scriptname", ac, av);
}

t_kiv_err parameter_scriptname_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    return forward_set(x, "parameter_scriptname", ac, av);
}

// Empty text is ignored, so a short name can be replaced but not cleared here, unlike the units in
// parameter_units_set.
t_kiv_err parameter_shortname_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    symbol* s = atoms_to_symbol(ac, av);
    if (s != param_syms().empty)
        x->parameter_shortname = s;
    return 0;
}

// The value lives in the owner, not in this object, so both this getter and its setter answer -1
// when there is no owner.
t_kiv_err parameter_kivval_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    return x->owner ? object_attr_getvalueof(x->owner, param_syms().valueof, ac, av) : -1;
}

t_kiv_err parameter_kivval_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    return x->owner ? object_attr_setvalueof(x->owner, param_syms().valueof, ac, av) : -1;
}

t_kiv_err parameter_enum_icons_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    return answer_atoms(ac, av, x->icon_count, x->enum_icons);
}

// Replaces the whole list. No atoms, or a negative count, empties it, and entries beyond kMaxItems
// are dropped.
t_kiv_err parameter_enum_icons_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    const long n = av ? static_cast<long>(std::clamp<t_atom_long>(ac, 0, kMaxItems)) : 0;
    atom* icons = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(sizeof(atom)) * n)) : nullptr;
    // The new array is allocated before the old one is released, so a failed allocation leaves the
    // previous icons and their count intact.
    if (n && !icons)
        return -4;
    for (long i = 0; i < n; ++i)
        atom_setsym(icons + i, item_symbol(av + i));
    sysmem_freeptr(x->enum_icons);
    x->enum_icons = icons;
    x->icon_count = n;
    return 0;
}

// The valueof object's own attribute takes precedence; the stored field answers only when that
// object or attribute is absent.
t_kiv_err parameter_arvoval_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    object* v = param_object_get_valueof(x);
    if (v && object_attr_get(v, gensym("parameter_arvoval")))
        return object_attr_getvalueof(v, gensym("parameter_arvoval"), ac, av);
    return answer_float(ac, av, x->parameter_arvoval);
}

// Ignored, though reported as success, until the parameter has an owner and is initialized.
t_kiv_err parameter_arvoval_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (x->owner && x->initialized && ac > 0 && av)
        param_object_parameter_arvoval_setter(x, atom_getfloat(av));
    return 0;
}

t_kiv_err parameter_modrange_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    atom pair[2];
    atom_setfloat(pair, x->parameter_modmin);
    atom_setfloat(pair + 1, x->parameter_modmax);
    return answer_atoms(ac, av, 2, pair);
}

// The bounds may come in either order: 0.8 0.2 is stored as minimum 0.2 and maximum 0.8. Fewer
// than two atoms, or a symbol among the first two, leave the range unchanged.
t_kiv_err parameter_modrange_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 2 || !av || is_symbol(av) || is_symbol(av + 1))
        return 0;
    const double a = atom_getfloat(av);
    const double b = atom_getfloat(av + 1);
    x->parameter_modmin = std::min(a, b);
    x->parameter_modmax = std::max(a, b);
    return 0;
}

// Any non-zero number is stored as 1, and a call without atoms stores 0.
t_kiv_err parameter_initial_enable_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    x->parameter_initial_enable = ac > 0 && av && atom_getlong(av) != 0 ? 1 : 0;
    return 0;
}

t_kiv_err parameter_initial_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    // With no initial value the answer is a count of zero, and the caller's atom pointer is not
    // touched.
    if (!x->initial_value) {
        if (ac)
            *ac = 0;
        return 0;
    }
    long n = 0;
    atom* items = nullptr;
    atomarray_getatoms(x->initial_value, &n, &items);
    return answer_atoms(ac, av, n, items);
}

// The new array is complete before the old one is freed, so incoming atoms that refer to the old
// value can still be read. A call without atoms removes the initial value.
t_kiv_err parameter_initial_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    t_atomarray* fresh = nullptr;
    if (ac > 0 && av) {
        static symbol* const s_atomarray = gensym("atomarray");
        void* first = atom_gettype(av) == atomtype_object ? atom_getobj(av) : nullptr;
        // An atomarray passed as the first atom is cloned as the whole value, and any atoms after
        // it are ignored.
        if (first && object_classname(first) == s_atomarray) {
            fresh = atomarray_clone(static_cast<t_atomarray*>(first));
        } else if ((fresh = atomarray_new(0, nullptr))) {
            // Object atoms (a dictionary first of all) are copied: the array owns them.
            const bool whole = x->parameter_type == kParamBlob || x->parameter_type == kParamFile;
            atomarray_flags(fresh, 1);
            // Only blob and file parameters keep the full list; for other types 5 6 7 is stored as
            // 5 alone.
            atomarray_setatoms_clone(fresh, whole ? static_cast<long>(ac) : 1, av);
        }
        if (fresh)
            atomarray_flags(fresh, 1);
    }
    if (x->initial_value)
        object_free(x->initial_value);
    x->initial_value = fresh;
    // Before initialization the initial value also becomes the current blob value. That is a
    // separate clone, because each field frees its own array, and the swap happens under
    // blob_lock.
    if (!x->initialized) {
        systhread_mutex_lock(x->blob_lock);
        if (x->blob_value)
            object_free(x->blob_value);
        x->blob_value = fresh ? atomarray_clone(fresh) : nullptr;
        systhread_mutex_unlock(x->blob_lock);
    }
    return 0;
}

t_kiv_err parameter_initial_editable_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    return forward_get(x, "parameter_initial_editable", ac, av);
}

t_kiv_err parameter_initial_editable_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    return forward_set(x, "parameter_initial_editable", ac, av);
}

// Negative counts become 0, so -3 is stored as 0. On an initialized parameter with an owner and a
// valueof object, the current value is then passed through its setter again under the new step
// count.
t_kiv_err parameter_steps_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->parameter_steps = std::max<t_atom_long>(atom_getlong(av), 0);
    if (param_object_get_valueof(x) && x->initialized && x->owner)
        param_object_parameter_setarvoval(x, x->parameter_arvoval);
    return 0;
}

t_kiv_err parameter_units_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    x->parameter_units = atoms_to_symbol(ac, av);
    return 0;
}

t_kiv_err parameter_annotation_name_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    return mirror_text(x, &x->parameter_annotation_name, "annotation_name", ac, av);
}

t_kiv_err parameter_info_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    return mirror_text(x, &x->parameter_info, "annotation", ac, av);
}

t_kiv_err parameter_type_enable_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    // The value is narrowed to a char first, and the valueof object is given that stored value
    // rather than the incoming atom.
    x->parameter_type_enable = static_cast<char>(ac > 0 && av ? atom_getlong(av) : 0);
    if (object* v = param_object_get_valueof(x); v && object_attr_get(v, param_syms().parameter_type_enable))
        object_attr_setlong(v, param_syms().parameter_type_enable, x->parameter_type_enable);
    return 0;
}

// The mode is asked from the device at each read, and the field only keeps the last answer.
// Without a device, or without its method, the mode is 0.
t_kiv_err parameter_learning_mode_get(t_param_object* x, void*, t_atom_long* ac, atom** av)
{
    t_atom_long mode = 0;
    if (object* device = param_object_get_plugdevice(x)) {
        // The device also writes a colour of four doubles, which is not used here.
        if (method fn = object_method_direct_getmethod(device, param_syms().getlearningcolor)) {
            // The array must have room for all four doubles even though they are discarded,
            // because the device writes through this pointer.
            double colour[4] = {};
            void* target = object_method_direct_getobject(device, param_syms().getlearningcolor);
            kiv::objects::call_method_2(fn, target, colour, &mode);
        }
    }
    x->parameter_learning_mode = static_cast<int32_t>(mode);
    return answer_long(ac, av, x->parameter_learning_mode);
}

// Anything but an integer atom is refused with -1, where most setters here ignore bad input and
// return 0.
t_kiv_err parameter_mapping_index_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av || atom_gettype(av) != atomtype_long)
        return -1;
    const t_atom_long index = atom_getlong(av);
    // Index 0 skips the search for duplicates. For others the hub is asked, with this object
    // passed along. An index already in use only causes a warning, and only once initialized; it
    // is stored all the same.
    if (index != 0) {
        object* hub = param_object_get_hub(x);
        const bool taken = hub && object_method(hub, param_syms().automappingindexexists,
                                                reinterpret_cast<void*>(index), x) != nullptr;
        if (taken && x->initialized)
            object_warn(x->owner ? x->owner : &x->ob, "Automapping index exists.");
    }
    x->parameter_mapping_index = index;
    return 0;
}

t_kiv_err parameter_fileref_path_set(t_param_object* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av && is_symbol(av)) {
        // The path is stored before the change is announced, so param_object_fileref_changed finds
        // the new one in the field. Atoms that are not symbols change nothing and announce
        // nothing.
        x->parameter_fileref_path = atom_getsym(av);
        param_object_fileref_changed(x);
    }
    return 0;
}

}  // namespace kiv::params
