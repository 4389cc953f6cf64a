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

/* The owner's current value becomes its parameter's initial value. 0, or -1 when parameter
   mode is off. */
KIV_EXPORT t_kiv_err object_parameter_current_to_initial(object* x);
/* The display text of a host-facing value: a new 256-byte block in *out (the caller frees it),
   else the parameter's own buffer; a display text's value. 0, or -1 when parameter mode is
   off. */
KIV_EXPORT t_kiv_err object_parameter_string_get(object* x, char** out, double value);
KIV_EXPORT t_kiv_err object_parameter_stringtovalue(object* x, double* out, const char* text);

/* Settings by info index: 40 object value, 41 position, 42 host-facing value (no parameter mode
   needed), 35 the device state; other indices need parameter mode. 0, -1, -4. */
KIV_EXPORT t_kiv_err object_parameter_getinfo(object* x, t_atom_long index, t_atom_long* ac, atom** av);
/* -1 for index 35, no atoms, parameter mode off or an unnamed index; 0 without effect for a
   read-only setting. */
KIV_EXPORT t_kiv_err object_parameter_setinfo(object* x, t_atom_long index, t_atom_long ac, atom* av);

/* What object_parameter_notify found: the info index of the changed setting (-1 for none) and
   its atoms, which the caller frees. */
typedef struct _param_notify_record {
    t_atom_long index;
    t_atom_long ac;
    atom* av;
} t_param_notify_record;
/* For owners that listen to their parameter object: 1 when the notification was a change of a
   parameter setting ("attr_modified", the owner's "_" twin of the setting touched) or of the
   host device's state ("devicestatechanged": index 35); else 0. */
KIV_EXPORT t_atom_long object_parameter_notify(object* x, symbol* sender_name, symbol* message, void* sender,
                                              void* data, t_param_notify_record* record);

/* Parameter mode on, a parameter object and: it is initialized; its order (else 0); it is an
   automated Float, Int or Enum with a host index. */
KIV_EXPORT t_atom_long object_parameter_is_initialized(object* x);
KIV_EXPORT t_atom_long object_parameter_get_order(object* x);
KIV_EXPORT t_atom_long object_parameter_is_automated(object* x);
/* The hub of the object's (or patcher's) hub holder, none made; null without one. */
KIV_EXPORT object* object_parameter_get_hub(object* x);
/* Asks the hub for the focus on the parameter: 0, or -1 outside parameter mode or without hub. */
KIV_EXPORT t_kiv_err object_parameter_wants_focus(object* x);
/* The info-view title: the owner's "annotation_name", else the parameter's long name, else the
   box's description; null without a box. */
KIV_EXPORT symbol* object_parameter_get_effective_annotation_name(object* x, char* visible);
/* Whether a parameter context of the end of a preset restore is open on the object. */
KIV_EXPORT t_atom_long object_parameter_is_in_endrestorepreset(object* x);
/* Whether the object's plug device is a kiv~ device's. */
KIV_EXPORT t_atom_long object_parameter_is_in_kivtilde(object* x);
/* The host device's context menu for an automated parameter: its items (count 0 without),
   and the action chosen. */
KIV_EXPORT t_kiv_err object_parameter_getcontextmenuitems(object* x, t_atom_long* count, atom** items, void* data);
KIV_EXPORT t_kiv_err object_parameter_contextaction(object* x, void* action);
/* Tells the plug-in edition's kernel object to clear the help text of the device under the
   mouse. */
KIV_EXPORT void object_parameter_arvoinfo_clear(void);

/* The write-through bit of the innermost parameter context of the parameter object (1 when
   there is none); opening a context for a setting state (-1 and 0: 2304, 1: 2305, 2: 2306,
   3: 2307, 4: 2308) and closing the innermost. */
KIV_EXPORT t_atom_long param_get_notify_state(object* param);
KIV_EXPORT void param_begin_setting_state(object* param, t_atom_long state, t_atom_long write_through);
KIV_EXPORT void param_end_setting_state(object* param);

KIV_END_C

#endif
