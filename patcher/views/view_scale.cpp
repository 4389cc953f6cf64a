// Whole-patcher scaling of box rectangles and font sizes.
#include <algorithm>
#include <cmath>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"
#include "views/views_internal.h"

namespace kiv::patcher {
namespace {

// The change from the current scale to the clamped factor; the factor becomes current. A
// factor that is not a number changes nothing: it would pass the clamp and spoil every box.
double rescale(double& current, double factor)
{
    if (std::isnan(factor))
        return 1.0;
    factor = std::clamp(factor, 1.0, 10.0);
    const double change = current > 0 ? factor / current : factor;
    current = factor;
    return change;
}

void set_scaled(t_jbox* b, symbol* name, const t_rect& r, double k)
{
    atom av[4];
    atom_setfloat(av, r.x * k);
    atom_setfloat(av + 1, r.y * k);
    atom_setfloat(av + 2, r.width * k);
    atom_setfloat(av + 3, r.height * k);
    object_attr_setvalueof(b, name, 4, av);
}

// Applies the change from the current scale to every box; nothing when there is none.
template <class F>
void scale_boxes(t_jpatcher* p, double& current, double factor, F&& apply)
{
    const double k = rescale(current, factor);
    if (k != 1.0)
        each_box(p, [&](t_jbox* b) { apply(b, k); });
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jpatcher_scale(t_jpatcher* p, double factor)
{
    using namespace kiv::patcher;
    static symbol* s_patching = gensym("patching_rect");
    static symbol* s_presentation = gensym("presentation_rect");
    if (p)
        scale_boxes(p, p->boxscale, factor, [](t_jbox* b, double k) {
            const t_rect presentation = b->b_presentation_rect;
            set_scaled(b, s_patching, b->b_patching_rect, k);
            set_scaled(b, s_presentation, presentation, k);
        });
}

void jpatcher_scalefonts(t_jpatcher* p, double factor)
{
    using namespace kiv::patcher;
    static symbol* s_fontsize = gensym("fontsize");
    // A box class without the font attributes still keeps a size of its own.
    if (p)
        scale_boxes(p, p->fontscale, factor, [](t_jbox* b, double k) {
            if (object_attr_setfloat(b, s_fontsize, b->b_fontsize * k) != 0)
                b->b_fontsize *= k;
        });
}

}
