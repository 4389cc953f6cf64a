// What a parameter takes over from the bogus entry of a deleted one when the deletion is
// undone.
#include "registration/param_registration.h"

#include "kiv/sysmem.h"

namespace kiv::params {

namespace {

// Replaces the array at *to with a copy of n atoms. The old block goes first and the pair is left
// as null and 0, so a zero count, a null source or a failed allocation ends with pointer and count
// in agreement. The count is raised only once the atoms are in place.
void copy_atoms(long n, const atom* from, long* count, atom** to)
{
    sysmem_freeptr(*to);
    *to = nullptr;
    *count = 0;
    if (n <= 0 || !from)
        return;
    *to = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
    if (!*to)
        return;
    for (long i = 0; i < n; ++i)
        (*to)[i] = from[i];
    *count = n;
}

// Takes over fresh and frees what the field held before. A null fresh just clears the field.
template <typename T>
void replace_owned(T** field, T* fresh)
{
    if (*field)
        object_free(*field);
    *field = fresh;
}

}  // namespace

// Plain values and symbols are assigned, while arrays and objects are duplicated, so x and e never
// share a block that both would free. The entry e is only read.
void param_object_take_state(t_param_object* x, const t_param_object* e)
{
    x->parameter_longname = e->parameter_longname;
    x->parameter_shortname = e->parameter_shortname;
    x->parameter_order = e->parameter_order;
    x->parameter_index = e->parameter_index;
    x->parameter_type = e->parameter_type;
    x->parameter_type_enable = e->parameter_type_enable;
    x->parameter_mmin = e->parameter_mmin;
    x->parameter_mmax = e->parameter_mmax;
    // An entry without enum items clears the list x had, because copy_atoms empties the target
    // before it looks at the count.
    copy_atoms(e->enum_count, e->enum_items, &x->enum_count, &x->enum_items);
    copy_atoms(e->icon_count, e->enum_icons, &x->icon_count, &x->enum_icons);
    x->parameter_lmin = e->parameter_lmin;
    x->parameter_lmax = e->parameter_lmax;
    x->parameter_modmode = e->parameter_modmode;
    x->parameter_modmin = e->parameter_modmin;
    x->parameter_modmax = e->parameter_modmax;
    x->parameter_initial_enable = e->parameter_initial_enable;
    // The clone is an argument, so it is made before replace_owned frees the old value.
    replace_owned(&x->initial_value, e->initial_value ? atomarray_clone(e->initial_value) : nullptr);
    x->parameter_unitstyle = e->parameter_unitstyle;
    x->parameter_exponent = e->parameter_exponent;
    x->parameter_steps = e->parameter_steps;
    x->parameter_speedlim = e->parameter_speedlim;
    x->parameter_defer = e->parameter_defer;
    x->parameter_units = e->parameter_units;
    x->parameter_info = e->parameter_info;
    x->parameter_annotation_name = e->parameter_annotation_name;
    x->parameter_invisible = e->parameter_invisible;
    x->parameter_automation_state = e->parameter_automation_state;
    x->parameter_dirty = e->parameter_dirty;
    x->parameter_assignment_text_midi = e->parameter_assignment_text_midi;
    x->parameter_assignment_text_key = e->parameter_assignment_text_key;
    x->parameter_assignment_text_macro = e->parameter_assignment_text_macro;
    x->parameter_mapping_index = e->parameter_mapping_index;
    x->parameter_learning_mode = e->parameter_learning_mode;
    x->parameter_fileref_path = e->parameter_fileref_path;
    x->parameter_fileref_displaypath = e->parameter_fileref_displaypath;
    x->parameter_fileref_displayname = e->parameter_fileref_displayname;
    x->in_abstraction = e->in_abstraction;
    replace_owned(&x->blob_value, e->blob_value ? atomarray_clone(e->blob_value) : nullptr);
    replace_owned(&x->abstraction_overrides, e->abstraction_overrides ? dictionary_clone(e->abstraction_overrides) : nullptr);
    // These two flags are set rather than copied: x ends up initialized and with notify_flag on,
    // whatever e held.
    x->notify_flag = 1;
    x->initialized = 1;
}

}  // namespace kiv::params
