#pragma once
// RGBA colours: the small value functions, colour arithmetic for drawing (contrast, shades,
// blends, hue/saturation/brightness, hexadecimal text) and the accessors that classes install
// as getter and setter of their colour attributes.

#include "kiv/jgraphics_types.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Value functions: no clamping, no range checks. */
KIV_EXPORT void jrgba_set(t_jrgba* color, double red, double green, double blue, double alpha);
/* Does nothing when either pointer is null. */
KIV_EXPORT void jrgba_copy(t_jrgba* dst, const t_jrgba* src);
/* 1 when both are non-null and all four components compare equal (NaN never does), else 0. */
KIV_EXPORT t_atom_long jrgba_compare(const t_jrgba* a, const t_jrgba* b);
/* Four float atoms into caller storage of four atoms. */
KIV_EXPORT void jrgba_to_atoms(const t_jrgba* color, atom* atoms);
/* Red, green, blue and (with four or more atoms) alpha, else alpha 1; -1 with fewer than three
   atoms, leaving the colour alone. */
KIV_EXPORT t_kiv_err atoms_to_jrgba(t_atom_long argc, const atom* argv, t_jrgba* color);

/* Colour arithmetic. Inputs are taken as 8-bit colours (clamped) and results are 8-bit colours
   (multiples of 1/255); result and input may be the same record. */
KIV_EXPORT void jgraphics_jrgba_contrasting(t_jrgba* result, const t_jrgba* color, double amount);
/* A colour that contrasts with both. */
KIV_EXPORT void jgraphics_jrgba_contrastwith(t_jrgba* result, const t_jrgba* color1, const t_jrgba* color2);
KIV_EXPORT void jgraphics_jrgba_darker(t_jrgba* result, const t_jrgba* color, double amount);
KIV_EXPORT void jgraphics_jrgba_brighter(t_jrgba* result, const t_jrgba* color, double amount);
/* Top composited over bottom; a top of alpha 0 gives bottom exactly as it is. */
KIV_EXPORT void jgraphics_jrgba_overlay(t_jrgba* result, const t_jrgba* bottom, const t_jrgba* top);
/* proportion 0 gives color1, 1 gives color2. */
KIV_EXPORT void jgraphics_jrgba_interpolate(t_jrgba* result, const t_jrgba* color1, const t_jrgba* color2,
                                            double proportion);
/* Hue, saturation and brightness, each 0 to 1. */
KIV_EXPORT void jgraphics_jrgba_gethsb(const t_jrgba* color, double* hue, double* saturation, double* brightness);
KIV_EXPORT void jgraphics_jrgba_fromhsb(t_jrgba* result, double hue, double saturation, double brightness,
                                        double alpha);
/* Brighter by amount when amount > 0, else darker by -amount; in place. */
KIV_EXPORT void jgraphics_jrgba_set_brightness(t_jrgba* color, double amount);
/* Upper-case hexadecimal "RRGGBB", or "AARRGGBB" with includealpha non-zero, in a buffer of the
   calling thread that the next call on that thread overwrites. */
KIV_EXPORT const char* jgraphics_jrgba_tohexstring(const t_jrgba* color, t_atom_long includealpha);
/* Limits each component to [0, 1] in place, in double precision. */
KIV_EXPORT void jgraphics_clip_rgba(t_jrgba* color);

/* Colour attribute accessors: the value is four doubles at the attribute's byte offset. */
/* Asked first by jgraphics_attr_setrgba; non-zero when it took the value (a named colour). */
typedef t_atom_long (*jgraphics_attr_setrgba_hook)(void* x, void* attr, t_atom_long argc, atom* argv);
/* Installs that hook (null: none). */
KIV_EXPORT void jgraphics_attr_setrgba_sethook(jgraphics_attr_setrgba_hook hook);
/* Missing atoms give (0, 0, 0, 1) from the left; 0, or the result of a set forwarded to a styled
   attribute named by the attribute's "alias". */
KIV_EXPORT t_kiv_err jgraphics_attr_setrgba(void* x, void* attr, t_atom_long argc, atom* argv);
/* Four float atoms (an array is allocated when none is passed); -1 without object or offset, or
   when the caller's array holds fewer than four atoms. */
KIV_EXPORT t_kiv_err jgraphics_attr_getrgba(void* x, void* attr, t_atom_long* argc, atom** argv);
/* Integer red, green, blue (0 to 255, missing ones 0), alpha 1: set on the attribute named by
   "stylealias", else stored as by jgraphics_attr_setrgba. */
KIV_EXPORT t_kiv_err jgraphics_attr_setrgb_alias(void* x, void* attr, t_atom_long argc, atom* argv);

KIV_END_C
