/* Pen-and-rectangle drawing for older externals: a pen location and size, foreground and
   background colours, integer rectangles, ovals, arcs, rounded rectangles, polygons and regions,
   each call carried out on a drawing context. */
#ifndef KIV_QD_H
#define KIV_QD_H

#include "kiv/jgraphics.h"

KIV_BEGIN_C

typedef struct _qd t_qd;

/* An integer rectangle, in memory order top, left, bottom, right. */
typedef struct _qd_rect {
    short top;
    short left;
    short bottom;
    short right;
} t_qd_rect;

/* A colour of three 16-bit channels (0 to 65535). */
typedef struct _qd_rgbcolor {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
} t_qd_rgbcolor;

/* Makes and registers the class "qd" (start-up); later calls do nothing. */
KIV_EXPORT void qd_initclass(void);

/* A pen at (0, 0), 1 by 1, black foreground and background, on the context (not referenced:
   it must outlive the instance). Freed with object_free. */
KIV_EXPORT t_qd* qd_new(t_jgraphics* g);
KIV_EXPORT void qd_initialize(t_qd* qd, t_jgraphics* g);
/* Pen location, colours, pen size and recording; not the context. */
KIV_EXPORT void qd_copystate(t_qd* dst, const t_qd* src);
KIV_EXPORT void qd_PenNormal(t_qd* qd);
KIV_EXPORT void qd_PenSize(t_qd* qd, double width, double height);
KIV_EXPORT void qd_GetPenLoc(t_qd* qd, double* x, double* y);

/* Foreground colours become the context's source; background colours are only kept. */
KIV_EXPORT void qd_SetForeJColor(t_qd* qd, const t_jrgba* color);
KIV_EXPORT void qd_SetBackJColor(t_qd* qd, const t_jrgba* color);
KIV_EXPORT void qd_GetForeJColor(t_qd* qd, t_jrgba* color);
KIV_EXPORT void qd_GetBackJColor(t_qd* qd, t_jrgba* color);
KIV_EXPORT void qd_RGBForeColor(t_qd* qd, const t_qd_rgbcolor* rgb);
KIV_EXPORT void qd_RGBBackColor(t_qd* qd, const t_qd_rgbcolor* rgb);
KIV_EXPORT void qd_GetForeColor(t_qd* qd, t_qd_rgbcolor* rgb);
KIV_EXPORT void qd_GetBackColor(t_qd* qd, t_qd_rgbcolor* rgb);
KIV_EXPORT void qd_RGBColorToJRGBA(const t_qd_rgbcolor* rgb, t_jrgba* color);
KIV_EXPORT void qd_JRGBAToRGBColor(const t_jrgba* color, t_qd_rgbcolor* rgb);
/* The colour of the legacy box palette's index. */
KIV_EXPORT void qd_BoxcolorIndexForeColor(t_qd* qd, long index);
KIV_EXPORT void qd_Black(t_qd* qd);
KIV_EXPORT void qd_White(t_qd* qd);

KIV_EXPORT void qd_SetCPixel(t_jsurface* surface, int x, int y, const t_qd_rgbcolor* rgb);
/* Coordinates truncated toward zero. */
KIV_EXPORT void qd_GetCPixel(t_jsurface* surface, t_qd_rgbcolor* rgb, double x, double y);

/* Lines are drawn at once, or extend the path while a polygon or region is recorded. */
KIV_EXPORT void qd_MoveTo(t_qd* qd, double x, double y);
KIV_EXPORT void qd_LineTo(t_qd* qd, double x, double y);
KIV_EXPORT void qd_Move(t_qd* qd, double dx, double dy);
KIV_EXPORT void qd_Line(t_qd* qd, double dx, double dy);
KIV_EXPORT void qd_LineSegment(t_qd* qd, double x1, double y1, double x2, double y2);

KIV_EXPORT void qd_SetRect(t_qd_rect* r, short left, short top, short right, short bottom);
KIV_EXPORT void qd_InsetRect(t_qd_rect* r, short dh, short dv);
KIV_EXPORT void qd_OffsetRect(t_qd_rect* r, short dh, short dv);
KIV_EXPORT void qd_InsetTRect(t_rect* r, double dx, double dy);
KIV_EXPORT void qd_OffsetTRect(t_rect* r, double dx, double dy);
KIV_EXPORT long qd_EqualTRect(const t_rect* a, const t_rect* b);
/* Closed on every side. */
KIV_EXPORT long qd_TPtInTRect(const t_rect* r, double x, double y);
KIV_EXPORT void qd_TRectToRect(const t_rect* tr, t_qd_rect* r);
KIV_EXPORT void qd_RectToTRect(const t_qd_rect* r, t_rect* tr);
KIV_EXPORT void qd_TRectToRectZero(const t_rect* tr, t_qd_rect* r);

KIV_EXPORT void qd_PaintTRect(t_qd* qd, const t_rect* r);
KIV_EXPORT void qd_PaintRect(t_qd* qd, const t_qd_rect* r);
KIV_EXPORT void qd_EraseRect(t_qd* qd, const t_qd_rect* r);
KIV_EXPORT void qd_FrameRect(t_qd* qd, const t_qd_rect* r);
KIV_EXPORT void qd_PaintOval(t_qd* qd, const t_qd_rect* r);
KIV_EXPORT void qd_FrameOval(t_qd* qd, const t_qd_rect* r);
/* Angles in degrees, 0 at the top, positive clockwise. */
KIV_EXPORT void qd_PaintArc(t_qd* qd, const t_qd_rect* r, short startangle, short arcangle);
KIV_EXPORT void qd_FrameArc(t_qd* qd, const t_qd_rect* r, short startangle, short arcangle);
KIV_EXPORT void qd_PaintRoundRect(t_qd* qd, const t_qd_rect* r, short ovalwidth, short ovalheight);
KIV_EXPORT void qd_FrameRoundRect(t_qd* qd, const t_qd_rect* r, short ovalwidth, short ovalheight);

/* Recording: the close calls answer a new path (the caller's) or null when that kind is not
   being recorded. */
KIV_EXPORT void qd_OpenPoly(t_qd* qd);
KIV_EXPORT t_jpath* qd_ClosePoly(t_qd* qd);
KIV_EXPORT void qd_PaintPoly(t_qd* qd, t_jpath* path);
KIV_EXPORT void qd_FramePoly(t_qd* qd, t_jpath* path);
KIV_EXPORT void qd_KillPoly(t_jpath* path);
KIV_EXPORT void qd_OpenRgn(t_qd* qd);
KIV_EXPORT t_jpath* qd_CloseRgn(t_qd* qd);
KIV_EXPORT void qd_PaintRgn(t_qd* qd, t_jpath* path);
KIV_EXPORT void qd_FrameRgn(t_qd* qd, t_jpath* path);
KIV_EXPORT void qd_DisposeRgn(t_jpath* path);

KIV_END_C

#endif
