// Diagonal hatching.
#include <algorithm>

#include "kiv/jgraphics.h"

void jgraphics_diagonal_line_fill(t_jgraphics* g, double pixelstep, double x, double y, double width, double height)
{
    // A step or size that is not positive would never end the loop, or divide by zero.
    if (!(pixelstep > 0 && width > 0 && height > 0))
        return;
    jgraphics_save(g);
    jgraphics_translate(g, x, y);
    jgraphics_scale(g, width, width);
    jgraphics_set_line_width(g, pixelstep / width);
    const double m = height / width;
    const double end = std::max(2 * width / height, 2 * height / width);
    const double step = 2.5 * pixelstep / width;
    for (double t = 0; t < end; t += step) {
        jgraphics_move_to(g, t, 0);
        jgraphics_line_to(g, t - m, m);
        jgraphics_stroke_with_alpha(g, 1.0);
    }
    jgraphics_restore(g);
}
