/* The host sequencer's colour table: 71 named colours with their defaults, which parameter
   boxes, their context menus and the colour popup's host palettes read. */
#ifndef KIV_PARAM_COLORS_H
#define KIV_PARAM_COLORS_H

#include "kiv/dictionary.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* 71 (the aliases of the theme's colours are read on first call). */
KIV_EXPORT long arvo_default_color_count(void);
/* Row n's name; the empty string outside 0 to 70. */
KIV_EXPORT const char* arvo_default_color_string(long n);
/* Row n's name as a symbol; the empty symbol outside 0 to 70. */
KIV_EXPORT symbol* arvo_default_color_symbol(long n);
/* "arvo_" and row n's name, the theme colour that follows it; the empty string outside 0 to 70. */
KIV_EXPORT const char* arvo_default_dynamic_color_string(long n);
/* Row n's colour (0 0 0 0 outside 0 to 70), into out; returns out. */
KIV_EXPORT t_jrgba* arvo_default_color_rgba(t_jrgba* out, long n);
/* The host colour of that name (with or without the "arvo_" prefix, or the label of its
   theme colour once the aliases are read) into out: 0; -1 when the name is no host colour
   (out then opaque, red, green and blue unchanged). The object is not read. */
KIV_EXPORT t_kiv_err object_parameter_color_get(object* ignored, symbol* name, t_jrgba* out);

/* The one "param_global" object (made on first use, bound to "param_global_instance"). Its
   method "colors_changed" takes a dictionary of host colours (name to 1 to 4 numbers), which
   lookups answer from then on; "colors_changed_remote" takes them from the content of the
   message the remote-object server is serving; "index_to_colorname" and "colorname_to_index"
   read the table. */
KIV_EXPORT object* param_global_getinstance(void);
KIV_EXPORT void param_global_colors_changed(object* global, t_dictionary* d);
/* Row n's name, null outside 0 to 70; a name's row, -1 for a name that is no row. */
symbol* param_global_index_to_colorname(long n);
long param_global_colorname_to_index(symbol* name);
/* Applies every row's default as the host's colours. */
KIV_EXPORT void param_global_initializecolors(void);
/* Forgets the host's colours and unbinds "arvo_current_colors": lookups answer the defaults
   until colours arrive again. */
void param_global_reset_current_colors(void);
/* Where each host colour received goes as the theme colour "arvo_" and its name (the program
   sets the styles layer's setter; null sets none). */
typedef t_kiv_err (*t_param_theme_colour_setter)(symbol* name, const t_jrgba* rgba);
void param_global_set_theme_colour_setter(t_param_theme_colour_setter fn);
/* What the theme gives the host colour table; the program installs it (null: none). Every
   entry may be null. */
typedef struct _param_theme_services {
    /* Every theme colour name; the caller frees the array. */
    void (*getnames)(t_atom_long* count, symbol*** names);
    /* A theme colour's display label, or null. */
    symbol* (*label)(symbol* name);
    /* A new "defaults" object, which the registered defaults are written to. */
    object* (*defaults_new)(void);
    /* Begins (1) or ends (0) a batch of default-value changes on it. */
    void (*defaults_transaction)(object* defaults, long begin);
    /* Makes the object's attribute follow its style (1) or not (0). */
    void (*attr_setinherited)(object* x, symbol* attr, long inherited);
} t_param_theme_services;
/* Installs the services; the aliases of theme colour names and labels are read again on next
   use, and a defaults object made with the previous services is freed. */
void param_global_set_theme_services(const t_param_theme_services* services);
/* The defaults object (made on first need; null without services) and the style-override
   object (null until set), which "getdefaults" and "getstyleoverride" answer. */
object* param_global_getdefaults(void);
object* param_global_getstyleoverride(void);
void param_global_setstyleoverride(object* style);
/* A default (by attribute name) that follows a host colour: each time colours arrive it is
   written, in one defaults transaction, to the defaults object (flag 1: to the style-override
   object, the attribute then no longer inherited); one whose colour is missing is reported on
   the console. */
void param_global_register_default(symbol* defaults_name, symbol* attr, symbol* colour, long flags);
void param_global_unregister_default(symbol* attr);

KIV_END_C

#endif
