/* What a class does to take part in the parameter system: parameter support, defaults of its
   objects' parameter settings, how its own attributes give the parameter's range, and messages
   routed through parameter mode. */
#ifndef KIV_PARAM_CLASS_H
#define KIV_PARAM_CLASS_H

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

typedef char (*t_param_hasminmax_getter)(object* owner);
typedef t_kiv_err (*t_param_hasminmax_setter)(object* owner, char flag);
typedef t_kiv_err (*t_param_minmax_getter)(object* owner, double* minimum, double* maximum);
typedef t_kiv_err (*t_param_minmax_setter)(object* owner, double minimum, double maximum);
typedef t_kiv_err (*t_param_items_getter)(object* owner, t_atom_long* ac, atom** av);
typedef t_kiv_err (*t_param_items_setter)(object* owner, t_atom_long ac, atom* av);

/* How a class's attributes give its objects' parameter range. Kinds (flags bits 0-3): 1 toggle
   0 1, 2 toggle off on, 3 enumeration, 4 integer 0..127, 5 integer 0..255, 6 integer with the
   class's own range. PARAM_MAPPABLE_RANGE: the class gives the range by its source; 0x1000: its
   objects are not mappable. Sources: 1 minimum and maximum attributes (first, second; third is
   the read-only flag), 2 a size attribute (first; second is the read-only flag), 3 getter and
   setter functions (first, second; third names an attribute whose changes re-read the
   range). */
enum { PARAM_MAPPABLE_RANGE = 0x10, PARAM_MAPPABLE_NOT_MAPPABLE = 0x1000 };
typedef struct _param_mappable_info {
    t_atom_long flags;
    t_atom_long source;
    void* first;
    void* second;
    void* third;
    t_param_hasminmax_getter hasminmax_get;
    t_param_hasminmax_setter hasminmax_set;
    t_param_items_getter items_get;
    t_param_items_setter items_set;
} t_param_mappable_info;

/* Gives a class parameter support: "parameter_enable" and "parameter_mappable" and the hidden
   "_parameter_" twins. 0; -2 without a class. Box classes answering "getvalueof" and
   "setvalueof" get it when they register. */
KIV_EXPORT t_kiv_err class_parameter_init(struct kivclass* c);
/* The class default of the setting of the info index, written and read: 0, or -1 for an
   unnamed index or a class without a prototype dictionary. */
KIV_EXPORT t_kiv_err class_parameter_setinfo(struct kivclass* c, t_atom_long index, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err class_parameter_getinfo(struct kivclass* c, t_atom_long index, t_atom_long* ac, atom** av);
/* Describes the range of an automatic parameter class. */
KIV_EXPORT void class_parameter_mappable(struct kivclass* c, t_param_mappable_info* info);

/* The owner's range attributes "##parameter_hasminmax##" and "##parameter_minmax##". */
KIV_EXPORT t_kiv_err object_parameter_hasminmax_get(object* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_hasminmax_set(object* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err object_parameter_minmax_get(object* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_minmax_set(object* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT char object_parameter_hasminmax_true(object* x);
KIV_EXPORT char object_parameter_hasminmax_false(object* x);
KIV_EXPORT t_kiv_err object_parameter_enum_toggle_zeroone(object* x, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_enum_toggle_offon(object* x, t_atom_long* ac, atom** av);
/* The owner's range as parameter range atoms for the type: 0, -1, -4. */
KIV_EXPORT t_kiv_err object_parameter_range_from_minmax(object* x, t_atom_long type, t_atom_long* ac, atom** av);
/* Writes a new parameter range to an owner with range attributes; hands back the atoms to use
   (the caller's when taken, else the owner's own range). 0. */
KIV_EXPORT t_kiv_err object_parameter_minmax_set_fromrange(object* x, t_atom_long type, atom* low, atom* high,
                                                           t_atom_long ac, atom* av, t_atom_long* out_ac,
                                                           atom** out_av);

/* Routed methods. Flags: 1 a pre function follows, 2 a post function follows, 4 the next
   argument is the class's own dispatcher, 0x8000 a plain method. Then up to seven argument
   types, ended by 0. 0; -2 without a class. */
KIV_EXPORT t_kiv_err class_parameter_addmethod(struct kivclass* c, method m, const char* name, t_atom_long flags, ...);
KIV_EXPORT t_kiv_err parameter_default_int(object* x, t_atom_long n);
KIV_EXPORT t_kiv_err parameter_default_float(object* x, double f);
KIV_EXPORT t_kiv_err parameter_default_anything(object* x, symbol* s, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err parameter_default_bang(object* x);
/* The real, pre and post functions routed for the selector (else for "anything"); pre and post
   only when enabled is set. */
KIV_EXPORT void parameter_get_methods(struct kivclass* c, symbol* s, char enabled, method* real, method* pre,
                                      method* post);

KIV_END_C

#endif
