/* What an object in the parameter system does: parameter mode, its "valueof" attribute, values
   in the object, normalised and host-facing domains, settings by info index, and the
   parameter contexts that let these paths recognise one another on a thread. */
#ifndef KIV_PARAM_OWNER_H
#define KIV_PARAM_OWNER_H

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Preparing a new object: object_parameter_alloc is object_parameter_init_flags(x, -1, 0), which
   object allocation runs for every object of an automatic parameter class. Flags bit 0 fixes
   the type (the user cannot choose it). 0; -1 for an object without extension. */
KIV_EXPORT t_kiv_err object_parameter_alloc(object* x);
KIV_EXPORT t_kiv_err object_parameter_init(object* x, t_atom_long type);
KIV_EXPORT t_kiv_err object_parameter_init_flags(object* x, t_atom_long type, t_atom_long flags);

/* Getter and setter of "parameter_enable" and "parameter_mappable". Switching on makes the
   parameter object (or revives the one switched off before) and the owner's "valueof"
   attribute; switching off keeps the parameter object and deletes "valueof". */
KIV_EXPORT t_kiv_err object_parameter_enable_get(object* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_enable_set(object* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err object_parameter_mappable_get(object* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_mappable_set(object* x, void* attr, t_atom_long ac, atom* av);
/* The "parameter_enable" saved in the box dictionary being read: 1 or 0; -1 without one. */
KIV_EXPORT t_atom_long object_parameter_getenable_savestate(void);
/* For the owner's free method and for switching off: hides the "_parameter_" twins, stops the
   owner listening, forgets the cached hub, plug device and "valueof", and deletes "valueof". */
KIV_EXPORT t_kiv_err object_parameter_free(object* x);
/* Applies the box dictionary without its "_parameter_" entries. */
KIV_EXPORT t_kiv_err object_parameter_dictionary_process(object* x, t_dictionary* d);
/* The saved parameter settings of the object (else of its box), taken out; the caller frees
   them. Null when there are none. */
KIV_EXPORT t_dictionary* object_parameter_process_obex(object* x);

/* The owner's "valueof" attribute: its getter and setter. */
KIV_EXPORT t_kiv_err object_valueof_get(object* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_valueof_set(object* x, void* attr, t_atom_long ac, atom* av);

/* Values. Modes of object_parameter_value_set: 0 and 3 take the position (0..1), 1 and 4 the
   object value, 2 only reads both; 3 and 4 leave the owner unwritten. 0, or -1 when the owner
   is setting itself or a host-facing value is on its way into the owner. */
KIV_EXPORT t_kiv_err object_parameter_value_set(object* x, t_atom_long mode, double* position, double* value,
                                                char notify);
/* Source 1: the automation value; any other: the current host-facing value. Form 2 the object
   value, 0 the position, any other the host-facing value. 0 without a parameter object. */
KIV_EXPORT double object_parameter_value_get(object* x, t_atom_long source, t_atom_long form, double* out);
KIV_EXPORT t_kiv_err object_parameter_value_getvalueof(object* x, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_parameter_value_setvalueof(object* x, t_atom_long ac, atom* av, char notify);
KIV_EXPORT t_kiv_err object_parameter_value_setvalueof_nonotify(object* x, t_atom_long ac, atom* av, char notify);
/* The owner reports that its value changed. */
KIV_EXPORT t_kiv_err object_parameter_value_changed(object* x, char notify);
KIV_EXPORT t_kiv_err object_parameter_value_changed_nonotify(object* x, char notify);

/* Settings by info index: 40 object value, 41 position, 42 host-facing value (no parameter mode
   needed), 35 the device state; other indices need parameter mode. 0, -1, -4. */
KIV_EXPORT t_kiv_err object_parameter_getinfo(object* x, t_atom_long index, t_atom_long* ac, atom** av);
/* -1 for index 35, no atoms, parameter mode off or an unnamed index; 0 without effect for a
   read-only setting. */
KIV_EXPORT t_kiv_err object_parameter_setinfo(object* x, t_atom_long index, t_atom_long ac, atom* av);

/* The write-through bit of the innermost parameter context of the parameter object (1 when
   there is none); opening a context for a setting state (-1 and 0: 2304, 1: 2305, 2: 2306,
   3: 2307, 4: 2308) and closing the innermost. */
KIV_EXPORT t_atom_long param_get_notify_state(object* param);
KIV_EXPORT void param_begin_setting_state(object* param, t_atom_long state, t_atom_long write_through);
KIV_EXPORT void param_end_setting_state(object* param);

KIV_END_C

#endif
