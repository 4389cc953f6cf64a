// The "qd" class: the pen, the colours, pixels and the arithmetic of rectangles.
#include <cstring>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/symbol.h"
#include "olddraw/qd_internal.h"

namespace {

// Creates the qd object, keeps its pen and colours, converts colours between 16-bit channels and
// doubles from 0 to 1, and does arithmetic on integer and floating rectangles. Setting the fore
// colour stores it and makes it the context's source at once, while the back colour is only stored
// until qd_EraseRect needs it. The 16-bit, palette, black and white setters for the fore colour
// all end in qd_SetForeJColor, so both places are updated together.
constexpr double kFrom16 = 0.000015259021896696422;  // 1 / 65535

kivclass* s_class = nullptr;

unsigned short to16(double v)
{
    // The added 0.5 makes the cast round to nearest: 0.5 gives 32767.5 + 0.5 = 32768, and 1 gives
    // 65535. The channel has to lie in 0 to 1 to fit.
    return static_cast<unsigned short>(static_cast<long>(v * 65535 + 0.5));
}

}  // namespace

extern "C" {

void qd_initclass(void)
{
    // Repeated calls stop here, so the class is made and registered once.
    if (s_class)
        return;
    s_class = class_new("qd", nullptr, nullptr, sizeof(t_qd), nullptr, 0);
    class_register(gensym("nobox"), s_class);
}

t_qd* qd_new(t_jgraphics* g)
{
    if (!s_class)
        qd_initclass();
    auto* qd = static_cast<t_qd*>(object_alloc(s_class));
    // A failed allocation is passed on to the caller as null.
    if (qd)
        qd_initialize(qd, g);
    return qd;
}

void qd_initialize(t_qd* qd, t_jgraphics* g)
{
    qd->pen_x = 0;
    qd->pen_y = 0;
    // The context is borrowed and has to stay alive for as long as the qd draws on it.
    qd->context = g;
    qd->fore = {0, 0, 0, 1};
    qd->back = {0, 0, 0, 1};
    qd->pen_width = 1;
    qd->pen_height = 1;
    qd->recording = qd_recording_none;
}

void qd_copystate(t_qd* dst, const t_qd* src)
{
    // The context is left out, so dst goes on drawing on its own.
    dst->pen_x = src->pen_x;
    dst->pen_y = src->pen_y;
    dst->fore = src->fore;
    dst->back = src->back;
    dst->pen_width = src->pen_width;
    dst->pen_height = src->pen_height;
    dst->recording = src->recording;
}

void qd_PenNormal(t_qd* qd)
{
    qd_PenSize(qd, 1, 1);
}

void qd_PenSize(t_qd* qd, double width, double height)
{
    qd->pen_width = width;
    qd->pen_height = height;
}

void qd_GetPenLoc(t_qd* qd, double* x, double* y)
{
    *x = qd->pen_x;
    *y = qd->pen_y;
}

void qd_SetForeJColor(t_qd* qd, const t_jrgba* color)
{
    // Kept besides being set on the context, because qd_EraseRect needs it to restore the source.
    qd->fore = *color;
    jgraphics_set_source_rgba(qd->context, color->red, color->green, color->blue, color->alpha);
}

void qd_SetBackJColor(t_qd* qd, const t_jrgba* color)
{
    qd->back = *color;
}

void qd_GetForeJColor(t_qd* qd, t_jrgba* color)
{
    *color = qd->fore;
}

void qd_GetBackJColor(t_qd* qd, t_jrgba* color)
{
    *color = qd->back;
}

void qd_RGBColorToJRGBA(const t_qd_rgbcolor* rgb, t_jrgba* color)
{
    *color = {rgb->red * kFrom16, rgb->green * kFrom16, rgb->blue * kFrom16, 1};
}

void qd_JRGBAToRGBColor(const t_jrgba* color, t_qd_rgbcolor* rgb)
{
    *rgb = {to16(color->red), to16(color->green), to16(color->blue)};
}

void qd_RGBForeColor(t_qd* qd, const t_qd_rgbcolor* rgb)
{
    t_jrgba c;
    // A 16-bit colour carries no alpha, so the conversion makes it opaque.
    qd_RGBColorToJRGBA(rgb, &c);
    qd_SetForeJColor(qd, &c);
}

void qd_RGBBackColor(t_qd* qd, const t_qd_rgbcolor* rgb)
{
    // Written straight into the field, as the context does not hold the back colour.
    qd_RGBColorToJRGBA(rgb, &qd->back);
}

void qd_GetForeColor(t_qd* qd, t_qd_rgbcolor* rgb)
{
    // The alpha of the stored colour is lost here.
    qd_JRGBAToRGBColor(&qd->fore, rgb);
}

void qd_GetBackColor(t_qd* qd, t_qd_rgbcolor* rgb)
{
    qd_JRGBAToRGBColor(&qd->back, rgb);
}

void qd_BoxcolorIndexForeColor(t_qd* qd, long index)
{
    t_qd_rgbcolor rgb{0, 0, 0};
    const auto get = jpatcher_hooks()->palette_getcolor;
    // Without the hook, or when it returns non-zero, the current fore colour stays.
    if (!get || get(index, &rgb.red, &rgb.green, &rgb.blue) != 0)
        return;
    qd_RGBForeColor(qd, &rgb);
}

void qd_Black(t_qd* qd)
{
    const t_jrgba black{0, 0, 0, 1};
    qd_SetForeJColor(qd, &black);
}

void qd_White(t_qd* qd)
{
    const t_jrgba white{1, 1, 1, 1};
    qd_SetForeJColor(qd, &white);
}

void qd_SetCPixel(t_jsurface* surface, int x, int y, const t_qd_rgbcolor* rgb)
{
    t_jrgba c;
    qd_RGBColorToJRGBA(rgb, &c);
    jgraphics_image_surface_set_pixel(surface, x, y, c);
}

void qd_GetCPixel(t_jsurface* surface, t_qd_rgbcolor* rgb, double x, double y)
{
    t_jrgba c{0, 0, 0, 0};
    // The casts cut towards zero, so x = 3.9 reads column 3.
    jgraphics_image_surface_get_pixel(surface, static_cast<int>(x), static_cast<int>(y), &c);
    qd_JRGBAToRGBColor(&c, rgb);
}

void qd_SetRect(t_qd_rect* r, short left, short top, short right, short bottom)
{
    *r = {top, left, bottom, right};
}

void qd_InsetRect(t_qd_rect* r, short dh, short dv)
{
    // Positive amounts shrink and negative ones grow: 0 to 10 with dh 2 becomes 2 to 8. Amounts
    // above half the size make the edges cross.
    r->left = static_cast<short>(r->left + dh);
    r->top = static_cast<short>(r->top + dv);
    r->right = static_cast<short>(r->right - dh);
    r->bottom = static_cast<short>(r->bottom - dv);
}

void qd_OffsetRect(t_qd_rect* r, short dh, short dv)
{
    r->left = static_cast<short>(r->left + dh);
    r->top = static_cast<short>(r->top + dv);
    r->right = static_cast<short>(r->right + dh);
    r->bottom = static_cast<short>(r->bottom + dv);
}

void qd_InsetTRect(t_rect* r, double dx, double dy)
{
    // The origin moves by dx, so the width has to lose it twice: x 0, width 10 and dx 2 give x 2,
    // width 6.
    r->x += dx;
    r->y += dy;
    r->width -= 2 * dx;
    r->height -= 2 * dy;
}

void qd_OffsetTRect(t_rect* r, double dx, double dy)
{
    r->x += dx;
    r->y += dy;
}

long qd_EqualTRect(const t_rect* a, const t_rect* b)
{
    // The comparison is exact, so rectangles reached by different arithmetic may count as unequal.
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

long qd_TPtInTRect(const t_rect* r, double x, double y)
{
    // All four edges count as inside, unlike in jgraphics_ptinrect: with x 0 and width 10, a point
    // at 10 is a hit.
    return r->x <= x && x <= r->x + r->width && r->y <= y && y <= r->y + r->height;
}

void qd_TRectToRect(const t_rect* tr, t_qd_rect* r)
{
    // Edges are truncated, not the size: x 0.6 and width 1.6 end at 2.2, giving 0 to 2.
    r->left = static_cast<short>(tr->x);
    r->top = static_cast<short>(tr->y);
    r->bottom = static_cast<short>(tr->y + tr->height);
    r->right = static_cast<short>(tr->x + tr->width);
}

void qd_RectToTRect(const t_qd_rect* r, t_rect* tr)
{
    *tr = {static_cast<double>(r->left), static_cast<double>(r->top), static_cast<double>(r->right - r->left),
           static_cast<double>(r->bottom - r->top)};
}

void qd_TRectToRectZero(const t_rect* tr, t_qd_rect* r)
{
    // Here the size itself is truncated, so the same width of 1.6 gives a right edge of 1.
    r->top = 0;
    r->left = 0;
    r->right = static_cast<short>(tr->width);
    r->bottom = static_cast<short>(tr->height);
}

}  // extern "C"
