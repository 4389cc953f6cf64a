/* SVG drawables: loading, drawing into a context, the cache of the program's own drawables,
   and recoloured copies. */
#ifndef KIV_JSVG_H
#define KIV_JSVG_H

#include "kiv/jgraphics.h"

KIV_BEGIN_C

typedef struct _jsvg t_jsvg;
typedef struct _jsvg_remap t_jsvg_remap;

/* A new drawable the caller owns (jsvg_destroy), or null. Documents that declare entities are
   refused; nothing outside the text (entities, DTDs, linked images) is read. */
KIV_EXPORT t_jsvg* jsvg_create_from_file(const char* filename, short path);
KIV_EXPORT t_jsvg* jsvg_create_from_xmlstring(const char* xmlstring);
/* The bundle's resource of the name with the extension "svg" (null: the application's). */
KIV_EXPORT t_jsvg* jsvg_create_from_resource(const t_bundle* bundle, const char* resname);
/* Null is ignored. */
KIV_EXPORT void jsvg_destroy(t_jsvg* svg);
/* The right and bottom edges of the drawable's bounds in whole units; 0 by 0 without one.
   Outputs are optional. */
KIV_EXPORT void jsvg_get_size(t_jsvg* svg, double* width, double* height);
/* Draws at opacity 1 through the context's user and base transforms. */
KIV_EXPORT void jsvg_render(t_jsvg* svg, t_jgraphics* g);
/* Fits the drawable into the rectangle, keeping its proportions and centred; the user transform
   is not applied. Flag 2 fits the document's view box and clips drawing to it. */
KIV_EXPORT void jgraphics_draw_jsvg(t_jgraphics* g, t_jsvg* svg, t_rect* r, int flags, double opacity);

/* The drawable of the named file (found on the search path), parsed once and kept by the cache:
   the caller must not destroy it. *svg is left unchanged when the file cannot be read. */
KIV_EXPORT void jsvg_load_cached(symbol* name, t_jsvg** svg);

/* A recolouring of the drawable (which must outlive it). Colours match on their 8-bit values. */
KIV_EXPORT t_jsvg_remap* jsvg_remap_create(t_jsvg* svg);
KIV_EXPORT void jsvg_remap_destroy(t_jsvg_remap* remap);
/* Solid fills, strokes and gradient stops of the colour from become to. */
KIV_EXPORT void jsvg_remap_addcolor(t_jsvg_remap* remap, t_jrgba* from, t_jrgba* to);
/* Every solid fill and stroke that is not fully transparent becomes the colour (gradient stops
   are left to the colour map). */
KIV_EXPORT void jsvg_remap_addsinglecolor(t_jsvg_remap* remap, t_jrgba* color);
/* A recoloured copy the caller owns, in *svg. */
KIV_EXPORT void jsvg_remap_perform(t_jsvg_remap* remap, t_jsvg** svg);

/* Removes the named drawable from the cache, so that the next load reads the file again. */
void jsvg_uncache_drawable(symbol* name);
/* Empties the cache (at quit). */
void jgraphics_shutdown(void);

KIV_END_C

#endif
