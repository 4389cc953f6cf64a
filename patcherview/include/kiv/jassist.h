/* Inlet and outlet assistance: the hover text of a box's port and whether an inlet is cold,
   and the placeholder box's painting. */
#ifndef KIV_JASSIST_H
#define KIV_JASSIST_H

#include "kiv/class.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Assistance message kinds. */
enum { ASSIST_INLET = 1, ASSIST_OUTLET = 2 };
/* Size of the caller's text buffer; every text is cut to fit. */
enum { ASSIST_STRING_MAX = 500 };

/* The text of the box's port (kind 1 inlet, 2 outlet; index from 0) into text, which holds
   ASSIST_STRING_MAX bytes; for an inlet, *cold is set to 1 when it does not trigger output.
   The text is empty when the box has no object or nothing describes the port. */
KIV_EXPORT void assist_getstring(object* box, long kind, long index, char* text, char* cold);

/* Draws a placeholder user-interface box into the view's current graphics: an outline, grey
   diagonal lines and "(class)" at the largest size from 24 down to 10 that fits. */
KIV_EXPORT void juibogus_paint(object* box, object* view);
/* The label's font size in a placeholder box of that size; 0 when even size 10 does not fit. */
KIV_EXPORT double juibogus_label_size(const char* label, double width, double height);
/* Class hooks: "juibogus" gets "paint"; "jpatcher" gets "assist" and "inletinfo" (no effect). */
KIV_EXPORT void jbogus_register_editor(kivclass* c);
KIV_EXPORT void jpatcher_register_assist(kivclass* c);

KIV_END_C

#endif
