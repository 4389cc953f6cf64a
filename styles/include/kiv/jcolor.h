#pragma once
// Named interface colours: records of an id, an on colour, an optional off colour, a label, a
// category and a visibility, kept in one table by id (published in the symbol
// "jcolor_id2color", which also announces every change as "color_modified" with the id), and
// links that keep object attributes set to a named colour.

#include "kiv/dictionary.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Flag bit 0: the colour has no off colour. */
enum { JCOLOR_FLAG_NOOFFCOLOR = 1 };

/* One named colour (nobox class "jcolor"). Text fields hold interned symbol texts or null. */
typedef struct _jcolor {
    object ob;
    symbol* id;
    t_jrgba oncolor;
    t_jrgba offcolor;
    t_atom_long flags;
    const char* label;
    const char* category;
    const char* visibility;
} t_jcolor;

/* Class and tables; idempotent. */
void jcolor_initclass(void);
/* The listener class that relays colour changes to linked attributes; idempotent. */
void jcolorlistener_initclass(void);

/* Makes a colour and stores it under its id (and label). A colour already stored under the id
   is updated in place and returned, so earlier pointers to it stay valid. Category "Kiv Window"
   is stored as "Kiv Console", "Arvo" as "Arvo Theme Colors". Announces nothing. */
t_jcolor* jcolor_new(symbol* id, const t_jrgba* on, const t_jrgba* off, t_atom_long flags, const char* label,
                     const char* category, const char* visibility);
/* jcolor_new, then "color_modified" with the id. */
t_jcolor* jcolor_newnotify(symbol* id, const t_jrgba* on, const t_jrgba* off, t_atom_long flags,
                           const char* label, const char* category, const char* visibility);
/* Creates (create non-zero) or updates one colour from a dictionary entry with "id",
   "oncolor", "offcolor", "flags", "label", "category" and "visibility". */
void jcolor_fromdictionary(t_dictionary* d, t_atom_long create);

t_jcolor* jcolor_lookup(symbol* id);
t_jcolor* jcolor_lookup_label(symbol* label);
/* -1 for an unknown id; off is written only when the colour has an off colour. */
KIV_EXPORT t_kiv_err jcolor_getcolor(symbol* id, t_jrgba* on, t_jrgba* off);
/* -1 for an unknown id; else replaces what is given (off only when the colour has one) and
   announces "color_modified". */
t_kiv_err jcolor_setcolor(symbol* id, const t_jrgba* on, const t_jrgba* off);
/* Every id, as a new block that the caller frees with sysmem_freeptr. */
void jcolor_getnames(t_atom_long* count, symbol*** ids);
/* Category to (label to id text) for the colour menus, sorted; the caller frees it. Null when
   there are no colours. */
t_dictionary* jcolor_get_categorized_labels(t_atom_long essential);

/* Keeps attribute attr of obj set to the on colour of id, now (when id is known) and after every
   change. */
KIV_EXPORT void jcolor_linkcolor(void* obj, symbol* id, symbol* attr);
void jcolor_linkcolor_fromdynamic(void* obj, symbol* id, symbol* attr);
/* Drops the link of attr to id. */
void jcolor_unlinkcolor_fromdynamic(void* obj, symbol* id, symbol* attr);

KIV_END_C

#ifdef __cplusplus
namespace juce {
class Colour;
}
/* The on colour as an 8-bit toolkit colour; false, leaving colour alone, for an unknown id. */
bool jcolor_getjucecolor(symbol* id, juce::Colour& colour);
#endif
