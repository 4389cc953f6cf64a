/* Services the patcher needs from the layers above it (styles and defaults, preferences,
   parameters, loading, the application's workspace). Each layer fills its entries at
   start-up; an empty entry means the service is absent and the patcher does without it. */
#ifndef KIV_JPATCHER_HOOKS_H
#define KIV_JPATCHER_HOOKS_H

#include "kiv/jpatcher.h"

KIV_BEGIN_C

typedef struct _jpatcher_hooks {
    /* Styles and defaults. */
    void (*initstyle)(t_jpatcher* x);
    /* 0 and the colour when the defaults hold one for the patcher class's attribute. */
    t_kiv_err (*getdefaultcolor)(t_jpatcher* x, symbol* attrname, t_jrgba* out);
    void (*defaults_attach)(t_jpatcher* x);
    void (*defaults_detach)(t_jpatcher* x);
    /* Non-zero when the object's attribute is a style attribute whose value comes from a style. */
    t_atom_long (*attr_isinherited)(void* x, symbol* attrname);
    /* Sets a new box's named style from its saved dictionary. */
    void (*style_process)(void* x, struct _dictionary* d);
    /* The patcher's own style colours into / from its saved dictionary. */
    void (*stylecolors_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*stylecolors_fromdictionary)(t_jpatcher* x, struct _dictionary* d);
    /* A style attribute of the patcher changed. */
    void (*style_attrchanged)(t_jpatcher* x, symbol* attrname);
    /* Non-zero when the attribute holds the value the defaults name for it. */
    t_atom_long (*defaults_comparevalue)(void* x, symbol* attrname);
    /* A class attribute whose prototype value came from its "defaultname". */
    void (*defaults_register)(struct kivclass* c, symbol* attrname);
    /* "defaultvaluechanged" and "defaultupdatetransaction" from a defaults object. */
    void (*defaults_notify)(t_jpatcher* x, symbol* msg, void* sender, void* data);
    /* Colour palette: 0 and the 16-bit channels of the index; the nearest index of a colour. */
    t_kiv_err (*palette_getcolor)(t_atom_long index, unsigned short* red, unsigned short* green,
                                  unsigned short* blue);
    t_atom_long (*boxcolor_rgb2index)(unsigned short red, unsigned short green, unsigned short blue);
    /* Applies the dynamic-colour part of an object's saved attribute-attributes. */
    void (*dynamiccolor_process_saved_attr_attributes)(void* x, struct _dictionary* d);
    /* Non-zero while the attribute follows its default named colour (not saved then). */
    t_atom_long (*dynamiccolor_equalsdefault)(void* x, symbol* attrname);
    /* Preferences: the default box font and the system font. */
    symbol* (*default_fontname)(void);
    double (*default_fontsize)(void);
    symbol* (*systemfontname)(void);
    /* Parameters: the snapshot list of a top patcher. */
    void (*init_snapshotlist)(t_jpatcher* x, struct _dictionary* d);
    void (*free_snapshotlist)(t_jpatcher* x);
    /* Parameters: the snapshot list into the saved dictionary; a notification from another
       object (the hub's "param_valuechanged" devalidates the current snapshot). */
    void (*snapshot_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*snapshot_notify)(t_jpatcher* x, symbol* msg, void* sender, void* data);
    /* Parameters: the patcher was saved under another file name or folder. */
    void (*snapshot_savedas)(t_jpatcher* x);
    /* Parameters: a top patcher's mappings into its saved dictionary, and back once its boxes
       are made. */
    void (*parametermap_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*parametermap_fromdictionary)(t_jpatcher* x, struct _dictionary* d);
    /* Loading: fills the patcher from its dictionary; drops it from the loadbang queue. */
    void (*fromdictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*loadbang_deleteobject)(t_jpatcher* x);
    /* Boxes and cords: follow a change of the tall-box setting / of the default cord colours. */
    void (*update_tallnewobj)(t_jpatcher* x);
    void (*update_cordcolors)(t_jpatcher* x);
    /* Views: opens the first view of a patcher made visible. */
    void (*vis)(t_jpatcher* x);
    /* Application: crash-recovery workspace. */
    void (*workspace_remove)(t_jpatcher* x);
    /* Debugger: non-zero while the message debugger holds execution in its trace loop
       (cords are then neither removed nor sent messages). */
    char (*debugger_traceloop)(void);
    /* thispatcher: the right outlet of the thispatcher serving the current message, or null. */
    void* (*thispatcher_getoutlet2)(void);
    /* Crash-recovery workspace: a top patcher was made visible; a box was made (while a
       restore runs, its subpatchers take their recorded state). */
    void (*workspace_add)(t_jpatcher* x);
    void (*workspace_recoveredits)(object* box);
    /* Box groups: written into the patcher's dictionary, and made from the pasted or loaded
       dictionary while its id changes are still known. */
    void (*boxgroups_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*boxgroups_restorefromdictionary)(t_jpatcher* x, struct _dictionary* d);
    /* Dependencies: the explicit list (and, while the patcher is saved into a folder, the
       dependency cache) into the saved dictionary; the explicit list from a loaded one. */
    void (*dependencies_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*dependencies_restorefromdictionary)(t_jpatcher* x, struct _dictionary* d);
    /* Parameters: the hub holder's "parameters" (names by box path, banks) into its saved
       dictionary; and from the loaded dictionary before its boxes are made. */
    void (*parameters_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*parameters_restorefromdictionary)(t_jpatcher* x, struct _dictionary* d);
    /* Styles: the patcher's own styles into its saved dictionary; the dictionary's "styles"
       merged into the patcher before its boxes are made. */
    void (*boxstyles_appendtodictionary)(t_jpatcher* x, struct _dictionary* d);
    void (*definestylesfromdictionary)(t_jpatcher* x, struct _dictionary* d, t_atom_long* conflict);
    /* After a conflict: a new box whose style the dictionary defines otherwise than the patcher
       takes the differences as its own values. */
    void (*applystyleconflicts)(t_jpatcher* x, struct _dictionary* d, object* box);
} t_jpatcher_hooks;

/* The installed hooks (never null). */
const t_jpatcher_hooks* jpatcher_hooks(void);
/* Replaces the hooks (null: none); the previous table is returned. */
t_jpatcher_hooks jpatcher_sethooks(const t_jpatcher_hooks* hooks);

KIV_END_C

#endif
