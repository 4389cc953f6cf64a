/* Parameters: objects in parameter mode, the questions the editor asks about parameter boxes,
   and the mapping mode of top-level patchers. */
#ifndef KIV_PARAMS_H
#define KIV_PARAMS_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct kivclass;

/* Sets up the parameter classes and the mapping registry. 0. */
KIV_EXPORT t_kiv_err parameter_init(void);

/* Gives a box class parameter support: the attributes "parameter_enable" and
   "parameter_mappable". 0; -2 without a class. */
KIV_EXPORT t_kiv_err class_parameter_init(struct kivclass* c);

/* Nonzero when the object is in parameter mode and has a usable parameter (type Float, Int or
   Enum, not switched off). */
KIV_EXPORT t_atom_long object_parameter_is_parameter(object* x);
/* The object's parameter type: 0 Float, 1 Int, 2 Enum, 3 Blob; -1 without a parameter. */
KIV_EXPORT t_atom_long object_parameter_gettype(object* x);

/* Whether the box's object is a usable parameter; 0 when either argument is null. */
KIV_EXPORT t_atom_long parameter_api_objectisparameter(object* patcher, object* box);
/* Whether the box can be mapped: a usable parameter whose "parameter_mappable" is on, or, with
   candidates allowed, an object that could be switched into parameter mode. */
KIV_EXPORT t_atom_long parameter_api_objectismappable(object* patcher, object* box, t_atom_long candidates);
/* 3 a parameter whose "parameter_enable" the user sees, 1 a parameter whose "parameter_enable"
   is hidden, 2 an object that can be switched into parameter mode, 0 otherwise. */
KIV_EXPORT t_atom_long parameter_api_getparameterenablestate(object* patcher, object* box);

/* The mapping source types "midi" and "key". */
/* Switches the mapping mode of the patcher's top-level patcher on for the type, or off; every
   view of that patcher tree hears "mappingenabled" (flag, type, colour). 0; -1 without a
   patcher, or when switching on an unknown type. */
KIV_EXPORT t_kiv_err parameter_map_mappingenabled(object* patcher, symbol* type, t_atom_long enable);
/* 1 with the learned type when the top-level patcher is in mapping mode; else 0 with the empty
   symbol. */
KIV_EXPORT t_atom_long parameter_map_ismapping(object* patcher, symbol** type);

KIV_END_C

#endif
