// Accessors of patcher views.
#include "access/jaccess_support.h"
#include "classes/method_call.h"

extern "C" {

KIV_CHAR_PAIR(patcherview_get_visible, patcherview_set_visible, "visible")
KIV_CHAR_PAIR(patcherview_get_presentation, patcherview_set_presentation, "presentation")
KIV_GET_RECT(patcherview_get_rect, "rect")
KIV_SET_RECT(patcherview_set_rect, "rect")

void patcherview_canvas_to_screen(object* pv, double x, double y, t_atom_long* sx, t_atom_long* sy)
{
    using Fn = void (*)(object*, double, double, t_atom_long*, t_atom_long*);
    // The method is called through its exact type because it takes doubles by value, which common
    // calling conventions pass differently from pointers. With a null view or no such method
    // nothing is written to sx and sy, so callers should set them beforehand.
    if (method m = pv ? zgetfn(pv, gensym("canvastoscreen")) : nullptr)
        kiv::objects::method_as<Fn>(m)(pv, x, y, sx, sy);
}

void patcherview_screen_to_canvas(object* pv, t_atom_long x, t_atom_long y, double* cx, double* cy)
{
    using Fn = void (*)(object*, t_atom_long, t_atom_long, double*, double*);
    // The reverse direction, with integers in and doubles out. Again cx and cy stay as they were
    // when the view cannot answer.
    if (method m = pv ? zgetfn(pv, gensym("screentocanvas")) : nullptr)
        kiv::objects::method_as<Fn>(m)(pv, x, y, cx, cy);
}

KIV_CHAR_PAIR(patcherview_get_locked, patcherview_set_locked, "locked")
KIV_GET_DOUBLE(patcherview_get_zoomfactor, "zoomfactor")
KIV_SET_DOUBLE(patcherview_set_zoomfactor, "zoomfactor")
KIV_GET_OBJ(patcherview_get_nextview, "nextview")
KIV_GET_OBJ(patcherview_get_patcher, "patcher")
KIV_GET_OBJ(patcherview_get_topview, "topview")

}
