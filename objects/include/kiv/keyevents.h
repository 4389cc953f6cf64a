/* Key events of patcher views, the font map and the shortcut list of the application object. */
#ifndef KIV_KEYEVENTS_H
#define KIV_KEYEVENTS_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* The kernel's modifier flags of key and mouse events. On Linux the program maps the keys as
   follows: Ctrl is command (1), Shift is shift (2), Alt is option (8), the Super (Meta) key is
   control (4), Caps Lock is caps lock (256); the right button is the popup click (128). */
enum {
    KIV_MOD_COMMAND = 1,
    KIV_MOD_SHIFT = 2,
    KIV_MOD_CONTROL = 4,
    KIV_MOD_OPTION = 8,
    KIV_MOD_LEFTBUTTON = 16,
    KIV_MOD_RIGHTBUTTON = 32,
    KIV_MOD_MIDDLEBUTTON = 64,
    KIV_MOD_POPUP = 128,
    KIV_MOD_CAPSLOCK = 256,
    KIV_MOD_REPEAT = 512
};

/* The data of the "key" and "keyup" notifications of the object bound to "##eventnotifier##". */
typedef struct t_keyevent {
    t_atom_long character;
    t_atom_long keycode;  /* the platform's code; -1 when there is none */
    t_atom_long modifiers; /* KIV_MOD_ flags */
    t_atom_long independent;
} t_keyevent;

/* Flag of kiv_unicodekeydown_flags: notify the event listeners only. */
enum { KIV_KEYEVENT_LISTENERS_ONLY = 1 };

/* A key press: notifies the event listeners, then sends through every key box (not for a
   repeat). 1 when the key was reported, 0 when no key box was ever made. */
KIV_EXPORT t_atom_long kiv_unicodekeydown(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                          t_atom_long independent);
KIV_EXPORT t_atom_long kiv_unicodekeydown_flags(t_atom_long character, t_atom_long keycode,
                                                t_atom_long modifiers, t_atom_long independent, t_atom_long flags);
/* A key release, through the keyup boxes. */
KIV_EXPORT t_atom_long kiv_unicodekeyup(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                        t_atom_long independent);
KIV_EXPORT t_atom_long kiv_unicodekeyup_flags(t_atom_long character, t_atom_long keycode, t_atom_long modifiers,
                                              t_atom_long independent, t_atom_long flags);

/* The set-up of the key and keyup box classes. */
KIV_EXPORT void key_initclass(void);
KIV_EXPORT void keyup_initclass(void);

/* The font map: font names patchers ask for, replaced by other fonts. fontmap_init makes it
   (once). The four adders are the application object's methods "fontmap", "genericfontmap",
   "savefontmap" and "genericsavefontmap"; the receiver is not used. */
KIV_EXPORT void fontmap_init(void);
KIV_EXPORT void fontmap_add(void* receiver, symbol* font, symbol* mapped);
KIV_EXPORT void fontmap_addgeneric(void* receiver, symbol* font, symbol* mapped);
KIV_EXPORT void fontmap_addsave(void* receiver, symbol* font, symbol* mapped);
KIV_EXPORT void fontmap_addsavegeneric(void* receiver, symbol* font, symbol* mapped);
/* The mapped name and *found 1, or the font itself and *found 0 (found may be null). */
KIV_EXPORT symbol* fontmap_getmapping(symbol* font, char* found);

/* Records a shortcut: the key atom and the text of the message atoms. */
KIV_EXPORT void shortcut_addentry(const atom* key, long ac, const atom* av);
/* The application object's "shortcut" method: the first atom is the key, the others the
   message; fewer than two atoms are ignored. Always 0. */
KIV_EXPORT t_atom_long shortcut_message(void* receiver, symbol* s, long ac, atom* av);

KIV_END_C

#endif
