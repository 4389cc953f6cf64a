/* The patcher controller's geometry edits: box rectangles, drags and resizes, alignment,
   distribution, the grid, stacking order, cord midpoints and lining up connected boxes. They
   all come down to recorded "setboxrect", "setzorder" and "setattr" calls. Main thread only. */
#ifndef KIV_JPATCHERCONTROLLER_GEOMETRY_H
#define KIV_JPATCHERCONTROLLER_GEOMETRY_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

/* Flags of "setboxrect": 1 opens its own transaction and saves the rectangle before; 2 scales
   the font size with the height. */
enum { SETBOXRECT_TRANSACTION = 1, SETBOXRECT_SCALEFONT = 2 };

/* Rectangles */
KIV_EXPORT t_kiv_err jpatchercontroller_setboxrect_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_setboxrect(t_jpatchercontroller* x, t_atom_long flags, atom* box, symbol* which,
                                                   t_rect* r);
/* Records "setboxrect" with each box's present rectangle into the list (null: the open
   command's undo list); -1 without a list and a transaction. */
KIV_EXPORT t_kiv_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller* x, t_linklist* list, symbol* which,
                                                       t_atom_long count, atom* boxes);
/* Records a finished drag or resize of one box, already at its new rectangle; -1 without an
   open transaction. */
KIV_EXPORT t_kiv_err jpatchercontroller_finishmoveorsizebox(t_jpatchercontroller* x, object* box, symbol* which,
                                                            t_rect* start, double startfontsize);
KIV_EXPORT t_kiv_err jpatchercontroller_moveboxes_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_moveboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes, symbol* which,
                                                  double dx, double dy);
KIV_EXPORT t_kiv_err jpatchercontroller_sizeboxes_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_fixwidth_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jpatchercontroller_dofixwidth(object* box, object* view);

/* Alignment */
KIV_EXPORT t_kiv_err jpatchercontroller_alignboxes_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_alignboxes_specific_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc,
                                                                atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_distribute_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
/* rect symbol, grid x, grid y, size too, boxes. An axis whose grid is not above 0 stays as it
   is; -1 when neither has one. */
KIV_EXPORT t_kiv_err jpatchercontroller_applygrid_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
/* Lines up boxes joined on inlet or outlet 0; the result of finding their cords. */
KIV_EXPORT t_kiv_err jpatchercontroller_alignconnections_imp(t_jpatchercontroller* x, symbol* s, t_atom_long count,
                                                             atom* boxes);

/* Stacking order */
/* Records one "setzorder" of (box id, id of the box in front of it or "") pairs. */
KIV_EXPORT t_kiv_err jpatchercontroller_savezorders(t_jpatchercontroller* x, t_linklist* list, t_atom_long count,
                                                    atom* boxes);
/* Box id pairs; -1 for an odd count or for pairs that never settle. */
KIV_EXPORT t_kiv_err jpatchercontroller_setzorder_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT t_kiv_err jpatchercontroller_modifyzorder_imp(t_jpatchercontroller* x, symbol* command, symbol* message,
                                                         symbol* attr, t_atom_long count, atom* boxes);

/* Cord midpoints */
KIV_EXPORT t_kiv_err jpatchercontroller_movelines(t_jpatchercontroller* x, t_atom_long firststep, t_atom_long count,
                                                  atom* cords, double dx, double dy);
KIV_EXPORT t_kiv_err jpatchercontroller_movesegment(t_jpatchercontroller* x, atom* cord, t_atom_long firststep,
                                                    t_atom_long segment, double px, double py);
/* -1 when the atom names no cord. */
KIV_EXPORT t_kiv_err jpatchercontroller_removesegment(t_jpatchercontroller* x, atom* cord, t_atom_long segment);

KIV_END_C

#endif
