#pragma once
// The style colours: the fixed table of the sixteen colours boxes and patchers take their look
// from, the patcher class's style colour attributes, the saving of a patcher's own colours, the
// theme section of the global defaults and the "dumpcolors" listing.

#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

typedef struct _stylecolor {
    const char* name;
    const char* label;
    const char* preview; /* inspector icon, or null */
    double rgba[4];      /* factory value */
} t_stylecolor;

/* The table, in its fixed order; *count receives its length. */
const t_stylecolor* stylecolor_table(long* count);
const t_stylecolor* stylecolor_lookup(symbol* name);

/* Defines the patcher class's style colour, fill, justification and font style attributes. */
void jpatcher_class_style_init(struct kivclass* c);
/* Gives a new patcher its inheritance state. */
void jpatcher_initstyle(t_jpatcher* p);
/* The patcher's own colours ("bgcolor" as "default_bgcolor", "locked_bgcolor" as "bgcolor")
   and its own fill as "bgfillcolor_" keys. */
void jpatcher_stylecolors_appendtodictionary(t_jpatcher* p, t_dictionary* d);
void jpatcher_stylecolors_fromdictionary(t_jpatcher* p, t_dictionary* d);
/* Tells the patcher's boxes that a style attribute of the patcher changed. */
void jpatcher_style_attrchanged(t_jpatcher* p, symbol* name);

/* The theme section "styledefaults": the global style's colours and fill. */
void style_defaultcolors_appendtodictionary(t_dictionary* d);
void style_defaultcolors_fromdictionary(t_dictionary* d);

/* Lists the colour attributes of every box of the box's patcher: to the console, or to the
   file (a bare file name in the default folder) when filename is not empty. */
void style_dumpcolors(void* box, symbol* filename);

KIV_END_C
