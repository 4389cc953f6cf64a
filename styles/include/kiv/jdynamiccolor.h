#pragma once
// Dynamic colours: colour attributes that follow a named interface colour. A class names the
// colour each attribute follows by default ("dynamiccolor_default"); each object keeps, per
// attribute, whether it follows, which colour, and the regular colour used when it does not.
// The choice is saved as the attribute's attribute-attribute "expression" ("themecolor.<id>").

#include "kiv/dictionary.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* Flags of class_attr_dynamiccolor_init. */
enum {
    DYNAMICCOLOR_BUILDALL = 1, /* every possible attribute gets an entry when loaded */
    DYNAMICCOLOR_HOSTONLY = 2  /* the attribute is dynamic only inside the host or a device */
};

/* Declares a class attribute that has "dynamiccolor_default" as a dynamic colour; -1 when the
   class lacks it or it is an alias. */
KIV_EXPORT t_kiv_err class_attr_dynamiccolor_init(struct kivclass* c, symbol* attr, t_atom_long flags);

KIV_EXPORT t_atom_long object_attr_dynamiccolor_supported(void* x, symbol* attr);
/* The followed name for an object; null without "dynamiccolor_default"; the empty symbol
   when the style machinery or the host decides. host: >0 in the host, 0 not, <0 find out. */
symbol* object_attr_dynamiccolor_getdefault_ext_plus(void* x, symbol* attr, t_atom_long* has, t_atom_long* kind,
                                                     t_atom_long host);
KIV_EXPORT symbol* object_attr_dynamiccolor_getname(void* x, symbol* attr);
/* Stores the name (a label becomes its colour's id); neither turns on nor applies. */
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_setname(void* x, symbol* attr, symbol* name);
KIV_EXPORT t_atom_long object_attr_dynamiccolor_geton(void* x, symbol* attr);
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_seton(void* x, symbol* attr, t_atom_long on);
/* The regular colour as four new float atoms; -1 without an entry, -4 when out of memory. */
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_getregular(void* x, symbol* attr, t_atom_long* ac, atom** av);
/* Sets the regular colour and makes the attribute the object's own. */
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_setregular(void* x, symbol* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_jrgba object_attr_dynamiccolor_getregularrgba(void* x, symbol* attr);
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_setregularrgba(void* x, symbol* attr, const t_jrgba* color);
/* The followed colour's label (else its id); null when it is no known colour. */
KIV_EXPORT symbol* object_attr_dynamiccolor_gethumanname(void* x, symbol* attr);
symbol* dynamiccolor_colorname_to_humanname(symbol* id);
symbol* dynamiccolor_humanname_to_colorname(symbol* label);
void dynamiccolor_rgba_from_colorname(t_jrgba* color, symbol* id);
/* Makes the attribute follow its colour, or take its regular colour. */
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_apply(void* x, symbol* attr);
/* Non-zero when one symbol atom made the attribute dynamic (the colour setters ask first). */
KIV_EXPORT t_atom_long object_attr_dynamiccolor_setsym_setup(void* x, void* attr, t_atom_long ac, atom* av);
/* The per-object message named like the attribute: one symbol follows that colour, numbers
   set the regular colour and stop following. */
KIV_EXPORT void object_attr_dynamiccolor_setter_override(void* x, symbol* attr, t_atom_long ac, atom* av);
/* True while the attribute follows its default colour (savers leave it out). */
KIV_EXPORT t_atom_long object_attr_dynamiccolor_equalsdefault(void* x, symbol* attr);
/* Regular colour, default name, 1; -1 without a default name. */
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_getdefaultatoms(void* x, symbol* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err object_attr_dynamiccolor_getatomsforinspector(void* x, symbol* attr, t_atom_long* ac,
                                                                   atom** av);
/* Before saved attribute-attributes are applied: allocates the dynamic ones named in d (the
   saved attribute-attributes, or a dictionary holding them under "saved_attribute_attributes"). */
void dynamiccolor_process_saved_attr_attributes(void* x, t_dictionary* d);
/* After a box applied its dictionary: follows or stops following by the saved colours. */
KIV_EXPORT void object_dynamiccolor_postprocess(void* x, t_dictionary* d);

/* Host questions: whether an object runs inside the host sequencer or a device, and the host's
   legacy value of a colour (name without its "arvo_" prefix). Empty entries answer no. */
typedef struct _dynamiccolor_hooks {
    t_atom_long (*is_in_host)(void* x);
    t_atom_long (*is_in_device)(void* x);
    t_kiv_err (*legacy_rgba)(symbol* name, t_jrgba* out);
} t_dynamiccolor_hooks;

t_dynamiccolor_hooks dynamiccolor_sethooks(const t_dynamiccolor_hooks* hooks);
/* Never inside the host on this system unless a hook says so. */
KIV_EXPORT t_atom_long object_is_in_Arvo(void* x);
t_atom_long object_is_in_device(void* x);

/* Installs dynamic colours where the style setter, the colour setter of the drawing layer and
   the patcher layer ask for them. */
void dynamiccolor_init(void);

KIV_END_C
