/* Box layers: cached off-screen images of part of a box's drawing, kept per box, per view and
   per name by the box's view. A paint method starts a layer; when it answers a drawing context
   the image must be drawn again: draw into it and end the layer. Then paint the layer. */
#ifndef KIV_JBOXLAYER_H
#define KIV_JBOXLAYER_H

#include "kiv/export.h"
#include "kiv/jgraphics.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Registers the "boxlayer" class of the "nobox" namespace; a second call does nothing. */
KIV_EXPORT void boxlayer_initclass(void);

/* Invalidates the named layer (all of the box's layers for a null name) in the view, or in
   every view of the box's patcher for a null view. The last view's answer. */
KIV_EXPORT t_kiv_err jbox_invalidate_layer(object* box, object* view, symbol* name);
/* Removes the named layer in the view, or in every view of the box's patcher for a null view. */
KIV_EXPORT t_kiv_err jbox_remove_layer(object* box, object* view, symbol* name);
/* A context to draw the layer into, in canvas units; null when its image is current or on bad
   arguments. A width or height of 0 is the box's in the view. */
KIV_EXPORT t_jgraphics* jbox_start_layer(object* box, object* view, symbol* name, double width, double height);
/* Closes the context of jbox_start_layer; -1 when there is none. */
KIV_EXPORT t_kiv_err jbox_end_layer(object* box, object* view, symbol* name);
/* Draws the layer's image at (x, y) into the view's current drawing context; -1 without layer,
   image or context. */
KIV_EXPORT t_kiv_err jbox_paint_layer(object* box, object* view, symbol* name, double x, double y);

/* The view's services to box layers (methods "getboxlayer", "invalidateboxlayer",
   "removeboxlayer", "invalidateallboxlayers"): -1 or null when the view does not show the box. */
KIV_EXPORT object* patcherview_getboxlayer(object* view, object* box, symbol* name);
KIV_EXPORT t_kiv_err patcherview_invalidateboxlayer(object* view, object* box, symbol* name);
KIV_EXPORT t_kiv_err patcherview_removeboxlayer(object* view, object* box, symbol* name);
KIV_EXPORT t_kiv_err patcherview_invalidateallboxlayers(object* view, object* box);

/* The application object's "maxbuffertoimagesize": the largest box view, in pixels, that is
   buffered to an image. */
void kiv_set_maxbuffertoimagesize(object* app, t_atom_long pixels);

KIV_END_C

#endif
