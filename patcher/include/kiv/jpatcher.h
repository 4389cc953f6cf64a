/* The patcher object ("jpatcher" in "nobox"): its record, creation, the patcher id table and
   the patcher layer's start-up. */
#ifndef KIV_JPATCHER_H
#define KIV_JPATCHER_H

#include "kiv/export.h"
#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;
struct t_box_id_index;

/* Font settings of the older text form: number -1 means none. */
typedef struct _jpatcher_legacyfont {
    symbol* name;
    short number;
    t_atom_long size;
    t_atom_long reserved;
} t_jpatcher_legacyfont;

/* The patcher record. Flags are one signed byte (0 = off). */
typedef struct _jpatcher {
    struct object ob;
    void* obex;
    t_linklist* boxes;           /* back to front; background boxes first */
    t_linklist* lines;
    t_linklist* views;
    object* box;                 /* the box that shows this patcher, or null */
    t_atom_long loadbang_serial;
    object* nextloadbang;
    t_rect defrect;
    symbol* title;
    symbol* name;
    symbol* filename;
    t_atom_long path;
    t_atom_long nextboxid;
    t_jrgba locked_bgcolor;
    object* controller;
    void* redrawtask;
    t_hashtab* varnames;         /* scripting name -> box */
    struct _dictionary* namechanges;
    t_linklist* newobjlog;
    object* creationparent;      /* "#P" when made; a parent only while it is a live object */
    object* creationbox;         /* "#B" when made */
    object* lastnewbox;
    t_jpatcher_legacyfont* legacyfont;
    object* lastline;
    t_atom_long hiddenmode;
    t_atom_long linecount;
    t_pt pasteoffset;
    t_linklist* viewrequests;
    char freeing;
    char locked;                 /* -1 locked, 0 unlocked */
    char noedit;
    char abstraction;
    char cansave;
    char bglocked;
    char compiled;
    char freed;
    object* assoc;
    t_pt gridsize;
    double boxscale;
    double fontscale;
    double inlettargetwidth;
    double inletscaleratio;
    t_jrgba locked_iocolor;
    t_jrgba unlocked_iocolor;
    double inletheight;
    double inletoffset;
    double outletheight;
    double outletoffset;
    double cornersize;
    double borderthickness;
    t_jrgba bordercolor;
    t_jrgba fillcolor;
    t_int32 boxanimatetime;
    char presentation;
    char legacywindowflags[2];
    char enablehscroll;
    char enablevscroll;
    char openinpresentation;
    char toolbarvisible;
    symbol* toolbarid;
    symbol* fontname;
    double fontsize;
    t_int32 fontface;
    symbol* globalpatchername;
    symbol* patcherid;
    object* collective;
    symbol* defaultfocusbox;
    t_jrgba editing_bgcolor;
    t_jrgba default_plcolor;
    char editedabstraction;
    char notifyflag;
    char gridonopen;
    char gridsnaponopen;
    char gridspare;
    char importing;
    char legacyorigin;
    char visited;
    char save_frozen_text;
    char bulkupdate;
    char outletsdisabled;
    double inletinset;
    t_jrgba default_sigplcolor;
    t_jrgba default_matrixplcolor;
    symbol* legacyfilename;
    t_linklist* obtrusive;
    object* viewbeingsaved;
    t_rect openrect;
    t_linklist* boxlisteners;
    t_atom_long fileversion;
    t_atom_ulong markbit;
    object* signalchain;
    t_linklist* dependencies;
    t_linklist* dependencycache;
    double zoomfactor;
    double devicewidth;
    double deviceheight;
    object* filewatcher;
    struct _dictionary* workspacedata;
    symbol* classnamespace;
    t_linklist* tabs;
    char showrootpatcherontab;
    void* tabrecord;
    void* mixerownertask;
    char lockededit;
    char statusbarvisible;
    char cordhighlight;
    double corddrawparams[12];
    object* project;
    char projectembedded;
    char showcpuusage;
    symbol* description;
    symbol* digest;
    symbol* tags;
    object* saver;
    short savepath;
    char ishelpfile;
    char constructing;
    char newviewdisabled;
    char workspacedisabled;
    struct _dictionary* snippetinfo;
    symbol* stylename;
    t_linklist* toolbarexclusions;
    t_linklist* toolbarinclusions;
    char isolateaudio;
    char lefttoolbarpinned;
    char toptoolbarpinned;
    char righttoolbarpinned;
    char bottomtoolbarpinned;
    char toolbars_unpinned_last_save;
    char tallnewobj;
    symbol* subpatcher_template;
    char acceptsdrag;
    char objectsnaponopen;
    struct t_box_id_index* boxids; /* box id -> box of every linked box */
    t_jrgba default_multichannelplcolor;
    char spare;
    object* styleoverride;
    char helpsidebarclosed;
    char assistshowspatchername;
    symbol* boxidprefix;
    char enabletransparentbgwithtitlebar;
    char stylepaste;
    char integercoordinates;
    symbol* copiedfrom;          /* file name the patcher was copied from */
    char imprint;                /* saved boxes and cords write attributes at their defaults too */
    t_atom_long markoverflow;    /* mark levels refused beyond the 64 that nest */
    char varnameloadcheck;       /* checked once while constructing: 1 checked, 2 inside a load */
    char viewdragging;           /* between a view's "startdrag" and "enddrag" */
    t_atom_long bulknesting;     /* bulk updates begun inside the open one */
    void* takenout;              /* the box or cord being freed, already out of its list */
    t_atom_long savedserial;     /* the undo top serial when the patcher was last saved */
} t_jpatcher;

