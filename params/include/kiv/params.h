/* Parameters: objects in parameter mode, the questions the editor asks about parameter boxes,
   and the mapping mode of top-level patchers. */
#ifndef KIV_PARAMS_H
#define KIV_PARAMS_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/param_class.h"
#include "kiv/param_owner.h"

KIV_BEGIN_C

struct kivclass;
struct _dictionary;

/* Sets up the parameter classes and the mapping registry. 0. */
KIV_EXPORT t_kiv_err parameter_init(void);

/* The attribute name of a parameter info index; the empty symbol for an index outside the
   table or before parameter_init. */
KIV_EXPORT symbol* object_parameter_type2symbol(t_atom_long index);
/* The info index of a parameter attribute name; -1 for other names. */
KIV_EXPORT t_atom_long object_parameter_symbol2type(symbol* name);

/* The hub of a hub-holding patcher, or null (hubs are made by the patchers that hold them). */
KIV_EXPORT object* parameter_get_hub_for_patcher(object* patcher, t_atom_long create);
/* The plug device that stands for the device the object runs in: its patcher's answer to
   "getplugdevice", else the current project's; null in *out when there is none. */
KIV_EXPORT void object_parameter_getplugdevice(object* x, object** out);

/* Whether the plug device stands for a device of the host sequencer (class "arvoowner" or
   "jqv_device"); whether the object's plug device does. */
KIV_EXPORT t_atom_long param_plugdevice_is_Arvo(object* device);
KIV_EXPORT t_atom_long object_parameter_is_in_Arvo(object* x);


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

/* The parameter's long name: the unique name mappings and the hub know it by. A parameter
   without one takes its box's scripting name, else a name made unique among the patcher's
   boxes from its class name. Null unless the box's object is a usable parameter. */
KIV_EXPORT symbol* parameter_api_getparamname(object* patcher, object* box);
/* The box in the patcher's top-level tree whose parameter has that long name; null for an
   empty name or a name no box has. */
KIV_EXPORT object* parameter_api_box_fromparamname(object* patcher, symbol* name);

/* A usable parameter of the patcher's top-level tree by long name. */
typedef struct _parameter_api_info {
    object* owner;
    symbol* longname;
    symbol* shortname;
    t_atom_long type;
    double minimum;
    double maximum;
} t_parameter_api_info;
/* 0 with the record filled; -1 without such a parameter. */
KIV_EXPORT t_kiv_err parameter_api_getinfo(object* patcher, symbol* name, t_parameter_api_info* info);
/* Nonzero when the tree has a usable parameter of that long name. */
KIV_EXPORT t_atom_long parameter_api_verify_paramname(object* patcher, symbol* name);
/* Sets the value in the object's units (a value within 2^-23 of an integer is that integer):
   0, or -1 without such a parameter. */
KIV_EXPORT t_kiv_err parameter_api_setvalue(object* patcher, symbol* name, void* ignored, atom* value);
/* One float atom: the value in the object's units, or normalised to 0..1. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_api_getvalue(object* patcher, symbol* name, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err parameter_api_getnormalizedvalue(object* patcher, symbol* name, t_atom_long* ac, atom** av);

/* Stored mappings of the top-level patcher (one per source type and parameter). */
/* 1 when the patcher has a mapping of that source type for the parameter, else 0. */
KIV_EXPORT t_atom_long parameter_map_ismapped(object* patcher, symbol* type, symbol* dstname);
/* The number of parameters mapped from that source type; 0 without a map. */
KIV_EXPORT t_atom_long parameter_map_mapcount_forsource(object* patcher, symbol* type);
/* Deletes that mapping as one undoable step through the patcher's controller: the
   controller's result; -1 without a patcher or map; 255 when there is no such mapping. */
KIV_EXPORT t_kiv_err parameter_map_deletemap_forsource(object* patcher, symbol* type, symbol* dstname);

/* What the controller calls to apply mapping edits, without undo. A mapping dictionary holds
   "srctype", "srcname", "dstname", "min", "raz" and the optional settings. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_map_docreate_direct(object* patcher, struct _dictionary* d);
KIV_EXPORT t_kiv_err parameter_map_dodelete_direct(object* patcher, struct _dictionary* d);
KIV_EXPORT t_kiv_err parameter_map_doupdate_direct(object* patcher, struct _dictionary* before,
                                                   struct _dictionary* after);
/* The "parameter_map" entry of a top-level patcher's saved dictionary: written when the
   patcher has mappings; read back replacing every mapping (with check set, mappings of
   parameters no box has are dropped). A subpatcher writes and reads nothing. */
KIV_EXPORT void parameter_map_appendtodictionary(object* patcher, struct _dictionary* d);
KIV_EXPORT t_kiv_err parameter_map_fromdictionary_direct(object* patcher, struct _dictionary* d,
                                                         t_atom_long check);

KIV_END_C

#endif
