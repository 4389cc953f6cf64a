/* Painting with a fill attribute: an object's attribute holding a solid colour or a gradient
   becomes the source of a drawing context. The attribute is read through a reader that the
   layer owning fill attributes installs; without one every attribute reads as missing. */
#ifndef KIV_JGRAPHICS_ATTRFILL_H
#define KIV_JGRAPHICS_ATTRFILL_H

#include "kiv/dictionary.h"
#include "kiv/jgraphics.h"
#include "kiv/symbol.h"

KIV_BEGIN_C

/* Reads the object's fill attribute into fs: 0, or an error with fs untouched. */
typedef t_kiv_err (*jgraphics_fillspec_reader)(void* obj, symbol* attrname, t_fillspec* fs);
/* Installs that reader (null: none). */
KIV_EXPORT void jgraphics_attr_setfill_sethook(jgraphics_fillspec_reader reader);

/* Sets the fill of the object's attribute as g's source over the rectangle: a colour gives null,
   a gradient the pattern set, which the caller destroys after drawing. A missing attribute
   counts as the colour 0 0 0 0. Null without a context or rectangle. */
KIV_EXPORT t_jpattern* jgraphics_attr_setfill(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area);
/* The same after the colour operations named in transforms ("darker", "brighter",
   "contrasting", "contrastwith", "interpolated" with "proportion", "overlay", "withalpha", in
   this order), applied to the colour of a solid fill or to both colours of a gradient. */
KIV_EXPORT t_jpattern* jgraphics_attr_setfill_transformed(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area,
                                                          t_dictionary* transforms);
/* Fills the rectangle with the object's fill attribute, the fill laid over the rectangle
   itself; the context's path and origin are as before. Nothing without a context or rectangle. */
KIV_EXPORT void jgraphics_attr_fillrect(void* obj, t_jgraphics* g, symbol* attrname, t_rect* area);

KIV_END_C

#endif
