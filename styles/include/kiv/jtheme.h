#pragma once
// Colour themes: the interface colours file and theme files (one JSON format: "colors", an
// array of colour entries, and "styledefaults"), the themes found in the "themes" folders, the
// "colortheme" and "followarvotheme" settings, and the themecolor box.

#include "kiv/dictionary.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Flags of loading and saving. */
enum {
    JCOLOR_THEME_STYLEDEFAULTS = 2, /* read or write "styledefaults" */
    JCOLOR_THEME_NOTHEMECOLORS = 4  /* leave out colours of the category "Kiv Theme Colors" */
};

/* Where the style default colours are read and written; empty entries skip them. */
typedef struct _jcolor_theme_hooks {
    void (*styledefaults_fromdictionary)(t_dictionary* d);
    void (*styledefaults_appendtodictionary)(t_dictionary* d);
} t_jcolor_theme_hooks;

/* Replaces the hooks (null: none); the previous table is returned. */
t_jcolor_theme_hooks jcolor_theme_sethooks(const t_jcolor_theme_hooks* hooks);

/* Reads the interface colours file: every entry creates its colour, then the style defaults. */
t_kiv_err jcolor_interface_fromfile(const char* file, short folder);
/* Reads a theme: every entry updates (or creates, hidden) its colour. With
   JCOLOR_THEME_STYLEDEFAULTS the result is 0 only when the file has "styledefaults";
   otherwise 0 only when it has "colors". A file that cannot be read gives the reader's error. */
t_kiv_err jcolor_loadtheme(const char* file, short folder, t_atom_long flags);
/* The current colours in the file format, ids in byte order; null when there are none. */
t_dictionary* jcolor_create_current_theme_dictionary(t_atom_long flags);
/* Writes that dictionary as JSON; -1 when there are no colours, else the writer's result. */
t_kiv_err jcolor_savetheme(const char* file, short folder, t_atom_long flags);

/* Start-up with the "interfaces" folder: registers the themecolor box, lists the themes of
   its "themes" folder, loads "default.kivtheme" from there and sets up the settings with the
   program's command line. */
void jcolor_initthemes(short interfaces, const char* commandline);
/* The listed themes: count, and name and folder of one (0 and null/0 out of range). */
t_atom_long jcolor_theme_count(void);
symbol* jcolor_theme_name(t_atom_long index, short* folder);
/* The theme names joined by single blanks in a new block (sysmem_freeptr), or null for none. */
void jcolor_theme_getenumstring(char** text);
/* What the application's "loadtheme" does: the file (default "default.kivtheme") from the
   application's "themes" folder, with the style defaults; the load's result. */
t_kiv_err jcolor_theme_loadnamed(const char* file);

/* "colortheme": one symbol atom. */
t_kiv_err jcolor_attr_gettheme(void* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err jcolor_attr_settheme(void* x, void* attr, t_atom_long ac, atom* av);
/* "followarvotheme": one integer atom; 2 or more loads "followarvotheme.kivtheme" from the
   settings folder and sends the application object "refresh". */
t_kiv_err jcolor_attr_getfollowarvotheme(void* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err jcolor_attr_setfollowarvotheme(void* x, void* attr, t_atom_long ac, atom* av);
/* Applies the stored "followarvotheme" at start-up: 2 or more sets it again; 1 loads the
   file and refreshes only when the command line holds "/sms ". */
void jcolor_theme_initpreferences(const char* commandline);

/* The themecolor box class ("box" namespace); idempotent. */
void themecolor_initclass(void);

KIV_END_C
