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

// After the view's window was shown: when it came up with another save rectangle than asked
// (the program placed it or fitted it to the screens), the asked one is saved instead until
// the window is moved or resized.
void keep_asked_saverect(t_patcherview* x, const t_rect& asked);

}  // namespace kiv::patcherview
