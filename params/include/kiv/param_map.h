/* Parameter mapping: MIDI and computer-key events drive the parameters of top-level patchers,
   mapped parameters send their values back out as MIDI, and the mappings are kept in the
   patcher and in mapping files (".kivmap"). */
#ifndef KIV_PARAM_MAP_H
#define KIV_PARAM_MAP_H

#include "kiv/jtypes.h"
#include "kiv/midi_mapping.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct _dictionary;


/* What mapping edits and files need of the program: the undoable mapping edits of the
   patcher's controller (apply 0 records an edit already made; the controller applies the
   others through the direct functions of kiv/params.h) and the file dialogs. A null member
   refuses: edits fail with -1, dialogs count as cancelled. */
typedef struct _parameter_map_hooks {
    t_kiv_err (*create)(object* patcher, struct _dictionary* d, char apply);
    t_kiv_err (*remove)(object* patcher, struct _dictionary* d, char apply);
    t_kiv_err (*update)(object* patcher, struct _dictionary* before, struct _dictionary* after);
    void (*state)(object* patcher, struct _dictionary* d);
    void (*wrapper_begin)(object* patcher, symbol* key);
    void (*wrapper_end)(object* patcher, t_atom_long cancel);
    /* 0 with a file chosen: name (MAX_FILENAME_CHARS) and folder. */
    short (*open_dialog)(char* name, short* path);
    /* 0 with a file chosen, offering the proposed name: name and folder. */
    short (*save_dialog)(const char* proposed, char* name, short* path);
} t_parameter_map_hooks;

/* Installs the hooks (copied); null clears them. */
KIV_EXPORT void parameter_map_sethooks(const t_parameter_map_hooks* hooks);

/* Makes sure the patcher's top-level patcher has a map. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_map_initpatcher(object* patcher);

/* An incoming MIDI event of a port whose mapping is on: learned and applied by every map
   (types other than note off, note on, control change and pitch bend are ignored). */
KIV_EXPORT void parameter_map_global_midievent(const t_midi_eventnotification* n);
/* A parameter of the patcher's tree changed: a MIDI-mapped one sends its value back out. */
KIV_EXPORT void parameter_map_valueof_set(object* patcher, symbol* dstname);

/* In mapping mode: the views of the patcher tree focus the box of that parameter. */
KIV_EXPORT void parameter_map_setlearning_forparameter(object* patcher, symbol* dstname);
/* A view's learning focus box changed (main thread): learning from MIDI input, which never
   reads the views, takes the focus from here on. */
KIV_EXPORT void parameter_map_learningfocus_changed(object* patcher);

/* Source names of a type: readable from machine name (the name itself for an unknown type,
   null when unreadable), machine from readable (null when unreadable), and whether an
   existing source equals a new one. */
KIV_EXPORT symbol* parameter_map_readablesrcname_fromsrcname(symbol* srctype, symbol* srcname);
KIV_EXPORT symbol* parameter_map_srcname_fromreadablename(symbol* srctype, symbol* readable);
KIV_EXPORT t_atom_long parameter_map_source_isequal(symbol* srctype, symbol* existing, symbol* fresh);
/* The highlight colour of a type: 1, or 0 for an unknown type. */
KIV_EXPORT t_atom_long parameter_map_source_colour(symbol* srctype, t_jrgba* out);

/* Undoable edits; mappings are given in their full dictionary form ("srctype", "srcname",
   "dstname", settings). */
/* Deletes the listed mappings, or all of them (count 0), as one step. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_map_deletemaps(object* patcher, t_atom_long count, struct _dictionary** maps);
/* Changes the settings of a mapping; -1 when they are the same or the names differ. */
KIV_EXPORT t_kiv_err parameter_map_updatemap(object* patcher, struct _dictionary* before, struct _dictionary* after);
/* Switches a mapping on or off, without undo. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_map_active(object* patcher, symbol* srctype, symbol* dstname, t_atom_long flag);
/* Moves a mapping to another source (a readable name) or destination (a parameter name) as one
   step. 0, or -1 when the name is refused. */
KIV_EXPORT t_kiv_err parameter_map_updatesrcdst(object* patcher, struct _dictionary* mapping, symbol* name,
                                                t_atom_long isdestination);

/* Mapping files: every mapping of the patcher's top-level patcher saved under the name (the
   extension becomes ".kivmap"; no name asks with the save dialog), or loaded from the named
   file, replacing them all as one step (no name asks with the open dialog). 0, or -1 when
   nothing was saved or loaded. */
KIV_EXPORT t_kiv_err parameter_map_savemappings(object* patcher, symbol* name);
KIV_EXPORT t_kiv_err parameter_map_loadmappings(object* patcher, symbol* name);
/* The map object of the patcher's top-level patcher (made with create); its clients hear
   "updatewindow" after changes and "updatefilter" (the type) when mapping mode starts. */
KIV_EXPORT object* parameter_map_getmap(object* patcher, t_atom_long create);
/* Copies of every mapping of the top-level patcher in full form, by type in stored order:
   a block of *count dictionaries; the caller frees each and the block. Null when there are none. */
KIV_EXPORT struct _dictionary** parameter_map_getmappings(object* patcher, t_atom_long* count);
/* The mappings of a "parameter_map" dictionary replace those of the patcher, as one step. */
KIV_EXPORT t_kiv_err parameter_map_fromdictionary(object* patcher, struct _dictionary* d);

KIV_END_C

#endif
