/* Conversions between attribute or dictionary values (lists of float atoms) and colours,
   rectangles and points; the sixteen-colour box palette; the version stamp of patcher
   dictionaries. All return 0 on success unless said otherwise. */
#ifndef KIV_JCONVERT_H
#define KIV_JCONVERT_H

#include "kiv/export.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _dictionary;

/* -1 for a null object, a null out place or a value that is not exactly 4 (or 2) atoms. */
KIV_EXPORT t_kiv_err object_attr_getcolor(void* x, symbol* name, t_jrgba* out);
KIV_EXPORT t_kiv_err object_attr_setcolor(void* x, symbol* name, const t_jrgba* c);
KIV_EXPORT t_kiv_err object_attr_get_rect(void* x, symbol* name, t_rect* out);
KIV_EXPORT t_kiv_err object_attr_set_rect(void* x, symbol* name, const t_rect* r);
KIV_EXPORT t_kiv_err object_attr_getpt(void* x, symbol* name, t_pt* out);
KIV_EXPORT t_kiv_err object_attr_setpt(void* x, symbol* name, const t_pt* p);
KIV_EXPORT t_kiv_err object_attr_getsize(void* x, symbol* name, t_size* out);
KIV_EXPORT t_kiv_err object_attr_setsize(void* x, symbol* name, const t_size* s);
/* Does nothing for a null object or name. */
KIV_EXPORT void object_attr_set_xywh(void* x, symbol* name, double x0, double y0, double w, double h);
/* -1 with fewer than 4 atoms; else the first four are red, green, blue, alpha. */
KIV_EXPORT t_kiv_err jrgba_attr_set(t_jrgba* c, t_atom_long ac, const atom* av);

/* Four float atoms. */
KIV_EXPORT void jrgbatoatoms(const t_jrgba* c, atom* av);
/* 0 atoms: 0 0 0 1; 1: r 0 0 1; 2: r g 0 1; 3: r g b 1; 4 or more: r g b a. */
KIV_EXPORT void atomstojrgba(t_atom_long ac, const atom* av, t_jrgba* c);

KIV_EXPORT t_kiv_err dictionary_appendjrgba(struct _dictionary* d, symbol* key, const t_jrgba* c);
/* A missing key copies the default and returns the dictionary's error. */
KIV_EXPORT t_kiv_err dictionary_getdefjrgba(struct _dictionary* d, symbol* key, t_jrgba* c, const t_jrgba* def);
KIV_EXPORT t_kiv_err dictionary_appendtrect(struct _dictionary* d, symbol* key, const t_rect* r);
/* -1 and the rectangle untouched when the entry holds fewer than four values. */
KIV_EXPORT t_kiv_err dictionary_gettrect(struct _dictionary* d, symbol* key, t_rect* r);
KIV_EXPORT t_kiv_err dictionary_appendtpt(struct _dictionary* d, symbol* key, const t_pt* p);
/* -1 when the entry holds fewer than two values. */
KIV_EXPORT t_kiv_err dictionary_gettpt(struct _dictionary* d, symbol* key, t_pt* p);

/* Palette colour 1 to 16; any other index gives colour 1. */
KIV_EXPORT void set_jrgba_from_boxcolor_index(t_atom_long index, t_jrgba* c);
/* The palette service's colour for the index (16-bit channels), alpha 1. */
KIV_EXPORT void set_jrgba_from_palette_index(t_atom_long index, t_jrgba* c);
/* The palette service's nearest index for the colour (0 without the service). */
KIV_EXPORT t_atom_long get_boxcolor_index_from_jrgba(const t_jrgba* c);

/* Appends "appversion" (major, minor, revision, architecture "x64", modernui 1); -1 when it
   could not be made. */
KIV_EXPORT t_kiv_err jpatcher_appendappversiontodictionary(struct _dictionary* d);
/* A new dictionary: major 5, minor 0, revision 0, architecture "x86". */
KIV_EXPORT struct _dictionary* jpatcher_fallback_version(void);
/* With null, the patcher dictionary of the load in progress ("#PD"); 1 when there is none.
   0 without "appversion"; else its "modernui" (0 when absent). */
KIV_EXPORT t_atom_long jpatcher_dictionary_modernui(struct _dictionary* d);
/* The "appversion" major of the load in progress, else the program's own major version. */
KIV_EXPORT t_atom_long jpatcher_dictionary_version(void);
/* The system font's name quoted for message text (a static buffer), and as a symbol. */
KIV_EXPORT const char* systemfontname(void);
KIV_EXPORT symbol* systemfontsym(void);
/* Makes ".json" a known JSON file suffix through the application object, once it exists. */
KIV_EXPORT void jpatcher_registerfileformats(void);
/* Increments the program-wide send-context counter; the new value. */
KIV_EXPORT t_atom_long jpatcher_inc_kivsendcontext(void);

KIV_END_C

#endif
