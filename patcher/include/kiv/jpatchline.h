/* Patch cords ("jpatchline" in "nobox"): outlet n of one box feeding inlet m of another,
   made real as a connection of the kernel's outlet. */
#ifndef KIV_JPATCHLINE_H
#define KIV_JPATCHLINE_H

#include "kiv/export.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;

typedef struct _jpatchline {
    struct object ob;
    struct _jpatcher* patcher;
    t_jbox* box1;               /* source; null while the source end is open */
    t_atom_long outletnum;
    t_jbox* box2;               /* destination; null while the cord is pending */
    t_atom_long inletnum;       /* inlet 0 is the object itself when box2 draws its first inlet */
    void* outlet;               /* the kernel outlet the cord is plugged into */
    void* inlet;                /* the proxy inlet, or the receiving object for its first inlet */
    t_atom_long wiretapflags;
    t_atom_long wiretapid;
    struct object* wiretap;
    void* midpoints;            /* count, capacity, then capacity points of two doubles */
    void* cachedgraphics;
    void* cachedpath;
    void* cachedstrokedpath;
    void* viewstate[4];
    t_jrgba patchlinecolor;
    char disabled;
    char connected;
    char straightstart;
    char straightend;
    char hidden;
    char pulsing;
    char probing;
    char owncolor;
    char probeactive;
    char editactive;
    double straightthresh;
    symbol* defpaintmethod;
    void* animation;
    t_atom_long order;
    t_atom_ulong outletcachemark;
    t_atom_long temp;            /* mark of cord sets, 0 or 1 */
} t_jpatchline;

/* Constructor: (patcher, dictionary) or (patcher [, box1, outlet, box2, inlet]). */
KIV_EXPORT t_jpatchline* jpatchline_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jpatchline_free(t_jpatchline* x);
KIV_EXPORT t_kiv_err jpatchline_plugin(t_jpatchline* x);
KIV_EXPORT t_kiv_err jpatchline_unplug(t_jpatchline* x);
/* kind 0 disconnected, 1 connected, 2 order may have changed. */
KIV_EXPORT t_kiv_err jpatchline_patchlineupdate(t_jpatchline* x, t_atom_long kind);
KIV_EXPORT void jpatchline_updateinletnum(t_jpatchline* x, t_atom_long notify);
KIV_EXPORT void jpatchline_updateoutletnum(t_jpatchline* x, t_atom_long notify);
KIV_EXPORT void jpatchline_appendtodictionary(t_jpatchline* x, struct _dictionary* d);
KIV_EXPORT void jpatchline_getcolor(t_jpatchline* x, t_jrgba* out);
KIV_EXPORT t_atom_long jpatchline_defaultattr(t_jpatchline* x);
KIV_EXPORT struct _dictionary* jpatchline_getformatting(t_jpatchline* x);
KIV_EXPORT void jpatchline_applyformatting(t_jpatchline* x, struct _dictionary* d);

/* Re-sorts the outlet's connections into firing order: right to left by the receiving
   inlet's x, lower box first on equal x. */
KIV_EXPORT void jbox_sort_outlet(t_jbox* b, void* outlet);

/* The outlet's message type, or null; owner and ordinal out may be null. */
KIV_EXPORT symbol* outlet_gets2(void* outlet, void** owner, t_atom_long* ordinal);

/* Connection rules; -1 stands for any outlet or inlet. 1 or 0. */
KIV_EXPORT t_atom_long jbox_outletcanconnecttoinlet(t_jbox* dest, t_jbox* src, t_atom_long outlet,
                                                    t_atom_long inlet);

/* The patcher's cord messages. */
KIV_EXPORT t_kiv_err jpatcher_newpatchline(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv, atom* rv);
KIV_EXPORT t_kiv_err jpatcher_connect(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_disconnect(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatcher_sendpatchline(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);

/* Registers the cord class and adds the cord messages to the patcher class; 0 or -1. */
KIV_EXPORT t_kiv_err jpatchline_initclass(void);

KIV_END_C

#endif
