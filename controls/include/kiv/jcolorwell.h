/* The colour well box ("colorwell"): a swatch that opens the colour popup, attaches the colour
   panel and drags its colour out; it announces every edit to its clients and changes nothing
   else itself. Also the interface colour editor ("coloreditor") and the colour cell of data
   views. Main thread only. */
#ifndef KIV_JCOLORWELL_H
#define KIV_JCOLORWELL_H

#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Registers the box class "colorwell"; idempotent. */
void colorwell_initclass(void);

/* (Re)builds the class "coloreditor" from the interface colour table and the style default
   colours as they are now; an editor made earlier keeps working on the new class. */
void coloreditor_initclass(void);
/* The editor (made on first use, registered as "__coloreditor__"), or null. */
object* coloreditor_get(void);
/* A colour file name is a bare file name: no folder separator, no leading "." (so no ".."). */
long coloreditor_isbarename(const char* name);
/* The colour files the load menu offers, in its order: those of the "interfaces" folder, then
   those of the user's "customized-interfaces" folder; the caller frees *names with
   sysmem_freeptr. The count is returned. */
long coloreditor_listcolorfiles(symbol*** names);
/* The dialog that asks for the name of a saved colour file: 0 and a new text (sysmem) in *name,
   non-zero when cancelled. Tests replace it (null restores the text dialog). */
typedef long (*t_coloreditor_namedialog)(char** name);
void coloreditor_setnamedialog(t_coloreditor_namedialog fn);
/* The folder colour files are saved in ("customized-interfaces" of the preferences folder,
   made when missing); 0 when there is none. */
short coloreditor_savefolder(void);

KIV_END_C

#endif
