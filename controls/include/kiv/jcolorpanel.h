/* The shared colour panel: one "colorpanel" object serves at most one "colorproxy" at a time
   (its target) and turns the floating colour window's stream of colours into begin, change,
   end and stop events for it. Without a target, picked colours go to the selection of the
   frontmost patcher window as one undoable change. Also the process-wide colour swatches and
   their file "swatches.kivswatches", and the "colorselector" box. Main thread only. */
#ifndef KIV_JCOLORPANEL_H
#define KIV_JCOLORPANEL_H

#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Callback kinds of a proxy. */
enum {
    COLORPROXY_BEGIN = 1,  /* first colour of a change */
    COLORPROXY_CHANGE = 2, /* a further colour of the change */
    COLORPROXY_END = 3,    /* the change has ended (no colour) */
    COLORPROXY_STOP = 4    /* the panel no longer serves this proxy (no colour) */
};

/* Proxy states. */
enum { COLORPROXY_READY = 1, COLORPROXY_CHANGING = 2, COLORPROXY_ENDED = 3 };

typedef void (*t_colorproxy_callback)(object* client, long kind, const t_jrgba* color);

typedef struct _colorproxy {
    object ob;
    t_colorproxy_callback callback; /* may be null */
    object* client;
    t_atom_long state;
} t_colorproxy;

typedef struct _colorpanel {
    object ob;
    object* target; /* the proxy served, or null */
    t_jrgba color;  /* the last colour given to the colour window */
    char visible;
    char tracking;
    void* timer; /* the mouse-tracking timer, made on first use */
} t_colorpanel;

/* Registers "colorpanel", "colorproxy" and the box "colorselector" and makes the one panel;
   idempotent. */
void colorpanel_initclass(void);
/* Before the toolkit goes down: closes the colour window and stops the panel's mouse-tracking
   timer. */
void colorpanel_shutdown(void);
/* The panel made by colorpanel_initclass, or null. */
t_colorpanel* colorpanel_get(void);
/* With a colour: makes the proxy the target and hands the colour to the colour window (shown
   when show is non-zero). With a null colour: releases the proxy. */
KIV_EXPORT void colorpanel_enable(t_colorproxy* proxy, const t_jrgba* color, long show);
/* A patcher view's selection changed: a visible panel without target takes the selection's
   colour. */
void colorpanel_notify_selection_changed(object* patcherview);
/* The colour attribute of a selected box or cord ("colorattrname", else "color", else the
   name its style map gives "color"); 0 when it has none. */
int colorpanel_selection_colour(object* o, t_jrgba* color);

/* A proxy in the ready state (as object_new of "colorproxy" in "nobox"). */
KIV_EXPORT t_colorproxy* colorproxy_new(t_colorproxy_callback callback, object* client);
KIV_EXPORT void colorproxy_enable(t_colorproxy* proxy, const t_jrgba* color, long show);

/* Swatches */
enum { SWATCHES_COUNT = 56 };
/* 0 when a swatch array was read, -1 otherwise. */
long swatches_read(const char* filename, short path);
/* 0, or the writer's error (posted). */
long swatches_write(const char* filename, short path);
/* Writes "swatches.kivswatches" into the preferences folder when a swatch changed. */
void swatches_shutdown(void);
/* Reads the swatch file of the preferences folder on first use; always SWATCHES_COUNT. */
long swatches_getcount(void);
/* Out-of-range indices read opaque black and write nothing. */
t_jrgba swatches_getcolor(long index);
void swatches_setcolor(long index, const t_jrgba* color);
char swatches_isdirty(void);
void swatches_setdirty(char dirty);
/* Back to the default palette, not read, not dirty. */
void swatches_reset(void);

/* The program's floating colour window: "colorchanged" (pointer to t_jrgba) and "panelclosing"
   go to the receiver; colours it is given are not echoed. */
void kivcolorwindow_init(object* receiver);
void kivcolorwindow_show(const t_jrgba* color, long showsalpha);
void kivcolorwindow_setcolor(const t_jrgba* color);
long kivcolorwindow_isvisible(void);
/* Closes the window (as the user would) and deletes it; at shutdown. */
void kivcolorwindow_close(void);

KIV_END_C

#endif
