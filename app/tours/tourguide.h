// Guided tours: the tour file, the guide that walks its stops in a tour window, and the boxes a
// stop patcher uses (tourpatcher, tourlistener, tourmask, tourbutton) with the holder that
// shows a stop under the tour's overlay.
#pragma once

#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/types.h"

struct t_tourstop {
    symbol* id;
    symbol* patcher;
    long locked;
    long transparent;
    long lockedit;
    symbol* subpatcher;
};

struct t_tourrect {
    double x, y, width, height;
};

struct t_tourguide {
    object ob;
    symbol* tourname;
    t_tourstop* stops;
    long stopcount;
    t_hashtab* stopsbyid;
    t_hashtab* maskedcommands;
    t_hashtab* buttoncommands;
    long current;
    long width;
    long height;
    symbol* title;
    long locked;
    object* tourpatcher;
    object* tourview;
    object* holderview;
    object* contentpatcher;
    long originx;
    long originy;
    t_linklist* maskrects;  // of t_tourrect, owned
    t_linklist* maskboxes;  // not owned
    object* holder;
    char freeing;
    long direction;
    long previous;
    t_jrgba overlaycolor;
    t_jrgba bgcolor;
    t_linklist* listeners;
    object* loadedpatcher;
};

// Registers "tourguide", the holder, mask and button classes, "tourpatcher" and
// "tourlistener"; later calls do nothing.
void tourguide_initclass();
// The application object's "showtour": a new guide for the tour file, sent "bang".
void kiv_showtour(object* app, symbol* name);
// Takes the tour's keys and stops from a tour file's dictionary.
void tourguide_fromdictionary(t_tourguide* x, struct _dictionary* d);
// The application object's "startuptour" (when the preference is on and the host sequencer did
// not launch the program) and "forcestartuptour": the tour "kiv_startuptour.kivtour".
void kiv_startuptour(object* app, symbol* s, long argc, atom* argv);
// Reads the tour file into the guide (defaults kept, no stops when it is missing).
void tourguide_read(t_tourguide* x);
// Goes to the stop of that id; posts "no tour stop %s" when there is none.
void tourguide_gotostop(t_tourguide* x, symbol* id);
// Runs a tour button's selector at once.
void tourguide_doselector(t_tourguide* x, symbol* selector);
// The stop of that id, or null.
t_tourstop* tourguide_stop(t_tourguide* x, symbol* id);

// The holder, mask and button classes (their own file).
void tourholder_initclass();
void tourmask_initclass();
void tourbutton_initclass();
// The tour boxes of stop patchers.
void tourboxes_initclass();
// Gives the holder new bounds from its owner view's frame and repaints it.
void tourholder_updaterect(object* holder);
// The guide bound to "__tourguide__" while a stop loads, or null.
t_tourguide* tourguide_loading();
// The guide stored under "__tourguide__" among the patcher's private objects, or null.
t_tourguide* tourguide_of_patcher(object* patcher);
