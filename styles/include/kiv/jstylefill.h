#pragma once
// Fills: a colour attribute that holds a solid colour or a linear gradient, described by a fill
// dictionary ("type", "color", "color1", "color2", "angle", "proportion", "pt1", "pt2",
// "autogradient"). The attribute answers four numbers to a caller asking for a colour; its
// whole fill is read and written through "<name>_dictionary" and single entries through
// "<name>_<key>". Fills are saved as flat keys "<name>_<key>".

#include "kiv/dictionary.h"
#include "kiv/jgraphics_fillspec.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* ---- fillspecs ---- */

/* Reads the dictionary into fs (a null dictionary: points not given, colours opaque black, the
   rest left alone). */
KIV_EXPORT void fillspec_fromdictionary(t_dictionary* d, t_fillspec* fs);
/* Writes the entries of fs; "pt1" and "pt2" only when the points were given. */
KIV_EXPORT void fillspec_setdictionary(const t_fillspec* fs, t_dictionary* d);
/* End points in box-relative units for an angle in degrees (y grows downwards). */
KIV_EXPORT void fillspec_pointsfromangle(t_pt* pt1, t_pt* pt2, double angle);
/* The angle in degrees [0, 360) of the line from (x1, y1) to (x2, y2), also stored in *angle. */
KIV_EXPORT double fillspec_anglefrompoints(double* angle, double x1, double y1, double x2, double y2);
/* The solid colour, or the gradient's colour at position (0 to 1, limited) from color1 to color2. */
KIV_EXPORT void fillspec_getfillcolor_atposition(const t_fillspec* fs, t_jrgba* color, double position);

/* A new dictionary holding the default gradient. */
t_dictionary* fill_newdefaultgradient(void);

/* ---- fill attributes ---- */

/* Gives the class attribute fill support and its companion attributes; flags bit 0 makes
   fill_jsave the class's "jsave" (an existing one runs first as "jsave_internal"). */
KIV_EXPORT void class_attr_setfill(struct kivclass* c, const char* name, t_atom_long flags);
/* The attribute's "fill" attribute-attribute (0 when none). */
KIV_EXPORT t_atom_long object_attr_getfill(void* obj, symbol* name);
/* 0 and the fill read into fs; -1, fs untouched, when the attribute yields no fill. */
KIV_EXPORT t_kiv_err object_attr_getfillspec(void* obj, symbol* name, t_fillspec* fs);
/* 0 and the fill's colour at position; -1, color untouched, without a fill. */
KIV_EXPORT t_kiv_err object_attr_getfillcolor_atposition(void* obj, const char* name, t_jrgba* color,
                                                         double position);
/* Sets one entry of the object's fill; the fill becomes the object's own. */
KIV_EXPORT t_kiv_err object_style_setfillattribute(void* obj, symbol* name, symbol* key, t_atom_long argc,
                                                   atom* argv);

/* Fill values of an object in the style chain: four atoms give "color", else one atom holding
   the dictionary; -1 when the object holds no fill. */
t_kiv_err object_style_fill_getvalueof(void* obj, symbol* name, t_atom_long* ac, atom** av);
/* A dictionary (one atom, or "dictionary" and a registered name) or a solid colour. */
void object_style_fill_setvalueof(void* obj, symbol* name, t_atom_long ac, atom* av);

/* Entry companions ("fill_dictattrname", "fill_dictentryname"). */
t_kiv_err fill_dictattr_getter(void* obj, void* attr, t_atom_long* ac, atom** av);
t_kiv_err fill_dictattr_setter(void* obj, void* attr, t_atom_long ac, atom* av);
/* Whole-fill companion. The setter runs on the main thread; with guard set, a dictionary
   given while a box of an older file is made from its saved entry is ignored. */
t_kiv_err object_attr_getfilldictionary(void* obj, void* attr, t_atom_long* ac, atom** av);
t_kiv_err object_attr_setfilldictionary(void* obj, void* attr, t_atom_long ac, atom* av);
t_kiv_err object_attr_setfilldictionary_check(void* obj, void* attr, atom* argv, t_atom_long guard);

/* ---- flat keys ---- */

/* Each entry except "dynamiccolor" into target under "<name>_<key>". */
KIV_EXPORT void fill_appendtodictionary(t_dictionary* filldict, symbol* name, t_dictionary* target);
/* Sets the entries the object's current fill has from the flat keys in source. */
KIV_EXPORT void fill_fromdictionary(void* obj, symbol* name, t_dictionary* source, t_atom_long guard);
/* "jsave" of classes set up with flags bit 0: own, non-default fills as flat keys. */
void fill_jsave(void* obj, t_dictionary* d);
/* 1 when the flat "bgfillcolor_" keys are the older default gradient. */
KIV_EXPORT t_atom_long fill_iskiv7default(t_dictionary* d);

/* Installs the fill code in the style setter and getter; idempotent. */
void fill_init(void);

KIV_END_C

#ifdef __cplusplus
namespace juce {
class FillType;
}
/* The fill read from the dictionary for the box (x, y, w, h); the dictionary's "width" and
   "height" entries, when present, replace w and h. */
void jgraphics_filltype_from_dictionary(t_dictionary* d, double x, double y, double w, double h,
                                        juce::FillType& fill);
#endif
