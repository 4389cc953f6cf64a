// The view's rectangles: of its component, of its window, of the canvas it spans and shows.
#pragma once

#include "kiv/jtypes.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Each answers 0, or -1 when the view cannot give or take the rectangle.
t_kiv_err get_view_rect(t_patcherview* x, t_rect* r);
t_kiv_err set_view_rect(t_patcherview* x, t_rect* r);
t_kiv_err get_window_rect(t_patcherview* x, t_rect* r);
t_kiv_err set_window_rect(t_patcherview* x, t_rect* r);
t_kiv_err get_view_span(t_patcherview* x, t_rect* r);
t_kiv_err get_visible_canvas_rect(t_patcherview* x, t_rect* r);
t_kiv_err set_visible_canvas_rect(t_patcherview* x, t_rect* r);

}  // namespace kiv::patcherview
