// The view's rectangles need the canvas coordinates of the zoom controller and the viewport,
// which the component does not have yet: until then every rectangle is refused.
#include "view/view_geometry.h"

namespace kiv::patcherview {

t_kiv_err get_view_rect(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err set_view_rect(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err get_window_rect(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err set_window_rect(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err get_view_span(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err get_visible_canvas_rect(t_patcherview*, t_rect*)
{
    return -1;
}

t_kiv_err set_visible_canvas_rect(t_patcherview*, t_rect*)
{
    return -1;
}

}  // namespace kiv::patcherview