/* Starts the patcher layer after the kernel: registers "jpatcher" in "nobox". 0, or -1 when
   the class could not be made. Repeated calls do nothing. */
KIV_EXPORT t_kiv_err kiv_patcher_init(void);

/* Builds and registers the class; 0 or -1. */
KIV_EXPORT t_kiv_err jpatcher_initclass(void);

/* The class's constructor and free function (reached through object_new_typed and
   object_free): no atoms, one dictionary atom, or x, y, width, height, locked, visible. */
KIV_EXPORT void* jpatcher_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jpatcher_free(t_jpatcher* x);

/* Resets the record to the values a patcher has before it is filled, with a new id. */
KIV_EXPORT void jpatcher_initdefaults(t_jpatcher* x);

/* The live patcher with the id ("pat-%ld"), or null. */
KIV_EXPORT t_jpatcher* jpatcher_frompatcherid(symbol* id);
KIV_EXPORT symbol* jpatcher_getpatcherid(t_jpatcher* x);

/* The patcher holding the containing box, else the assoc's "parentpatcher" answer, else the
   creation parent while it is a live object; null at the top. */
KIV_EXPORT t_jpatcher* jpatcher_get_parentpatcher(t_jpatcher* x);
/* The outermost patcher reached by jpatcher_get_parentpatcher (the patcher itself at the top). */
KIV_EXPORT t_jpatcher* jpatcher_get_toppatcher(t_jpatcher* x);

/* A name for the global patcher name table: the name itself when no other patcher holds it,
   else "name[1]", "name[2]", ... */
KIV_EXPORT symbol* jpatcher_uniqueglobalpatchername(t_jpatcher* x, symbol* name);
/* The patcher that holds the global name, or null. */
KIV_EXPORT t_jpatcher* jpatcher_fromglobalpatchername(symbol* name);

/* Sets or clears the no-edit flag (and the flag of every subpatcher beneath). */
KIV_EXPORT void jpatcher_setnoedit(t_jpatcher* x, char value);

/* Freebang: "freebang" to every box object of the tree, deepest patcher first, unless an
   enclosing patcher is already being freed. */
KIV_EXPORT void jpatcher_freebang(t_jpatcher* x);

KIV_END_C

#include "kiv/jtree.h"
#include "kiv/jloadbang.h"
#include "kiv/jloader.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jboxsave.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnames.h"
#include "kiv/jmarks.h"
#include "kiv/jnotify.h"
#include "kiv/jviews.h"
#include "kiv/jnewobject.h"
#include "kiv/jplaceholder.h"
#include "kiv/jtraverse.h"
#include "kiv/objectlist.h"
#include "kiv/jsort.h"
#include "kiv/jfiles.h"
#include "kiv/jfileformat.h"
#include "kiv/jfill.h"
#include "kiv/jloading.h"
#include "kiv/jcordbags.h"
#include "kiv/jediting.h"
#include "kiv/jscript.h"
#include "kiv/jlegacytext.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/jstacking.h"
#include "kiv/jerrorbar.h"
#include "kiv/jqueries.h"
#include "kiv/jdocs.h"
#include "kiv/jdevicefile.h"
#include "kiv/jelementtexts.h"
#include "kiv/jlegacypresets.h"
#include "kiv/jretired.h"

#endif
