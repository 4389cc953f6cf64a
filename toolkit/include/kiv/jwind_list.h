/* All open windows at once: the toolkit's top-level windows, the window objects of those that
   are the program's document windows, their stacking order, acting on all of them, and the
   counter of untitled names. Main thread only. */
#ifndef KIV_JWIND_LIST_H
#define KIV_JWIND_LIST_H

#include "kiv/jwind.h"

KIV_BEGIN_C

/* The number of the toolkit's top-level windows, of any kind. */
KIV_EXPORT long jwind_getcount(void);
/* The window object of that top-level window; null for other windows. */
KIV_EXPORT t_jwind* jwind_getat(long index);
KIV_EXPORT t_jwind* jwind_getactive(void);
/* The window objects of the front-most and back-most windows (null when that window is not a
   document window). */
KIV_EXPORT t_jwind* jwind_gettopwindow(void);
KIV_EXPORT t_jwind* jwind_getbottomwindow(void);
/* The first document window further back than this one (null after the last), and further
   forward (wrapping from the front-most to the back-most). */
KIV_EXPORT t_jwind* jwind_getnext(t_jwind* x);
KIV_EXPORT t_jwind* jwind_getprev(t_jwind* x);
/* Clears the application's "activewindow" and "activenonfloatingwindow" where they are this
   window object. */
KIV_EXPORT void jwind_checkactive(t_jwind* x);
/* 0 when some window is zoomed (full screen), else 1. */
KIV_EXPORT long jwind_canfullscreen(void);
/* Hides every temporary desktop window. */
KIV_EXPORT void jwind_close_temporaries(void);
/* Owners of every window object hear "refreshscrollbarmode", and "processactive" (flag). */
KIV_EXPORT void jwind_refreshscrollbarmode(void);
KIV_EXPORT void jwind_notifyprocessactive(long active);
KIV_EXPORT long jwind_anymodalwindowsactive(void);
/* Moves every desktop component onto the main display, cascading. */
KIV_EXPORT void jwind_moveallwindowstomaindisplay(void);
/* Keeps the untitled counter above a number already in use. */
KIV_EXPORT void jwind_setuntitlednum_inuse(long n);
KIV_EXPORT const char* jwind_getuntitledprefix(void);
/* "Untitled" followed by the counter, which then goes up by one (first: Untitled1). */
KIV_EXPORT symbol* jwind_nextuntitled(void);

KIV_END_C

#ifdef __cplusplus
namespace juce {
class Component;
class TopLevelWindow;
}  // namespace juce

/* For a document window, its floating flag / whether its window object is the application's
   "activenonfloatingwindow"; else 0. */
long jwind_isfloating(juce::TopLevelWindow* w);
long jwind_isactivenonfloatingwindow(juce::TopLevelWindow* w);
/* Moves the component onto the main display's user area when it is not on it, at the offsets
   (100 each for null pointers), which then advance by the title height. */
void jwind_movecomponenttomainscreen(juce::Component* c, long* xoffset, long* yoffset);
#endif

#endif
